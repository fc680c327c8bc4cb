/*
 * Bakes and writes a whole frame inside beginFrame. Control goes from the settings checks through
 * prepareDirections, which fixes the directions, their basis values and the sample weight, to
 * nodeBake or sceneBake and then to writeOutput. runPass adds raw sums into a target buffer, and
 * its caller scales them by the weight afterwards. The aborted flag ends the object and bounce
 * loops and keeps the output from being written. endFrame frees the results and also runs at the
 * start of a frame and on destruction.
 */
#include "gi/sh/ShExporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "geometry/mesh/MeshInfo.h"
#include "gi/sh/FillShMesh.h"
#include "gi/sh/ShBandRows.h"
#include "gi/sh/ShSampling.h"
#include "gi/sh/ShSceneFile.h"
#include "gi/sh/ShXmlExport.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneInterface.h"

namespace QUtils {

namespace {

constexpr float fileVersion = 1.0f;

}  // namespace

ShExporter::ShExporter() = default;

ShExporter::~ShExporter() { endFrame(nullptr); }

void ShExporter::report(const char* format, const char* argument) {
    if (progress) progress->printMessage(format, argument);
}

// Leaves the aborted flag alone, so the caller itself has to return after a refusal.
void ShExporter::refuse(const char* message) {
    if (!progress) return;
    progress->printMessage("%s", message);
    progress->acknowledgeAbort(1);
}

// The renderer reads files of at most 64 bands, and the shared SH table holds subdivs^2 x bands^2
// floats: settings past either limit are refused before anything is sized by them.
bool ShExporter::tablesFit() {
    constexpr int64_t maxBands = 64;
    // Widened before multiplying: subdivs = 65536 squares to 2^32, which an int cannot hold. At 64
    // bands a direction takes 4096 floats, so the 2^28 limit allows 65536 directions, that is
    // subdivs up to 256.
    const int64_t bands = int64_t(settings.order) + 1, directions = int64_t(settings.subdivs) * settings.subdivs;
    if (bands > maxBands) {
        refuse("Spherical harmonics baking takes at most 64 bands.");
        return false;
    }
    if (!ShBasisTable::fits(directions, settings.order)) {
        refuse("Spherical harmonics baking: too many subdivs for the number of bands.");
        return false;
    }
    return true;
}

void ShExporter::beginFrame(QuilRenderer* r) {
    endFrame(nullptr);  // results of a frame whose end never came
    renderer = r;
    sequence = r ? r->getSequenceData() : nullptr;
    progress = sequence ? sequence->progress : nullptr;
    aborted = false;
    if (!sequence) return;
    // A ray origin moved by a non-finite bias hits nothing and sees nothing: refused.
    if (!std::isfinite(settings.rayBias)) {
        refuse("Spherical harmonics baking: the ray bias is not a finite number.");
        return;
    }
    if (!prepareDirections()) return;
    if (!settings.nodeMesh && (settings.mode == 0 || settings.mode == 2)) {
        refuse("Selection is not suitable for spherical harmonics baking.");
        return;
    }
    const bool baked = settings.mode == 0 ? nodeBake() : sceneBake();
    // A bake also returns true when it was cut short by an abort, hence the second test.
    if (baked && !aborted) writeOutput();
}

bool ShExporter::prepareDirections() {
    // Has to precede tablesFit: an order of -1 would make the coefficient count there zero, and it
    // is a divisor. These settings are turned down without a message.
    if (settings.order < 0 || settings.subdivs < 1 || settings.mode < 0 || settings.mode > 3) return false;
    if (!tablesFit()) return false;
    const int numDirections = settings.subdivs * settings.subdivs;
    directions.assign(numDirections, Vector(0.0f, 0.0f, 0.0f));
    makeShDirections(directions.data(), settings.subdivs, 0);
    basis.allocate(numDirections, settings.order);
    basis.evaluate(directions.data());  // the basis belongs to the untransformed directions
    // From here on the rays follow the node's transform while the basis values stay those of the
    // node's own frame, which puts the coefficients in that frame. Normalising takes out any scale
    // in the matrix.
    if (settings.objectSpace && (settings.mode == 0 || settings.mode == 2))
        for (Vector& d : directions) d = normalize(settings.nodeTransform.m * d);
    numCoeffs = shCoefficientCount(settings.order);
    // The sphere's area over N is 4 pi / N, and the 1 / pi of the diffuse transfer cancels the pi.
    // With subdivs = 10, N is 100 and the weight 0.04.
    weight = 4.0f / float(numDirections);
    return true;
}

bool ShExporter::nodeBake() {
    settings.nodeMesh->setup(nullptr);
    if (!nodePoints.build(*settings.nodeMesh, settings.nodeTransform, settings.perNormal != 0)) {
        refuse("Selection is not suitable for spherical harmonics baking.");
        return false;
    }
    const size_t entries = size_t(nodePoints.sampleCount) * size_t(numCoeffs);
    // The trailing () zeroes the array, which is needed because runPass adds into its target.
    nodeOcclusion.reset(new float[entries]());
    char text[512];
    std::snprintf(text, sizeof text, "Baking SH occlusion for %s", settings.nodeName ? settings.nodeName : "");
    runPass(Pass::Occlusion, nodePoints, nodeOcclusion.get(), 1, nullptr, text);
    for (size_t f = 0; f < entries; ++f) nodeOcclusion[f] *= weight;
    return true;
}

bool ShExporter::sceneBake() {
    FillShMesh fill(*this);
    QuilSceneInterface* scene = QuilSceneInterface::of(renderer);
    if (ScenePluginEnumerator* plugins = scene ? scene->getPluginEnumerator() : nullptr) plugins->enumPlugins(&fill);
    if (objects.empty()) {
        // Nothing to write: an empty file would only replace an earlier bake.
        refuse("There are no suitable objects for spherical harmonics baking.");
        return false;
    }
    // Sorting comes before the search for the selected node, since selectedIndex is a position in
    // the sorted list.
    std::sort(objects.begin(), objects.end(),
              [](const std::unique_ptr<ShMeshData>& a, const std::unique_ptr<ShMeshData>& b) {
                  return a->objectId < b->objectId;
              });
    const char* nodeName = settings.nodeName ? settings.nodeName : "";
    selectedIndex = -1;
    // The first object wins if names repeat. Without a match the index stays -1, which only mode 2
    // refuses, being the only one to use it.
    for (int i = 0; i < int(objects.size()) && selectedIndex < 0; ++i)
        if (std::string(objects[i]->name) == nodeName) selectedIndex = i;
    if (settings.mode == 2 && selectedIndex < 0) {
        refuse("Selection is not suitable for spherical harmonics baking.");
        return false;
    }
    // Every object gets its occlusion before any bounce starts, because the bounces are seeded
    // from it and a ray may hit any object.
    for (int i = 0; i < int(objects.size()) && !aborted; ++i) bakeOcclusion(*objects[i]);
    if (settings.mode >= 2 && settings.bounces > 0 && !aborted) bakeBounces();
    return true;
}

void ShExporter::bakeOcclusion(ShMeshData& object) {
    // If recording is off or the storage cannot be had, no hits are kept and the bounces of this
    // object are traced anew.
    const bool record = settings.hitRecording && settings.mode >= 2 &&
                        object.allocateHitStorage(getNumDirections(), std::max(1, sequence->threadCount));
    char text[512];
    std::snprintf(text, sizeof text, "Baking SH occlusion for %s", object.name);
    runPass(Pass::Occlusion, object.points, object.occlusion, 1, record ? &object : nullptr, text);
    const size_t entries = size_t(object.points.sampleCount) * size_t(numCoeffs);
    for (size_t f = 0; f < entries; ++f) object.occlusion[f] *= weight;
}

void ShExporter::bakeBounces() {
    // The first bounce gathers the occlusion transfer, so its single value is spread over three
    // channels: entry 5, channel 2 lands at index 17.
    for (std::unique_ptr<ShMeshData>& object : objects) {
        const size_t entries = size_t(object->points.sampleCount) * size_t(numCoeffs);
        for (size_t e = 0; e < entries; ++e)
            for (int ch = 0; ch < 3; ++ch) object->previousBounce[3 * e + ch] = object->occlusion[e];
    }
    for (int b = 1; b <= settings.bounces && !aborted; ++b) {
        // The last bounce of the other objects would feed no further bounce and no output in mode
        // 2. With bounces = 3, two run for every object and the third for the selected one.
        const bool lastSelectedOnly = settings.mode == 2 && b == settings.bounces;
        for (int i = 0; i < int(objects.size()) && !aborted; ++i) {
            if (lastSelectedOnly && i != selectedIndex) continue;
            ShMeshData& object = *objects[i];
            char text[512];
            std::snprintf(text, sizeof text, "Baking SH bounce %d for %s", b, object.name);
            const bool replay = object.hasHitStorage();
            runPass(replay ? Pass::ReplayedBounce : Pass::TracedBounce, object.points, object.currentBounce, 3,
                    replay ? &object : nullptr, text);
            const size_t floats = size_t(object.points.sampleCount) * size_t(numCoeffs) * 3;
            for (size_t f = 0; f < floats; ++f) {
                object.currentBounce[f] *= weight;
                object.total[f] += object.currentBounce[f];
                // The swap below makes this cleared buffer the object's next currentBounce, so its
                // next pass adds into zeros.
                object.previousBounce[f] = 0.0f;
            }
            std::swap(object.previousBounce, object.currentBounce);
        }
    }
    // Waits until all bounces are done, as each one replays the same records; an abort gets here
    // too.
    for (std::unique_ptr<ShMeshData>& object : objects) object->releaseHitStorage();
}

namespace {

// Up to now the total holds bounces only. The addition is made in place, so it may run just once
// per bake.
void addOcclusionToTotal(ShMeshData& object, int numCoeffs) {
    const size_t entries = size_t(object.points.sampleCount) * size_t(numCoeffs);
    for (size_t e = 0; e < entries; ++e)
        for (int ch = 0; ch < 3; ++ch) object.total[3 * e + ch] += object.occlusion[e];
}

ShExportObject exported(const ShMeshData& object) {
    ShExportObject out;
    out.name = object.name;
    out.nodeId = object.nodeId;
    out.sampleCount = object.points.sampleCount;
    out.occlusion = object.occlusion;
    out.colour = object.total;
    return out;
}

}  // namespace

void ShExporter::writeOutput() {
    const std::string base = settings.fileName.ptr() ? settings.fileName.ptr() : "";
    const bool xml = settings.fileFormat == 0 || settings.fileFormat == 2;
    const bool qush = settings.fileFormat == 1 || settings.fileFormat == 2;
    const int bands = settings.order + 1;
    const int mode = settings.mode;
    const int channels = mode >= 2 ? 3 : 1;
    if (mode == 2) addOcclusionToTotal(*objects[selectedIndex], numCoeffs);
    if (mode == 3)
        for (std::unique_ptr<ShMeshData>& object : objects) addOcclusionToTotal(*object, numCoeffs);

    // Filled completely before data() is taken, since a later push_back could move the elements.
    std::vector<ShExportObject> table;
    for (const std::unique_ptr<ShMeshData>& object : objects) table.push_back(exported(*object));
    ShXmlExportData data;
    data.fileName = base.c_str();
    data.perNormal = settings.perNormal;
    data.objectSpace = settings.objectSpace;
    data.bandOrder = settings.order;
    data.subdivs = settings.subdivs;
    data.bounces = settings.bounces;
    data.numCoeffs = numCoeffs;
    data.nodeName = settings.nodeName ? settings.nodeName : "";
    data.objects = table.data();
    data.numObjects = int(table.size());
    // Only the one-object modes set a single coefficient block; modes 1 and 3 go through the
    // object table.
    if (mode == 0) {
        data.sampleCount = nodePoints.sampleCount;
        data.coeffs = nodeOcclusion.get();
    } else if (mode == 2) {
        data.sampleCount = objects[selectedIndex]->points.sampleCount;
        data.coeffs = objects[selectedIndex]->total;
    }

    if (xml) {
        // Indexed by mode, so the order of the writers must match modes 0 to 3; prepareDirections
        // has already turned down other values.
        int (*const writers[4])(const ShXmlExportData&) = {writeShXmlOneObjectOcclusion, writeShXmlAllObjectsOcclusion,
                                                          writeShXmlOneObjectInterreflected,
                                                          writeShXmlAllObjectsInterreflected};
        // A failed write is reported but does not keep the .qush file from being written.
        if (writers[mode](data) != 0) report("Cannot write file: \"%s\".", (base + ".xml").c_str());
    }
    if (qush) {
        const std::string path = base + ".qush";
        std::unique_ptr<ShSceneFile> file;
        if (mode == 0 || mode == 2)
            file.reset(new ShSceneFile(fileVersion, mode, settings.perNormal, settings.objectSpace, bands,
                                       settings.subdivs, settings.bounces, channels, numCoeffs, data.coeffs,
                                       data.sampleCount));
        else
            file.reset(new ShSceneFile(fileVersion, mode, settings.perNormal, bands, settings.subdivs,
                                       settings.bounces, channels, numCoeffs, table.data(), int(table.size())));
        if (file->write(path.c_str()) != 0) report("Cannot write file: \"%s\".", path.c_str());
    }
}

// The argument is ignored, so null will do. The settings and the aborted flag survive, so
// wasAborted still answers for the last frame until beginFrame resets it.
void ShExporter::endFrame(QuilRenderer*) {
    directions.clear();
    basis.release();
    objects.clear();
    selectedIndex = -1;
    nodePoints = ShSamplePoints();
    nodeOcclusion.reset();
    contexts.clear();
    partials.clear();
    scratch.clear();
    readCursors.clear();
}

}  // namespace QUtils
