// The stand-in core's path records and camera-ray object.
#include "qutils/PathSampling.h"

#include <cmath>

#include "qutils/QuilCamera.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/ShadeInterfaces.h"

namespace QUtils {

namespace {

// Scrambles 64 bits through reversible steps, so different inputs give different outputs. Without
// the addition, zero would map to zero.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// One call is symmetric in h and v; it is the chaining of calls that makes their order count.
uint64_t combine(uint64_t h, uint64_t v) { return mix(h ^ v); }

}  // namespace

// The reset count goes into the key, so two resets in a row with the same seed still give
// different keys.
void PathVertex::reset(uint32_t seed) {
    ++resets;
    key = combine(resets, seed);
    nextDimension = 0;
}

// Depends only on the record's fields and dim and advances nothing, so dimensions can be asked for
// in any order and repeated.
float PathVertex::getValue(int dim) const {
    uint64_t h = combine(key, uint32_t(stream));
    h = combine(h, uint32_t(budget));
    h = combine(h, index);
    h = combine(h, (uint64_t(uint32_t(pixelX)) << 32) | uint32_t(pixelY));
    h = combine(h, uint32_t(dim));
    // 24 bits, so that the float is exact and below 1.
    return float(h >> 40) * (1.0f / 16777216.0f);
}

// Each thread has one slot, so a second request returns the same address and blanks the earlier
// record. An index out of range gives null.
PathVertex* PathSamplingSource::getRecord(int threadIndex, int) {
    if (threadIndex < 0 || threadIndex >= int(slots.size())) return nullptr;
    Slot& slot = slots[size_t(threadIndex)];
    // Only the slot's thread changes its count: no read-modify-write needed.
    slot.out.store(slot.out.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    // Handed out blank, so that a path's numbers follow from what it sets, not from the paths
    // before it.
    slot.record = PathVertex();
    return &slot.record;
}

void PathSamplingSource::handBack(PathVertex* record) {
    // The byte distance from the first record gives the slot: three slot sizes away means slot 3.
    // The address check below then rejects foreign pointers.
    const size_t i = (uintptr_t(record) - uintptr_t(&slots[0].record)) / sizeof(Slot);
    if (i >= slots.size() || &slots[i].record != record) return;
    slots[i].out.store(slots[i].out.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

int PathSamplingSource::outstanding() const {
    int total = 0;
    for (const Slot& slot : slots) total += slot.out.load(std::memory_order_relaxed);
    return total;
}

// With a cross product of length 0.000001 and a 1000 by 1000 image, the solid angle is 1 /
// 6.2831855 and the result 6.2831855. Parallel derivatives give 0.
float cameraDirectionDensity(const CameraRay& ray, const QuilFrameData& frame) {
    const Vector dDdx(ray.derivs[6], ray.derivs[7], ray.derivs[8]);
    const Vector dDdy(ray.derivs[9], ray.derivs[10], ray.derivs[11]);
    const float pixelSolidAngle = cross(dDdx, dDdy).length() * float(frame.imgWidth) * float(frame.imageHeight) / 6.2831855f;
    return pixelSolidAngle > 0.0f ? 1.0f / pixelSolidAngle : 0.0f;
}

// Every failure returns 0 before rc is written, so the context keeps its former ray.
int CameraRayObject::setRay(QuilContext& rc, double x, double y, float lensU, float lensV, double time) const {
    if (!rc.renderer) return 0;
    QuilSequenceData* sequence = rc.renderer->getSequenceData();
    QuilFrameData* frame = rc.renderer->getFrameData();
    if (!sequence || !frame || !sequence->cameraSampler) return 0;
    CameraRay ray;
    if (!sequence->cameraSampler->generateRay(x, y, time, lensU, lensV, ray, nullptr)) return 0;
    rc.setRay(ray.origin, ray.dir, ray.dir, ray.nearDist, ray.farDist);
    rc.motionTime = time;
    rc.imageX = x;
    rc.imageY = y;
    rc.dDdx = Vector(ray.derivs[6], ray.derivs[7], ray.derivs[8]);
    rc.dDdy = Vector(ray.derivs[9], ray.derivs[10], ray.derivs[11]);
    rc.emissionWeight = 1.0f;
    rc.emissionSolidAngle = cameraDirectionDensity(ray, *frame);
    return 1;
}

}  // namespace QUtils

namespace QUtils {

void QuilContext::clear(int flags, int mode, PathVertex* record) {
    clear();
    rayFlags = flags;
    clearMode = mode;
    pathRecord = record;
    filterColor = Color(1.0f, 1.0f, 1.0f);
    rayProbability = 1.0f;
    photonPower = Color();
    originNormal = Vector();
    emissionWeight = emissionSolidAngle = 0.0f;
}

Color QuilContext::evalEmission() {
    if (!shadeData) return Color();
    // Cleared first, so that a shader which writes nothing does not return the previous result.
    mtlResult = MaterialResult();
    static_cast<Shadeable*>(shadeData)->shade(*this);
    return mtlResult.color;
}

}  // namespace QUtils
