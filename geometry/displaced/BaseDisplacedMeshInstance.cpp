/*
 * Turns displacement textures into offsets and normals at points of the undisplaced mesh. A query
 * takes its thread's context, shades the texture with a shader on the stack, reads any frames it
 * needs from that context and then releases it. Raw displacements pass through finishDisplacement,
 * which shifts, clamps and converts them. The renderer from compileGeometry and the settings from
 * setDisplacementSettings must be in place first; without a context the queries answer the plain
 * shift or the smooth normal. Moving queries blend two neighbouring motion samples and fall back
 * to the static ones when there are fewer than two.
 */
#include "geometry/displaced/BaseDisplacedMeshInstance.h"

#include <algorithm>
#include <cmath>

#include "geometry/displaced/DisplacedShadeData.h"
#include "geometry/displaced/DisplacementShaders.h"
#include "geometry/mesh/BaseShadeData.h"
#include "geometry/mesh/BaseShadeInstance.h"
#include "geometry/mesh/MapChannel.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

// Ray kind of the rays with which displacement shades its points.
constexpr int kDisplacementRayKind = 0x20001;

// Null when the renderer, its sequence data or the callback is missing; callers then report
// nothing and count as not aborted.
ProgressCallback* progressOf(QuilRenderer* renderer) {
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    return sequence ? sequence->progress : nullptr;
}

// Blends element by element, so the result between two rotations is generally not a pure rotation.
// The offset is weighted in double to keep precision far from the origin.
TraceTransform blend(const TraceTransform& a, const TraceTransform& b, float f) {
    const float g = 1.0f - f;
    TraceTransform r;
    for (int i = 0; i < 3; ++i) r.m.f[i] = a.m.f[i] * g + b.m.f[i] * f;
    r.offs = a.offs * double(g) + b.offs * double(f);
    return r;
}

Matrix blend(const Matrix& a, const Matrix& b, float f) { return a * (1.0f - f) + b * f; }

// Upper bound tested first: a value equal to either bound stays as it is.
float clampToBounds(float x, float lo, float hi) {
    // If the bounds are crossed, the upper one is still tested first: with lo 1 and hi 0, x = 2
    // gives 0 and x = -1 gives 1. NaN fails both tests and comes back unchanged.
    if (x > hi) return hi;
    if (x <= lo) return lo;
    return x;
}

}  // namespace

BaseDisplacedMeshInstance::BaseDisplacedMeshInstance(PluginBase* meshPlugin, PluginBase* geomSource,
                                                     NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                                     InstanceRegistrar* registrar, PluginBase* lightList,
                                                     const TraceTransform& baseTransform, int nodeValue2,
                                                     const char* userAttributeText, int primaryVisible)
    : BaseMeshInstance(meshPlugin, geomSource, material, bsdf, nodeValue1, registrar, lightList, baseTransform,
                       nodeValue2, userAttributeText, primaryVisible) {}

void BaseDisplacedMeshInstance::compileGeometry(QuilRenderer* r, const TraceTransform* transforms,
                                                const double* times, int count) {
    BaseMeshInstance::compileGeometry(r, transforms, times, count);
    renderer = r;
}

int BaseDisplacedMeshInstance::clearGeometry(QuilRenderer* r) {
    BaseMeshInstance::clearGeometry(r);
    renderer = nullptr;
    // Only this flag and the renderer are reset here; settings and displacementActive keep their
    // last values until the next setDisplacementSettings, so the flag tells whether they are
    // current.
    settingsReady = 0;
    return 0;
}

void BaseDisplacedMeshInstance::setDisplacementSettings(const DisplacementSettings& value) {
    settings = value;
    settingsReady = 1;
    // The whole chain of || is the condition of the ?:, giving 1 or 0. Bounds and water level have
    // no say in it.
    displacementActive =
        value.displacement_tex_color || value.displacement_tex_float || value.displacement_shift != 0.0f ? 1 : 0;
}

float BaseDisplacedMeshInstance::computeEdgeRate(const Vector& a, const Vector& b, QuilRenderer* renderer,
                                                 int viewDependent, float edgeLength, int maxSubdivs) {
    // A view-dependent request without a renderer or frame data falls back to the world length.
    QuilFrameData* frame = viewDependent && renderer ? renderer->getFrameData() : nullptr;
    float rate;
    if (!frame) {
        const float len = (a - b).length();
        // A length of 10 with edgeLength 4 gives 2.5. Keep 1.0f as the first argument: std::max
        // returns it when the other is NaN, as with 0 / 0.
        rate = std::max(1.0f, len / edgeLength);
    } else {
        const TracePoint& cam = frame->cameraPos;
        auto distance = [&cam](const Vector& p) {
            const double dx = double(p.x) - cam.x, dy = double(p.y) - cam.y, dz = double(p.z) - cam.z;
            return std::sqrt(dx * dx + dy * dy + dz * dz);
        };
        // Both ends are divided by the distance of the nearer one, so the segment is scaled by a
        // single factor and the closer end sets the detail.
        const float m = float(std::min(distance(a), distance(b)));
        // Returns before the divisions below, which would blow up for an end at the camera.
        if (m < 1e-12f) return 1.0f;
        // World positions are divided without subtracting the camera, because it would cancel in
        // the difference an - bn.
        const Vector an(a.x / m, a.y / m, a.z / m), bn(b.x / m, b.y / m, b.z / m);
        float len = (an - bn).length();
        // A segment of length 2 seen from 10 has len 0.2; with fov 1, width 1000 and edgeLength 4
        // that is 0.2 / 1 * 1000 / 4 = 50.
        len = len / frame->fov * float(frame->imgWidth) / edgeLength;
        rate = std::max(1.0f, len);
    }
    // The cap comes last, so it wins over the minimum: 50 with maxSubdivs 32 gives 32.
    return std::min(rate, float(maxSubdivs));
}

float BaseDisplacedMeshInstance::getEdgeRate(const Vector& a, const Vector& b) {
    return computeEdgeRate(a, b, renderer, settings.view_dep, settings.edge_length, settings.max_subdivs);
}

int BaseDisplacedMeshInstance::isAborted() {
    ProgressCallback* progress = progressOf(renderer);
    return progress ? progress->getAbort() : 0;
}

void BaseDisplacedMeshInstance::beginProgress(const char* text) {
    if (ProgressCallback* progress = progressOf(renderer)) progress->setText(text);
}

void BaseDisplacedMeshInstance::endProgress() {
    if (ProgressCallback* progress = progressOf(renderer)) progress->endText();
}

QuilContext* BaseDisplacedMeshInstance::threadContext(int threadIndex) {
    return renderer ? renderer->getShadeContext(threadIndex) : nullptr;
}

void BaseDisplacedMeshInstance::intervalAt(float time, int& k, float& fraction) const {
    // With 5 samples, time 0.3 gives s = 1.2, so k = 1 and fraction is about 0.2. At time 1, s = 4
    // but k is held at 3 and fraction becomes 1, which keeps k + 1 a valid sample. Times outside
    // 0..1 extrapolate. Needs at least two samples, otherwise k would be negative; callers test
    // that first.
    const float s = float(sampleCount - 1) * time;
    k = std::min(std::max(int(std::floor(s)), 0), sampleCount - 2);
    fraction = s - float(k);
}

void BaseDisplacedMeshInstance::logSingularFrame() {
    // Reached for each point whose frames cannot be used, which without this test could mean a
    // line per shaded point.
    if (!singularFrameLogged.first()) return;
    if (ProgressCallback* progress = progressOf(renderer))
        progress->warning("Displacement: singular face or map channel frame; vector displacement falls back to the "
                          "normal direction");
}

Vector BaseDisplacedMeshInstance::finishDisplacement(Vector d, bool converted, const Matrix& f, const Matrix& g) {
    const Vector& lo = settings.minDisplacement;
    const Vector& hi = settings.maxDisplacement;
    // The shift is added before clamping, so it cannot push the result past the bounds: 0.8 with
    // shift 0.5 and maximum 1 gives 1, not 1.3.
    d.z = clampToBounds(d.z + settings.displacement_shift, lo.z, hi.z);
    // Without vector displacement, x and y go back as the shader left them and only z is bounded.
    if (!settings.vector_displacement) return d;
    d.x = clampToBounds(d.x, lo.x, hi.x);
    d.y = clampToBounds(d.y, lo.y, hi.y);
    // When converted is false, f and g may never have been filled, so they must not be read.
    if (converted) {
        // f takes the channel components to a direction, then g expresses that direction in the
        // two face edges and the normal. The order of the two products matters.
        const Vector local = g * (f * d);
        // A nearly singular frame can pass the determinant tests and still overflow here; it then
        // takes the same fallback as a singular one.
        if (isFinite(local)) return local;
    }
    logSingularFrame();
    return Vector(0.0f, 0.0f, d.z);
}

Vector& BaseDisplacedMeshInstance::getDisplacement(Vector& out, int threadIndex, int faceIndex, float u, float v,
                                                   const Vector& worldPoint) {
    const DisplacementSettings& s = settings;
    // A context is fetched only when there is a texture to shade; a plain shift needs none.
    QuilContext* rc = s.displacement_tex_color || s.displacement_tex_float ? threadContext(threadIndex) : nullptr;
    if (!rc || sampleCount < 1 || !sampleMeshes[0]) return out = Vector(0.0f, 0.0f, s.displacement_shift);

    BaseMeshShadeData<0> shadeData(0, this);
    BaseMeshShadeInstance<0> shadeInstance(0, this);
    DisplacementMeshShader shader(&settings, shadeInstance.asShadeInstance());
    sampleMeshes[0]->shadePoint(*rc, faceIndex, Vector(1.0f - u - v, u, v), 1, kDisplacementRayKind, 0.0,
                                sampleTransforms[0], sampleNormalMatrices[0], &shader, shadeData.asQuilShadeData(), 0,
                                nullptr, nullptr);
    Matrix f, g;
    // The frames are taken at the context's current point, so this has to stand between shadePoint
    // and releaseContext. The && chain makes converted true only when both matrices were filled.
    const bool converted = s.vector_displacement && getMapChannelFrame(*rc, 0, f) && getFaceFrameInverse(*rc, 0, g);
    // rc must not be used after this; the final step works on local values only.
    rc->releaseContext(rc);
    return out = finishDisplacement(shader.result, converted, f, g);
}

Vector& BaseDisplacedMeshInstance::getDisplacement(Vector& out, int threadIndex, int faceIndex, float u, float v,
                                                   const Vector& worldPoint, float time) {
    const DisplacementSettings& s = settings;
    // Also keeps intervalAt from being called with too few samples.
    if (sampleCount < 2) return getDisplacement(out, threadIndex, faceIndex, u, v, worldPoint);
    QuilContext* rc = s.displacement_tex_color || s.displacement_tex_float ? threadContext(threadIndex) : nullptr;
    if (!rc || !sampleMeshes[0]) return out = Vector(0.0f, 0.0f, s.displacement_shift);

    int k;
    float fraction;
    intervalAt(time, k, fraction);
    // The pose is blended with the same fraction as the frames below, so shading and conversion
    // describe the same instant.
    const TraceTransform tm = blend(sampleTransforms[k], sampleTransforms[k + 1], fraction);
    const Matrix nm = blend(sampleNormalMatrices[k], sampleNormalMatrices[k + 1], fraction);
    BaseMeshShadeData<1> shadeData(k, this);
    BaseMeshShadeInstance<1> shadeInstance(k, this);
    DisplacementMeshShader shader(&settings, shadeInstance.asShadeInstance());
    // The query's time, so that the interval's shade data blends its samples at it.
    sampleMeshes[k]->shadePoint(*rc, faceIndex, Vector(1.0f - u - v, u, v), 1, kDisplacementRayKind, time, tm, nm,
                                &shader, shadeData.asQuilShadeData(), 0, nullptr, nullptr);
    Matrix f, g;
    const bool converted = s.vector_displacement && getMapChannelFrameMoving(*rc, k, fraction, f) &&
                           getFaceFrameInverseMoving(*rc, k, fraction, g);
    rc->releaseContext(rc);
    return out = finishDisplacement(shader.result, converted, f, g);
}

Vector& BaseDisplacedMeshInstance::getDisplacement(Vector& out, int threadIndex, int faceIndex, const float* bary,
                                                   int unused, SurfacePointProvider* provider) {
    const DisplacementSettings& s = settings;
    QuilContext* rc = s.displacement_tex_color || s.displacement_tex_float ? threadContext(threadIndex) : nullptr;
    if (!rc || sampleCount < 1 || !sampleMeshes[0]) return out = Vector(0.0f, 0.0f, s.displacement_shift);

    // The shader lives only inside the lambda, so its result is copied out here before it goes.
    Vector result;
    const Vector weights(bary[0], bary[1], bary[2]);
    auto shadeWith = [&](QuilShadeData* shadeData, PluginBase* shadeInstance) {
        DisplacementMeshShader shader(&settings, shadeInstance);
        sampleMeshes[0]->shadePoint(*rc, faceIndex, weights, 1, kDisplacementRayKind, 0.0, sampleTransforms[0],
                                    sampleNormalMatrices[0], &shader, shadeData, 0, nullptr, nullptr);
        result = shader.result;
    };
    // The two cases differ only in the shade data and instance types. Both shade sample 0 at time
    // 0.0, so with several samples this still answers for the first one.
    if (sampleCount == 1) {
        BaseSmoothedMeshShadeData<0> shadeData(0, this, provider);
        BaseMeshShadeInstance<0> shadeInstance(0, this);
        shadeWith(shadeData.asQuilShadeData(), shadeInstance.asShadeInstance());
    } else {
        BaseSmoothedMeshShadeData<1> shadeData(0, this, provider);
        BaseMeshShadeInstance<1> shadeInstance(0, this);
        shadeWith(shadeData.asQuilShadeData(), shadeInstance.asShadeInstance());
    }
    Matrix f, g;
    const bool converted = s.vector_displacement && getMapChannelFrame(*rc, 0, f) && getFaceFrameInverse(*rc, 0, g);
    rc->releaseContext(rc);
    return out = finishDisplacement(result, converted, f, g);
}

Vector& BaseDisplacedMeshInstance::getNormal(Vector& out, int threadIndex, int faceIndex, float u, float v) {
    // Without a mesh the normal is the zero vector, which callers must not normalise blindly.
    if (sampleCount < 1 || !sampleMeshes[0]) return out = Vector();
    return out = sampleNormalMatrices[0] * sampleMeshes[0]->getSmoothNormal(faceIndex, Vector(1.0f - u - v, u, v));
}

Vector& BaseDisplacedMeshInstance::getNormal(Vector& out, int threadIndex, int faceIndex, float u, float v,
                                             float time) {
    if (sampleCount < 2) return getNormal(out, threadIndex, faceIndex, u, v);
    int k;
    float f;
    intervalAt(time, k, f);
    const Vector bary(1.0f - u - v, u, v);
    const Vector n0 = sampleNormalMatrices[k] * sampleMeshes[k]->getSmoothNormal(faceIndex, bary);
    // The end of the interval pairs nextMeshes[k] with the normal matrix of k + 1; each normal is
    // transformed by its own sample's matrix before blending. The sum is not normalised.
    const Vector n1 = sampleNormalMatrices[k + 1] * nextMeshes[k]->getSmoothNormal(faceIndex, bary);
    return out = n0 * (1.0f - f) + n1 * f;
}

Vector BaseDisplacedMeshInstance::displacedNormal(int threadIndex, int faceIndex, const Vector& bary) {
    const DisplacementSettings& s = settings;
    if (sampleCount < 1 || !sampleMeshes[0]) return Vector();
    QuilContext* rc = s.displacement_tex_color || s.displacement_tex_float ? threadContext(threadIndex) : nullptr;
    if (!rc) return sampleNormalMatrices[0] * sampleMeshes[0]->getSmoothNormal(faceIndex, bary);
    BaseMeshShadeData<0> shadeData(0, this);
    // The shader gets zeros for the static case, where the moving form passes 1, the interval k
    // and the time.
    DisplacementNormalShader shader(&settings, 0, 0, 0.0f);
    sampleMeshes[0]->shadePoint(*rc, faceIndex, bary, 1, kDisplacementRayKind, 0.0, sampleTransforms[0],
                                sampleNormalMatrices[0], &shader, shadeData.asQuilShadeData(), 0, nullptr, nullptr);
    rc->releaseContext(rc);
    return shader.result;
}

Vector BaseDisplacedMeshInstance::displacedNormal(int threadIndex, int faceIndex, const Vector& bary, float time) {
    const DisplacementSettings& s = settings;
    if (sampleCount < 2) return displacedNormal(threadIndex, faceIndex, bary);
    QuilContext* rc = s.displacement_tex_color || s.displacement_tex_float ? threadContext(threadIndex) : nullptr;
    if (!rc) {
        // getNormal returns a reference to this local, which is copied into the by-value result
        // before n goes out of scope. It rebuilds the first weight as 1 - u - v, so bary must sum
        // to 1.
        Vector n;
        return getNormal(n, threadIndex, faceIndex, bary.y, bary.z, time);
    }
    int k;
    float fraction;
    // The fraction serves only the two blends below; the shader and shadePoint receive the
    // original time.
    intervalAt(time, k, fraction);
    const TraceTransform tm = blend(sampleTransforms[k], sampleTransforms[k + 1], fraction);
    const Matrix nm = blend(sampleNormalMatrices[k], sampleNormalMatrices[k + 1], fraction);
    BaseMeshShadeData<1> shadeData(k, this);
    DisplacementNormalShader shader(&settings, 1, k, time);
    sampleMeshes[k]->shadePoint(*rc, faceIndex, bary, 1, kDisplacementRayKind, time, tm, nm, &shader,
                                shadeData.asQuilShadeData(), 0, nullptr, nullptr);
    rc->releaseContext(rc);
    return shader.result;
}

// ---------------------------------------------------------------------------------------------
// Frames of vector displacement

namespace {

// The inverted channel frame with each column normalised when longer than 1e-12.
bool invertChannelFrame(const Vector q[3], Matrix& out) {
    Vector columns[3];
    if (!invertFrameColumns(q, columns)) return false;
    for (int j = 0; j < 3; ++j) {
        const float len = columns[j].length();
        // Keeping only the direction stops the scale of the mapping from changing the
        // displacement's length: a column (0, 0, 4) becomes (0, 0, 1). Very short columns are left
        // alone to avoid dividing by almost nothing.
        out.f[j] = len > 1e-12f ? columns[j] / len : columns[j];
    }
    return true;
}

bool channelVectors(MeshInfo* mesh, int channel, const QuilContext& rc, Vector q[3]) {
    MapChannel* c = mesh ? mesh->getMapChannel(mesh->findMapChannel(channel)) : nullptr;
    // A missing mesh or channel is reported like a singular frame, so the caller falls back to the
    // normal direction.
    if (!c) return false;
    c->getFrame(rc, q, mesh);
    return true;
}

bool faceFrameInverse(MeshInfo* mesh, const QuilContext& rc, Matrix& g) {
    const int face = rc.faceIndex;
    // Guards the array reads below against a face index that does not belong to this mesh.
    if (!mesh || face < 0 || face >= mesh->getNumFaces()) return false;
    // Three vertex indices per face, so face 4 starts at entry 12.
    const int* v = mesh->getFaces() + 3 * face;
    const Vector* p = mesh->getVertices();
    const Vector e1 = p[v[1]] - p[v[0]], e2 = p[v[2]] - p[v[0]];
    const Matrix m(e1, e2, mesh->getSmoothNormal(face, rc.bary));
    // Exactly zero when the edges are parallel or the normal lies in their plane. Values merely
    // close to zero pass, and finishDisplacement tests the converted vector.
    if (m.determinant() == 0.0f) return false;
    g = inverse(m);
    return true;
}

}  // namespace

bool invertFrameColumns(const Vector q[3], Vector columns[3]) {
    // Row i of a holds column i of the matrix. Double matters for small frames: vectors of length
    // 1e-20 have a determinant near 1e-60, which would underflow to zero in single precision.
    const double a[3][3] = {{q[0].x, q[0].y, q[0].z}, {q[1].x, q[1].y, q[1].z}, {q[2].x, q[2].y, q[2].z}};
    auto crossRow = [](const double* x, const double* y, double* r) {
        r[0] = x[1] * y[2] - x[2] * y[1];
        r[1] = x[2] * y[0] - x[0] * y[2];
        r[2] = x[0] * y[1] - x[1] * y[0];
    };
    double rows[3][3];
    // Each row is the cross product of the other two vectors in cyclic order, so its dot product
    // with its own vector is the determinant and with the others zero. Swapping the operands would
    // flip the sign.
    crossRow(a[1], a[2], rows[0]);
    crossRow(a[2], a[0], rows[1]);
    crossRow(a[0], a[1], rows[2]);
    const double det = a[0][0] * rows[0][0] + a[0][1] * rows[0][1] + a[0][2] * rows[0][2];
    // The finite test also rejects frames that contain NaN or infinity.
    if (det == 0.0 || !std::isfinite(det)) return false;
    // Column j collects component j of the three rows. For twice the identity, rows[0] is (4, 0,
    // 0) and det is 8, so the first element is 0.5.
    for (int j = 0; j < 3; ++j)
        columns[j] = Vector(float(rows[0][j] / det), float(rows[1][j] / det), float(rows[2][j] / det));
    return true;
}

bool BaseDisplacedMeshInstance::getMapChannelFrame(const QuilContext& rc, int sample, Matrix& f) {
    Vector q[3];
    return channelVectors(sampleMeshes[sample], settings.map_channel, rc, q) && invertChannelFrame(q, f);
}

bool BaseDisplacedMeshInstance::getMapChannelFrameMoving(const QuilContext& rc, int k, float fraction, Matrix& f) {
    Vector q0[3], q1[3];
    if (!channelVectors(sampleMeshes[k], settings.map_channel, rc, q0) ||
        !channelVectors(nextMeshes[k], settings.map_channel, rc, q1))
        return false;
    // The vectors are blended first and the result inverted once, so a singular blend is caught
    // even when both samples are regular.
    for (int i = 0; i < 3; ++i) q0[i] = q0[i] * (1.0f - fraction) + q1[i] * fraction;
    return invertChannelFrame(q0, f);
}

bool BaseDisplacedMeshInstance::getFaceFrameInverse(const QuilContext& rc, int sample, Matrix& g) {
    return faceFrameInverse(sampleMeshes[sample], rc, g);
}

bool BaseDisplacedMeshInstance::getFaceFrameInverseMoving(const QuilContext& rc, int k, float fraction, Matrix& g) {
    Matrix g0, g1;
    // The context's face index is checked against both meshes, and one singular sample fails the
    // whole query.
    if (!faceFrameInverse(sampleMeshes[k], rc, g0) || !faceFrameInverse(nextMeshes[k], rc, g1)) return false;
    // Here the inverses are blended, unlike the channel frame. The order matters: halfway between
    // scales 1 and 3 this gives (1 + 1/3) / 2, about 0.67, while inverting the blend would give
    // 0.5.
    g = blend(g0, g1, fraction);
    return true;
}

}  // namespace QUtils
