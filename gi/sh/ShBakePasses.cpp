// The three passes of the SH exporter, each a job run on every render thread: the occlusion
// pass, an interreflection bounce that traces its rays, and a bounce that replays the hits the
// occlusion pass recorded. Thread t of T takes directions t, t + T, ... of every sample point,
// in point order, and adds into a row set of its own; the driver merges the threads' rows into
// the target in thread order once the job has returned.
#include <algorithm>

#include "framework/plugin/QuilPlugin.h"
#include "gi/sh/ShExporter.h"
#include "gi/sh/ShSampling.h"
#include "qutils/IntersectionData.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/Samplers.h"
#include "qutils/ShadeInterfaces.h"
#include "qutils/ThreadManager.h"

namespace QUtils {

// The pass jobs of the thread manager: ShadowedThreadProc, InterreflectedThreadProc and
// InterreflectedHitRecordThreadProc in one class, told apart by their pass.
class ShPassJob : public MultiThreaded {
public:
    ShPassJob(ShExporter& exporter, ShExporter::Pass pass) : exporter(exporter), pass(pass) {}
    // The manager's abort flag is not read: a stop is noticed in checkAbort, through the progress
    // callback. A stopped pass answers 0 too, so aborted is what records it.
    int run(int*, int* doneCounter, int thread, int threadCount) override {
        exporter.passWorker(pass, thread, threadCount, doneCounter);
        return 0;
    }

private:
    ShExporter& exporter;
    ShExporter::Pass pass;
};

namespace {

// The ray kind of the bake rays and their far end (1e18 in single precision).
constexpr int bakeRayKind = 16;
const double farDistance = double(1e18f);

// d . n summed in double, rounded to float.
float cosine(const Vector& d, const Vector& n) {
    return float(double(d.x) * n.x + double(d.y) * n.y + double(d.z) * n.z);
}

}  // namespace

// Adds the pass's sums to target, which must hold sampleCount * numCoeffs * channels floats; what
// it held before stays in the sum. channels has to match the pass, 1 for occlusion and 3 for both
// bounces, because the steps have those strides built in.
void ShExporter::runPass(Pass pass, const ShSamplePoints& points, float* target, int channels, ShMeshData* hits,
                         const char* text) {
    ThreadManager* manager = sequence->threadManager;
    int wanted = manager ? std::max(1, sequence->threadCount) : 1;
    // Each table is read back in the order its thread wrote it, so recording and replay need the
    // same thread count. Recorded on 4 threads, table 1 holds hits of directions 1, 5, 9; a replay
    // on 3 threads would ask it for 1, 4, 7 and get colours of other directions.
    if (hits) wanted = std::min(wanted, int(hits->hitTables.size()));
    contexts.clear();
    for (int t = 0; t < wanted; ++t) {
        QuilContext* rc = renderer->getShadeContext(t);
        if (!rc) break;
        contexts.push_back(rc);
    }
    const int threadCount = int(contexts.size());
    if (threadCount == 0) return;
    passPoints = &points;
    passHits = hits;
    const size_t floats = size_t(points.sampleCount) * size_t(numCoeffs) * size_t(channels);
    partials.resize(threadCount);
    for (std::vector<float>& rows : partials) rows.assign(floats, 0.0f);
    scratch.resize(threadCount);
    for (std::vector<float>& row : scratch) row.assign(size_t(numCoeffs) * 3, 0.0f);
    // Replay starts again at the first record in each pass, so one recording can serve several
    // bounces.
    readCursors.assign(threadCount, 0);

    if (progress) {
        progress->setTotal(points.sampleCount);
        progress->startPhase();
        progress->setCurrent(0);
        if (progress->hasPendingDisplay()) progress->flushDisplay();
        progress->setText(text);
    }
    ShPassJob job(*this, pass);
    if (manager) {
        manager->runJob(threadCount, &job, progress, 0);
    } else {
        int done = 0;
        passWorker(pass, 0, 1, &done);
    }
    if (progress) progress->endPhase();
    // Float sums depend on their order, so merging by thread number keeps the result independent
    // of which thread finished first. A stopped pass is merged as well and leaves partial sums in
    // target.
    for (const std::vector<float>& rows : partials)
        for (size_t f = 0; f < floats; ++f) target[f] += rows[f];
}

bool ShExporter::checkAbort() {
    if (aborted.load(std::memory_order_relaxed)) return true;
    if (!progress || !progress->getAbort()) return false;
    // Several workers can see the abort at once; the exchange lets just one of them acknowledge
    // it.
    if (!aborted.exchange(true)) progress->acknowledgeAbort(1);
    return true;
}

void ShExporter::passWorker(Pass pass, int thread, int count, int* doneCounter) {
    QuilContext& rc = *contexts[thread];
    if (pass != Pass::ReplayedBounce) rc.clear();
    const ShSamplePoints& points = *passPoints;
    const int numDirections = getNumDirections();
    for (int i = 0; i < points.sampleCount; ++i) {
        const Vector origin = points.positions[i] + points.offsetNormals[i] * settings.rayBias;
        // The stride restarts at every point: with 8 directions on 3 threads, thread 2 takes 2 and
        // 5 each time. A thread numbered at or past the direction count has nothing to do.
        for (int d = thread; d < numDirections; d += count) {
            switch (pass) {
            case Pass::Occlusion:
                occlusionStep(thread, i, d, rc, origin);
                break;
            case Pass::TracedBounce:
                tracedBounceStep(thread, i, d, rc, origin);
                break;
            case Pass::ReplayedBounce:
                replayedBounceStep(thread, i, d, origin);
                break;
            }
        }
        // Every thread walks the points in the same order: thread 0 speaks for them all.
        if (thread == 0) __atomic_store_n(doneCounter, i, __ATOMIC_RELAXED);
        if (checkAbort()) break;
    }
    if (pass != Pass::ReplayedBounce) rc.clear();  // forget the hit record of this frame
}

int ShExporter::traceDirection(QuilContext& rc, const Vector& origin, const Vector& dir, IntersectionData& hit) {
    hit.clearLeading();
    rc.setRay(TracePoint(origin), dir, bakeRayKind, 0.0, 0.0, farDistance);
    const int answer = renderer->intersect(rc, hit);
    // On a miss no result is stored in rc, so findObject and hitDiffuse may follow only a nonzero
    // answer.
    if (answer) rc.setRayResult(hit, answer);
    return answer;
}

int ShExporter::findObject(QuilContext& rc) const {
    auto* shadeData =
        static_cast<DefaultQuilShadeData*>(PluginBase::getInterface(rc.shadeData, ShadeIDs::DefaultShadeData));
    if (!shadeData) return -1;
    const int key = shadeData->getObjectKey(rc);
    // Binary search, valid only while objects is in ascending objectId order. For key 12 in 3, 8,
    // 12, 20 it looks at index 1, moves low to 2 and finds the key there.
    int low = 0, high = int(objects.size()) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int id = objects[middle]->objectId;
        if (id == key) return middle;
        if (id < key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

bool ShExporter::hitDiffuse(QuilContext& rc, const IntersectionData& hit, Color& diffuse) {
    auto* surface = static_cast<BSDFInterface*>(PluginBase::getInterface(hit.shadeData, InterfaceIDs::BSDF));
    BSDFSampler* bsdf = surface ? surface->newBSDF(rc, 0) : nullptr;
    if (!bsdf) return false;
    BRDFSampler* brdf = bsdf->getBRDF(0);
    if (brdf) {
        Color white(1.0f, 1.0f, 1.0f);
        diffuse = brdf->getDiffuseColor(white);
    }
    // The sampler is given back with or without a BRDF, and only after the colour was read through
    // it.
    surface->deleteBSDF(rc, bsdf);
    return brdf != nullptr;
}

void ShExporter::occlusionStep(int thread, int point, int direction, QuilContext& rc, const Vector& origin) {
    const Vector& dir = directions[direction];
    const float c = cosine(dir, passPoints->cosineNormals()[point]);
    // The negated test also drops a NaN cosine, which a plain c <= 0 would let through.
    if (!(c > 0.0f)) return;
    IntersectionData hit;
    // An unblocked direction adds its basis values weighted by the cosine; a blocked one adds
    // nothing and is at most recorded for replay.
    if (!traceDirection(rc, origin, dir, hit)) {
        float* row = partials[thread].data() + size_t(point) * size_t(numCoeffs);
        const float* values = basis.coefficients(direction);
        for (int k = 0; k < numCoeffs; ++k) row[k] += c * values[k];
        return;
    }
    if (!passHits) return;
    const int object = findObject(rc);
    Color diffuse;
    if (object < 0 || !hitDiffuse(rc, hit, diffuse)) return;
    ShIndexPair record;
    record.objectIndex = object;
    record.faceIndex = hit.faceIndex;
    packShColor(diffuse, record);
    // Record and mask bit go together: replay moves its cursor once for each set bit, so one
    // without the other would shift this thread's later records. Hits without a baked object or a
    // diffuse colour get neither.
    passHits->hitTables[thread].push_back(record);
    passHits->hitMask.set(uint64_t(point) * uint64_t(getNumDirections()) + uint64_t(direction));
}

void ShExporter::tracedBounceStep(int thread, int point, int direction, QuilContext& rc, const Vector& origin) {
    const Vector& dir = directions[direction];
    const float c = cosine(dir, passPoints->cosineNormals()[point]);
    if (!(c > 0.0f)) return;
    IntersectionData hit;
    if (!traceDirection(rc, origin, dir, hit)) return;
    const int object = findObject(rc);
    Color diffuse;
    if (object < 0 || !hitDiffuse(rc, hit, diffuse)) return;
    addBounce(thread, point, object, hit.faceIndex, hit.bary, c, diffuse);
}

void ShExporter::replayedBounceStep(int thread, int point, int direction, const Vector& origin) {
    // With 100 directions, point 2 and direction 7 test bit 207. A clear bit has to return before
    // the cursor moves, since no record was stored for it.
    if (!passHits->hitMask.test(uint64_t(point) * uint64_t(getNumDirections()) + uint64_t(direction))) return;
    const ShHitTable& table = passHits->hitTables[thread];
    uint64_t& cursor = readCursors[thread];
    if (cursor >= table.size()) return;
    // The cursor moves before the range checks, so a rejected record still uses up its slot and
    // the following ones stay aligned.
    const ShIndexPair& record = table[cursor++];
    if (record.objectIndex < 0 || record.objectIndex >= int(objects.size())) return;
    const ShSamplePoints& hitPoints = objects[record.objectIndex]->points;
    if (record.faceIndex < 0 || record.faceIndex >= hitPoints.faceCount) return;
    const int* corners = hitPoints.faceCorners + 3 * size_t(record.faceIndex);
    const Vector& dir = directions[direction];
    float weights[3];
    // The record keeps only object, face and colour, so the hit's weights are computed again from
    // the ray. That needs the same origin and direction as in the occlusion pass.
    rayTriangleBarycentrics(origin, dir, hitPoints.positions[corners[0]], hitPoints.positions[corners[1]],
                            hitPoints.positions[corners[2]], weights);
    // No sign test is needed here: the occlusion pass sets a bit only where this cosine was
    // positive.
    const float c = cosine(dir, passPoints->cosineNormals()[point]);
    addBounce(thread, point, record.objectIndex, record.faceIndex, weights, c, unpackShColor(record));
}

void ShExporter::addBounce(int thread, int point, int object, int face, const float weights[3], float factor,
                           const Color& diffuse) {
    const ShMeshData& hitObject = *objects[object];
    if (face < 0 || face >= hitObject.points.faceCount) return;
    const int* corners = hitObject.points.faceCorners + 3 * size_t(face);
    float* transfer = scratch[thread].data();
    // Reads the previous bounce while the new sums go to partials, so the order in which points
    // are visited does not matter. previousBounce must stay unchanged while the pass runs.
    interpolateShCoeffs(weights[0], weights[1], weights[2], corners[0], corners[1], corners[2],
                        hitObject.previousBounce, transfer, 3, numCoeffs);
    // Three channels sit side by side for each coefficient: with 9 coefficients, point 2 starts at
    // float 54 and its coefficient 4 in green is at 54 + 3 * 4 + 1 = 67.
    float* row = partials[thread].data() + size_t(point) * size_t(numCoeffs) * 3;
    const float rho[3] = {diffuse.r, diffuse.g, diffuse.b};
    for (int k = 0; k < numCoeffs; ++k)
        for (int ch = 0; ch < 3; ++ch) row[3 * k + ch] += factor * transfer[3 * k + ch] * rho[ch];
}

}  // namespace QUtils
