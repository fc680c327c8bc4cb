#include "geometry/hair/plugin/MayaHairKeyframe.h"

#include "geometry/hair/ListReaders.h"
#include "geometry/mesh/SharedArrays.h"
#include "qutils/Parameters.h"

using namespace QUtils;

int MayaHairKeyframe::usedVertexCount() const {
    int sum = 0;
    for (int s = 0; s < numHairVertices.count; ++s) sum += numHairVertices[s];
    return sum;
}

void readMayaHairKeyframe(MayaHairKeyframe& keyframe, QuilParameterList* params, double time) {
    keyframe.time = time;
    readIntArrayParam(keyframe.numHairVertices, params->getParam("num_hair_vertices"), time);
    readVectorArrayParam(keyframe.hairVertices, params->getParam("hair_vertices"), time);
    readFloatArrayParam(keyframe.widths, params->getParam("widths"), time);
    readColorArrayParam(keyframe.colors, params->getParam("colors"), time);
    readColorArrayParam(keyframe.incandescence, params->getParam("incandescence"), time);
    readColorArrayParam(keyframe.transparency, params->getParam("transparency"), time);
}

namespace {

// A copy of the array with at least n elements, the new ones set to fill. True when it grew.
template <class T>
bool padTo(RefArray<T>& array, int n, const T& fill) {
    if (array.count >= n) return false;
    RefArray<T> padded;
    allocateRefArray(padded, n);
    for (int i = 0; i < n; ++i) padded.data[i] = i < array.count ? array.data[i] : fill;
    array = padded;
    return true;
}

// Offsets from the lists as given (a negative count takes no room); a strand with a negative
// count or one that runs past the vertices gets count 0. True when one did.
bool clampStrands(MayaHairKeyframe& keyframe) {
    RefArray<int>& counts = keyframe.numHairVertices;
    const int vertexCount = keyframe.hairVertices.count;
    allocateRefArray(keyframe.strandOffsets, counts.count);
    bool bad = false;
    long long next = 0;
    for (int s = 0; s < counts.count; ++s) {
        keyframe.strandOffsets.data[s] = next <= vertexCount ? int(next) : vertexCount;
        bad |= counts[s] < 0 || next + counts[s] > vertexCount;
        next += counts[s] > 0 ? counts[s] : 0;
    }
    if (!bad) return false;
    RefArray<int> fixed;
    allocateRefArray(fixed, counts.count);
    for (int s = 0; s < counts.count; ++s) {
        const int n = counts[s];
        fixed.data[s] = n >= 0 && (long long)keyframe.strandOffsets[s] + n <= vertexCount ? n : 0;
    }
    counts = fixed;
    return true;
}

}  // namespace

int makeConsistent(MayaHairKeyframe& keyframe) {
    const int vertexCount = keyframe.hairVertices.count;
    bool changed = clampStrands(keyframe);
    changed |= padTo(keyframe.widths, vertexCount, 0.0f);
    changed |= padTo(keyframe.colors, vertexCount, Color(1.0f, 1.0f, 1.0f));
    changed |= padTo(keyframe.incandescence, vertexCount, Color(0.0f, 0.0f, 0.0f));
    if (keyframe.transparency.count > 0) changed |= padTo(keyframe.transparency, vertexCount, Color(0.0f, 0.0f, 0.0f));
    return changed ? 1 : 0;
}
