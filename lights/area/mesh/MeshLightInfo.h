// What a mesh light tells the core about itself (the core reads it for its GPU path once the
// light registered with the instance registrar): its settings and, per time sample, its mesh in
// world space; and its texture colour at a point of the mesh. The slot order is fixed.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

class MeshLightInfo {
public:
    virtual int getNumTimeSamples() = 0;
    virtual int getSubdivs() = 0;
    virtual int getStoreWithIrradianceMap() = 0;
    virtual float getShadowBias() = 0;
    virtual int getLightFlags() = 0;
    virtual int getShadows() = 0;
    virtual int getLightPortal() = 0;
    virtual int isDoubleSided() = 0;
    virtual int getIgnoreLightNormals() = 0;
    virtual int getNumVertices(int sample) = 0;
    // The vertex in world space at the time sample.
    virtual Vector getVertex(int vertex, int sample) = 0;
    virtual int flipNormals() { return 0; }
    virtual int getNumFaces(int sample) = 0;
    virtual void getFace(int face, int& v0, int& v1, int& v2, int sample) = 0;
    virtual void reserved() {}
    // The light's colour at the sampling values (u, v) read from its texture caches; opaque
    // black in this base.
    virtual AColor getCachedTexColor(double time, float u, float v) { return AColor(Color(), 1.0f); }
    // The light's colour at a point of a face (corner weights bary) evaluated with the private
    // context of a render thread.
    virtual AColor getTexColor(double time, int face, const Vector& bary, int thread) = 0;

protected:
    ~MeshLightInfo() {}
};

}  // namespace QUtils
