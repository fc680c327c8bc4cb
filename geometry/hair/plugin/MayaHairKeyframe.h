// The hair lists of GeomMayaHair read at one time. Copies share the arrays (reference counts);
// primitives and shade data keep copies for as long as they live.
#pragma once

#include "framework/plugin/RefArray.h"
#include "qutils/Types.h"

namespace QUtils {
class ProgressCallback;
class QuilParameterList;
}  // namespace QUtils

struct MayaHairKeyframe {
    double time = 0.0;
    QUtils::RefArray<int> numHairVertices;  // per strand
    QUtils::RefArray<int> strandOffsets;    // index of each strand's first vertex
    QUtils::RefArray<QUtils::Vector> hairVertices;
    QUtils::RefArray<float> widths;  // the radius at each vertex
    QUtils::RefArray<QUtils::Color> colors;
    QUtils::RefArray<QUtils::Color> incandescence;
    QUtils::RefArray<QUtils::Color> transparency;  // empty: opacityColor everywhere
    QUtils::Color opacityColor;

    // Sum of the strands' vertex counts (after makeConsistent, never above hairVertices.count).
    int usedVertexCount() const;
};

// Reads the lists of the plug-in's parameters at time.
void readMayaHairKeyframe(MayaHairKeyframe& keyframe, QUtils::QuilParameterList* params, double time);

// Makes the lists safe to index: a strand with a negative vertex count, or one that runs past
// the end of hair_vertices, gets no vertices; per-vertex lists shorter than hair_vertices are
// padded (widths 0, colours white, incandescence black; a transparency list that is not empty
// black). Computes strandOffsets. Returns 1 when anything had to be changed.
int makeConsistent(MayaHairKeyframe& keyframe);
