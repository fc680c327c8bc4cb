// The mesh light's texture: evaluated at a point of the mesh through a render thread's private
// context, or read from the caches built at frame begin.
#include <cmath>

#include "geometry/mesh/MeshInfo.h"
#include "lights/area/common/EmittedTexel.h"
#include "lights/area/mesh/MeshLight.h"
#include "lights/area/mesh/MeshLightCachedTextureSampler.h"
#include "lights/point/common/PointLightMath.h"
#include "qutils/IntersectionData.h"
#include "qutils/LightingSettings.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/ShadeData.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

// Replaces a vector shorter than 1e-12 by +Z; any other is passed through at its own length, not
// normalized.
Vector unitOrUp(const Vector& n) { return n.lengthSqr() < 1e-24f ? Vector(0.0f, 0.0f, 1.0f) : n; }

Vector blend(const Vector& a, const Vector& b, float w) { return a * (1.0f - w) + b * w; }

}  // namespace

// The untextured colour with alpha 1. sc may be null, as it is from getCachedTexColor; the default
// lighting settings then supply the light level.
AColor MeshLight::plainColor(const QuilContext* sc, double t) const {
    Color c = motionSamples < 2 ? color : interpolateSamples(sampleColors, t);
    if (useGlobalLightLevel)
        c *= (sc && sc->lighting ? *sc->lighting : LightingSettings::defaults()).lightLevel;
    return AColor(c, 1.0f);
}


// Fills the normals of time sample i; prepareFrame must have sized both outer arrays before.
void MeshLight::computeNormals(int i) {
    MeshInfo* mesh = meshInfos[size_t(i)];
    const int nf = mesh->getNumFaces();
    // Large meshes leave their arrays empty, which tells fillHit to compute the normals per call.
    if (nf >= maxFacesWithNormals)
        return;
    const Matrix& nm = normalMatrices[size_t(i)];
    std::vector<Vector>& faceN = faceNormals[size_t(i)];
    faceN.resize(size_t(nf));
    for (int f = 0; f < nf; ++f)
        faceN[size_t(f)] = unitOrUp(nm * mesh->getFaceNormal(f));
    const Vector* normals = mesh->getNormals();
    const int* indices = mesh->getFaceNormals();
    const int count = mesh->getNumNormals();
    // The face normals are in place by now; with vertexNormals left empty, fillHit uses the face
    // normal for shading too.
    if (!normals || !indices)
        return;
    std::vector<Vector>& vertexN = vertexNormals[size_t(i)];
    vertexN.resize(size_t(nf) * 3);
    // Stored per face corner, so corner c of face f is at f * 3 + c, the layout fillHit reads.
    for (size_t k = 0; k < size_t(nf) * 3; ++k) {
        const int idx = indices[k];
        vertexN[k] = idx >= 0 && idx < count ? nm * normals[idx] : Vector(0.0f, 0.0f, 1.0f);
    }
}

// The hit record of a point of a face at time sample i, in world space.
void MeshLight::fillHit(int i, int face, const Vector& b, IntersectionData& hit) const {
    Vector v0, v1, v2;
    timeSamples[size_t(i)]->corners(face, v0, v1, v2);
    hit.point = TracePoint(v0) * double(b.x) + TracePoint(v1) * double(b.y) + TracePoint(v2) * double(b.z);
    hit.p0 = v0;
    hit.edge1 = v1 - v0;
    hit.edge2 = v2 - v0;
    MeshInfo* mesh = meshInfos[size_t(i)];
    const Matrix& nm = normalMatrices[size_t(i)];
    // The size check is needed because prepareFrame clears the outer arrays once the caches are
    // built.
    const bool precomputed = i < int(faceNormals.size()) && !faceNormals[size_t(i)].empty();
    hit.geomNormal = precomputed ? faceNormals[size_t(i)][size_t(face)] : unitOrUp(nm * mesh->getFaceNormal(face));
    if (precomputed && !vertexNormals[size_t(i)].empty()) {
        const Vector* n = &vertexNormals[size_t(i)][size_t(face) * 3];
        hit.normal = unitOrUp(n[0] * b.x + n[1] * b.y + n[2] * b.z);
    } else if (precomputed) {
        hit.normal = hit.geomNormal;
    } else {
        hit.normal = unitOrUp(nm * mesh->getSmoothNormal(face, b));
    }
    hit.faceIndex = face;
    hit.bary[0] = b.x;
    hit.bary[1] = b.y;
    hit.bary[2] = b.z;
}

// hit may be the same object as a, as in getTexColor, because each field is computed from its own
// counterparts. The face index and weights are not written, so hit must already hold them.
// Opposite normals at w = 0.5 cancel out and become +Z.
void MeshLight::blendHit(const IntersectionData& a, const IntersectionData& b, float w, IntersectionData& hit) const {
    hit.point = a.point * (1.0 - double(w)) + b.point * double(w);
    hit.p0 = blend(a.p0, b.p0, w);
    hit.edge1 = blend(a.edge1, b.edge1, w);
    hit.edge2 = blend(a.edge2, b.edge2, w);
    hit.geomNormal = unitOrUp(blend(a.geomNormal, b.geomNormal, w));
    hit.normal = unitOrUp(blend(a.normal, b.normal, w));
}

AColor MeshLight::getTexColor(double t, int face, const Vector& bary, int thread) {
    QuilContext* context =
        thread >= 0 && thread < int(threadContexts.size()) ? threadContexts[size_t(thread)] : nullptr;
    // Without a texture, a context for this thread or a time sample there is nothing to evaluate,
    // so the plain colour stands in.
    if (!textured() || !context || timeSamples.empty())
        return plainColor(context, t);
    int h;
    float w;
    sampleAt(t, h, w);
    IntersectionData hit;
    fillHit(h, face, bary, hit);
    if (w != 0.0f && interpolates(h)) {
        IntersectionData next;
        fillHit(h + 1, face, bary, next);
        blendHit(hit, next, w, hit);
    }
    QuilShadeData* shadeData = timeSamples.size() == 1 ? shadeDataStatic
                               : h < int(shadeDataPerSample.size()) ? shadeDataPerSample[size_t(h)]
                                                                    : nullptr;
    hit.shadeData = shadeData;
    hit.quilShadeData = shadeData;
    // Contexts are reused between calls, so the old state is cleared before the ray and hit are
    // set. The ray's origin and direction are fixed placeholders; the time and the hit carry the
    // actual point.
    context->clear();
    context->setRay(TracePoint(0.0, 0.0, 0.0), Vector(0.0f, 0.0f, -1.0f), t, 0.0, 1e18, Color(1.0f, 1.0f, 1.0f));
    context->setRayResult(hit, 1);
    AColor c = tex->getTexColor(*context);
    context->rayResult = nullptr;  // the record is this call's
    c.color = emittedTexel(c.color);
    // Cached texels are stored without the intensity, since getCachedTexColor multiplies it in at
    // lookup. Applying it here too would turn an intensity of 3 into 9.
    if (!buildingTexture)
        c *= intensityAt(t);
    return c;
}

AColor MeshLight::getCachedTexColor(double t, float u, float v) {
    // Looking at the first cache is enough: prepareFrame either builds them all or stops after the
    // first.
    if (!textured() || textureCaches.empty() || !textureCaches[0]->isBuilt())
        return plainColor(nullptr, t);
    if (textureCaches.size() == 1)
        return textureCaches[0]->lookup(u, v) * intensityMult;
    int h;
    float w;
    // Each sample's texel carries its own intensity. With w = 0.25 and intensities 2 and 4 the
    // factors are 1.5 and 1. The read at h + 1 relies on h staying below the last sample.
    sampleAt(t, h, w);
    return textureCaches[size_t(h)]->lookup(u, v) * ((1.0f - w) * sampleIntensities[h]) +
           textureCaches[size_t(h + 1)]->lookup(u, v) * (w * sampleIntensities[h + 1]);
}

// The caches of a textured light, one per time sample; their average becomes the colour the
// photometric conversion that follows reads.
void MeshLight::prepareFrame(QuilRenderer* r) {
    // Reset before the early return, so a light that lost its texture does not read the last
    // frame's caches.
    textureCacheInUse = 0;
    if (!textured() || timeSamples.empty())
        return;
    const int n = int(timeSamples.size());
    faceNormals.assign(size_t(n), {});
    vertexNormals.assign(size_t(n), {});
    for (int i = 0; i < n; ++i)
        computeNormals(i);
    textureCaches.clear();
    for (int i = 0; i < n; ++i)
        textureCaches.emplace_back(new LightTextureCache);
    bool clamped = false;
    const int resolution = lightTextureResolution(texResolution, clamped);
    ProgressCallback* log = r->getSequenceData()->progress;
    if (clamped && log)
        log->printMessage("[MeshLight] tex_resolution %d of mesh light \"%s\" is above %d; the texture is cached at "
                          "%d x %d.\n",
                          texResolution, getPluginName(), maxLightTextureResolution, maxLightTextureResolution,
                          maxLightTextureResolution);
    // Has getTexColor leave the intensity out until the loop is done.
    buildingTexture = 1;
    for (int j = 0; j < n; ++j) {
        // Sample times are spread evenly over 0 to 1: three samples give 0, 0.5 and 1.
        MeshLightCachedTextureSampler sampler(*this, n == 1 ? 0.0 : double(j) / double(n - 1));
        // Must be 0 during each build, or pickPoint would read the caches instead of evaluating
        // the texture; the previous pass may have set it.
        textureCacheInUse = 0;
        const AColor average = textureCaches[size_t(j)]->build(r, sampler, cacheTex ? resolution : 256);
        color = average.color;
        textureCacheInUse = cacheTex;
        // Without caching, the build at 256 serves just to get the average colour, so its texels
        // are freed and the other samples skipped.
        if (!cacheTex) {
            textureCaches[size_t(j)]->free();
            break;
        }
    }
    buildingTexture = 0;
    // With the caches in use the normals have done their work; otherwise they stay for the texture
    // evaluations made while rendering.
    if (cacheTex) {
        faceNormals.clear();
        vertexNormals.clear();
    }
}

}  // namespace QUtils
