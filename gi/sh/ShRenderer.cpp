#include "gi/sh/ShRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/mesh/MeshInfo.h"
#include "gi/sh/ShBandRows.h"
#include "gi/sh/ShSampling.h"
#include "gi/sh/ShSceneCallbacks.h"
#include "gi/sh/ShSceneFile.h"
#include "qutils/AssetPath.h"
#include "qutils/Parameters.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/ShadeInterfaces.h"
#include "qutils/ThreadManager.h"

namespace QUtils {

namespace {

constexpr float pi = 3.1415927f;
constexpr float fourPi = 12.566371f;
// Files of more bands are refused: the tables of a render grow with bands^2 per direction and
// per thread, and a file with no samples would otherwise size them by its header alone. A file
// of no bands is a valid record but leaves no SH order to render with.
constexpr int minBands = 1;
constexpr int maxBands = 64;
constexpr int pathSize = 4096;
// Each thread's scratch slice takes whole pages of its own: hardware prefetchers fetch ahead
// within a page, and lines of a neighbour's slice fetched that way slow both threads' writes
// (slices merely a cache line apart still scale poorly).
constexpr size_t pageBytes = 4096;
constexpr size_t floatsPerPage = pageBytes / sizeof(float);

const int processorCount = ThreadManager::getProcessorCount();

// The node's file name names the renderer's file when the two agree from the end up to a path
// separator of the node's name or the start of either name.
bool namesSameFile(const char* nodeName, const char* fileName) {
    size_t i = std::strlen(nodeName), j = std::strlen(fileName);
    for (; i > 0 && j > 0; --i, --j) {
        const char a = nodeName[i - 1];
        if (a == '/' || a == '\\') return true;
        if (a != fileName[j - 1]) return false;
    }
    return true;
}

// The window of band l: (cos(l pi / x) + 1) / 2 with x = (order + 2) (3 - 2 strength). A strength
// that makes x zero (1.5) or not finite leaves the coefficients as they are.
bool bandWindow(int order, float strength, std::vector<float>& weights) {
    const float x = float(order + 2) * (3.0f - 2.0f * strength);
    if (x == 0.0f || !std::isfinite(x)) return false;
    weights.assign(size_t(order) + 1, 1.0f);
    for (int l = 1; l <= order; ++l) weights[l] = (std::cos(float(l) * pi / x) + 1.0f) / 2.0f;
    return true;
}

}  // namespace

ShRenderer::ShRenderer() : file(new ShSceneFile) {}

ShRenderer::~ShRenderer() { releaseRender(); }

void ShRenderer::report(const char* format, const char* argument) {
    if (progress) progress->error(format, argument);
}

void ShRenderer::refuse(const char* format, const char* argument) {
    if (!progress) return;
    progress->error(format, argument);
    progress->acknowledgeAbort(1);
}

void ShRenderer::releaseRender() {
    for (const auto& light : switchedOff)
        if (QuilSettableParamInterface* settable = getSettableParam(light.first)) settable->setInt(light.second, 0, 0.0);
    switchedOff.clear();
    for (const auto& mesh : meshes) mesh.first->releaseMeshInfo(mesh.second);
    meshes.clear();
    nodes.clear();
    lights.clear();
    file.reset(new ShSceneFile);
    directions.clear();
    basis.release();
    caps.release();
    lighting.clear();
    scratch.clear();
    slices = nullptr;
    numSlices = 0;
    sliceStride = 0;
    order = -1;
    numCoeffs = numChannels = 0;
    frame = nullptr;
}

void ShRenderer::beginRender(QuilRenderer* r) {
    releaseRender();
    renderer = r;
    sequence = r ? r->getSequenceData() : nullptr;
    progress = sequence ? sequence->progress : nullptr;
    QuilSceneInterface* scene = QuilSceneInterface::of(r);
    plugins = scene ? scene->getPluginEnumerator() : nullptr;
    if (!sequence || !readFile() || !directionsFit()) return;

    enumerate(CollectNodes(*this));
    enumerate(CollectDirectionalLights(*this));
    enumerate(SwitchOffDirectionalLights(*this));
    matchNodes();

    order = file->bands - 1;
    numCoeffs = file->numCoeffs;
    numChannels = file->numChannels;
    numSlices = std::max(processorCount, sequence->threadCount);
    // Slices start on page boundaries whatever alignment the allocator gives.
    sliceStride = (size_t(numCoeffs) * size_t(numChannels) + floatsPerPage - 1) / floatsPerPage * floatsPerPage;
    scratch.assign(size_t(numSlices) * sliceStride + floatsPerPage - 1, 0.0f);
    const uintptr_t address = reinterpret_cast<uintptr_t>(scratch.data());
    slices = scratch.data() + (pageBytes - address % pageBytes) % pageBytes / sizeof(float);

    directions.assign(size_t(environmentDirections()), Vector(0.0f, 0.0f, 0.0f));
    if (!directions.empty()) makeShDirections(directions.data(), settings.subdivs, settings.hemispherical);
    basis.allocate(int(directions.size()), order);
    basis.evaluate(directions.data());

    lighting.assign(3 * size_t(numCoeffs), 0.0f);
    if (settings.applyFiltering) applyWindow();
    if (!settings.precalcPerFrame) projectLighting();
}

// subdivs columns of subdivs rows, or of subdivs / 2 over the upper half; none below one.
int64_t ShRenderer::environmentDirections() const {
    const int rows = settings.hemispherical ? settings.subdivs / 2 : settings.subdivs;
    return settings.subdivs >= 1 && rows >= 1 ? int64_t(settings.subdivs) * rows : 0;
}

// The environment's directions and their SH table grow with subdivs^2: past the table limit the
// render stops before anything is sized by them.
bool ShRenderer::directionsFit() {
    if (ShBasisTable::fits(environmentDirections(), file->bands - 1)) return true;
    refuse("%s", "Spherical harmonics rendering: too many subdivs for the number of bands.");
    return false;
}

bool ShRenderer::readFile() {
    const char* name = settings.fileName.ptr() ? settings.fileName.ptr() : "";
    const size_t length = std::strlen(name);
    std::vector<char> path(pathSize, '\0');
    if (length < path.size()) {
        std::memcpy(path.data(), name, length);
        checkAssetPath(path.data(), pathSize, progress);
        fileName = path.data();
    } else {
        fileName = name;  // too long to resolve: the read below fails with the name as given
    }
    if (length >= path.size() || !file->read(fileName.ptr()) || file->bands < minBands ||
        file->bands > maxBands) {
        refuse("Cannot open file: \"%s\".", getFileName());
        return false;
    }
    if (file->mode == 0 || file->mode == 2) {
        refuse("File \"%s\" contains data for one object only. Please select a whole scene qush file!", getFileName());
        return false;
    }
    return true;
}

void ShRenderer::enumerate(EnumScenePluginCallback&& callback) {
    if (plugins) plugins->enumPlugins(&callback);
}

void ShRenderer::matchNodes() {
    for (ShNodeRecord& record : nodes) {
        if (record.nodeId == -1) continue;
        if (!namesSameFile(record.fileName.ptr() ? record.fileName.ptr() : "", getFileName())) continue;
        const int index = file->findObject(record.nodeId);
        if (index >= 0) {
            record.coeffs = file->objects[index].coeffs;
            record.sampleCount = file->objects[index].sampleCount;
        } else {
            report("Cannot find spherical harmonics for %s .", record.name.c_str());
        }
        record.perNormal = file->perNormal;
        record.numChannels = file->numChannels;
        record.numCoeffs = file->numCoeffs;
    }
}

// Each coefficient array once, however many records share it.
void ShRenderer::applyWindow() {
    std::vector<float> weights;
    if (order < 1 || !bandWindow(order, settings.filterStrength, weights)) return;
    std::vector<std::pair<const float*, int>> arrays;  // coefficients and sample count
    for (const ShNodeRecord& record : nodes)
        if (record.nodeId != -1 && record.sampleCount > 0 && record.coeffs)
            arrays.emplace_back(record.coeffs, record.sampleCount);
    std::sort(arrays.begin(), arrays.end());
    arrays.erase(std::unique(arrays.begin(), arrays.end()), arrays.end());
    for (const auto& array : arrays) {
        // The file owns its arrays as writable memory; the records only read them.
        float* c = const_cast<float*>(array.first);
        for (int s = 0; s < array.second; ++s)
            for (int l = 1; l <= order; ++l)
                for (int k = l * l; k < (l + 1) * (l + 1); ++k)
                    for (int ch = 0; ch < numChannels; ++ch)
                        c[(size_t(s) * numCoeffs + k) * numChannels + ch] *= weights[l];
    }
}

void ShRenderer::beginFrame(QuilRenderer* r) {
    frame = r ? r->getFrameData() : nullptr;
    if (!settings.precalcPerFrame || lighting.empty()) return;
    lights.clear();
    enumerate(CollectDirectionalLights(*this));
    std::fill(lighting.begin(), lighting.end(), 0.0f);
    projectLighting();
}

void ShRenderer::projectLighting() {
    if (settings.sampleEnvironment) projectEnvironment();
    if (lights.empty()) return;
    caps.init(order, ShCapProjector::minAngle);
    projectLights();
}

void ShRenderer::projectEnvironment() {
    QuilContext* rc = renderer ? renderer->newShadeContext(0) : nullptr;
    if (!rc || directions.empty()) {
        if (rc) renderer->releaseShadeContext(rc);
        return;
    }
    const IntersectionData nothing;
    for (int i = 0; i < int(directions.size()); ++i) {
        rc->clear();
        rc->setRay(TracePoint(0.0, 0.0, 0.0), directions[i], 1, 0.0, 0.0, 1e18);
        rc->setRayResult(nothing, 0);
        rc->mtlResult.color = Color();
        renderer->evalEnvironment(*rc);
        const Color radiance = rc->mtlResult.color;
        const float* y = basis.coefficients(i);
        for (int k = 0; k < numCoeffs; ++k)
            for (int c = 0; c < 3; ++c) lighting[3 * k + c] += y[k] * radiance[c];
    }
    renderer->releaseShadeContext(rc);
    const float stratum = fourPi / float(settings.subdivs * settings.subdivs);
    for (float& value : lighting) value *= stratum;
}

void ShRenderer::projectLights() {
    for (const ShDirectionalLight& light : lights) {
        const Vector& d = light.direction;
        float* const* rows = caps.project(d.x, d.y, d.z, std::max(ShCapProjector::minAngle, light.radius));
        if (!rows) return;
        const float* coefficient = rows[0];  // band 0 starts the block: the coefficients in order k
        for (int k = 0; k < numCoeffs; ++k)
            for (int c = 0; c < 3; ++c) lighting[3 * k + c] += coefficient[k] * light.colour[c] * pi;
    }
}

Color ShRenderer::eval(QuilContext& sc, BRDFSampler& brdf) {
    QuilGlobalLightManager* core = sequence ? sequence->defaultLightManager : nullptr;
    return core && core != this ? core->eval(sc, brdf) : Color();
}

Color ShRenderer::getDiffuseLighting(QuilContext& rc) {
    auto* shadeData =
        static_cast<DefaultQuilShadeData*>(PluginBase::getInterface(rc.shadeData, ShadeIDs::DefaultShadeData));
    const int key = shadeData ? shadeData->getObjectKey(rc) : -1;
    if (key < 0 || size_t(key) >= nodes.size()) return Color();
    const ShNodeRecord& r = nodes[size_t(key)];
    if (r.nodeId == -1 || !r.coeffs) return Color();
    const int face = rc.faceIndex;
    const int* faces = r.perNormal ? r.normalFaces : r.faces;
    if (!faces || face < 0 || face >= r.numFaces) return Color();
    const int* corner = faces + 3 * size_t(face);
    for (int j = 0; j < 3; ++j)
        if (corner[j] < 0 || corner[j] >= r.sampleCount) return Color();
    const int slice = rc.threadIndex;
    if (slice < 0 || slice >= numSlices) return Color();

    float* t = slices + size_t(slice) * sliceStride;
    interpolateShCoeffs(rc.bary.x, rc.bary.y, rc.bary.z, corner[0], corner[1], corner[2], r.coeffs, t, numChannels,
                        numCoeffs);
    float result[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < numCoeffs; ++k)
        for (int c = 0; c < numChannels; ++c) result[c] += t[k * numChannels + c] * lighting[3 * k + c];
    for (float& value : result) value = std::max(0.0f, value);
    if (numChannels == 1) return Color(result[0], result[0], result[0]);
    return Color(result[0], result[1], result[2]);
}

void ShRenderer::endRender(QuilRenderer*) { releaseRender(); }

}  // namespace QUtils
