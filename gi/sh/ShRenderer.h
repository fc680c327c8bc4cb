// The spherical-harmonics renderer: a renderer replacement (renderer kind 0) that relights baked
// meshes from the transfer coefficients of a whole-scene .qush file. Its settings plug-in fills
// `settings` and installs it in the sequence data; the core then drives it:
// - beginRender reads the file, collects the scene's "Node" plug-ins (by their object key) and
//   "MayaLightDirect" lights, switches those lights off for the core's own lighting (their
//   "enabled" goes back to what it was at endRender), ties each node to the file's object of
//   its "nodeID" user attribute when its "qushFileName" names the file, and projects the
//   lighting (environment and lights as spherical caps) unless that happens per frame;
// - getDiffuseLighting answers a hit's light: the dot product of the transfer interpolated at
//   the hit and the lighting, per channel, clamped below at 0.
//
// Failures go to the sequence's progress callback; those that stop the render are followed by
// its abort request. Faces, corners and thread slices out of range shade black rather than read
// outside the arrays. Shading takes no lock and allocates nothing: each render thread interpolates
// into a slice of its own, one per processor or per render thread, whichever is more.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gi/sh/ShBasisTable.h"
#include "gi/sh/ShCapProjector.h"
#include "qutils/LightManager.h"
#include "qutils/Types.h"
#include "tools/descdump/CharString.h"

class MeshInfo;
class MeshInfoInterface;

namespace QUtils {

class ProgressCallback;
class QuilContext;
class QuilFrameData;
class QuilPluginParameter;
class QuilRenderer;
class QuilSequenceData;
class EnumScenePluginCallback;
class ScenePluginEnumerator;
class ShSceneFile;

struct ShRenderSettings {
    CharString fileName;        // the whole-scene .qush file
    int sampleEnvironment = 1;  // project the environment
    int subdivs = 30;           // environment directions per axis
    int hemispherical = 1;      // environment over the upper half (y >= 0) only
    int precalcPerFrame = 1;    // project the lighting at every frame begin, else once
    int applyFiltering = 0;     // window the coefficients band by band
    float filterStrength = 0.5f;
};

// One scene node, indexed by its object key.
struct ShNodeRecord {
    int nodeId = -1;        // its "nodeID" user attribute
    std::string name;       // the node's instance name
    CharString fileName;    // its "qushFileName" user attribute
    int perNormal = -1;     // the file's, once matched
    int numChannels = -1;
    int numCoeffs = -1;
    int sampleCount = -1;   // of its object in the file
    const float* coeffs = nullptr;  // its object's coefficients (the file's)
    const int* faces = nullptr;     // the mesh's vertex faces, three per face
    const int* normalFaces = nullptr;
    int numFaces = 0;
};

struct ShDirectionalLight {
    Vector direction{0.0f, 0.0f, 1.0f};  // unit, the third column of the light's transform
    Color colour;
    float radius = 0.1f;  // the cap's half-angle, radians
};

class ShRenderer : public QuilGlobalLightManager {
public:
    ShRenderer();
    ~ShRenderer() override;
    ShRenderer(const ShRenderer&) = delete;
    ShRenderer& operator=(const ShRenderer&) = delete;

    void beginRender(QuilRenderer* renderer) override;
    void endRender(QuilRenderer* renderer) override;
    void beginFrame(QuilRenderer* renderer) override;
    // The core's own direct light: the sequence's default manager answers (black without one).
    Color eval(QuilContext& sc, BRDFSampler& brdf) override;
    Color getDiffuseLighting(QuilContext& sc) override;
    int weightsLightSamples(const QuilContext&) override { return 0; }

    ShRenderSettings settings;

    // The state of the current render, for tests and the benchmark.
    int getNumDirections() const { return int(directions.size()); }
    const Vector* getDirections() const { return directions.data(); }
    int getNumCoeffs() const { return numCoeffs; }
    int getNumChannels() const { return numChannels; }
    // 3 floats (red, green, blue) per coefficient.
    const float* getLighting() const { return lighting.data(); }
    const std::vector<ShNodeRecord>& getNodes() const { return nodes; }
    const std::vector<ShDirectionalLight>& getLights() const { return lights; }
    int getNumSlices() const { return numSlices; }
    const char* getFileName() const { return fileName.ptr() ? fileName.ptr() : ""; }

    // The scene callbacks (ShSceneCallbacks.cpp): each is handed every plug-in of the scene.
    void collectNode(Plugin* plugin);
    void collectDirectionalLight(Plugin* plugin);
    void switchOffDirectionalLight(Plugin* plugin);

private:
    void releaseRender();
    bool readFile();
    int64_t environmentDirections() const;
    bool directionsFit();
    void enumerate(EnumScenePluginCallback&& callback);
    void matchNodes();
    void applyWindow();
    void projectLighting();
    void projectEnvironment();
    void projectLights();
    void report(const char* format, const char* argument);
    void refuse(const char* format, const char* argument);

    QuilRenderer* renderer = nullptr;
    QuilSequenceData* sequence = nullptr;
    ScenePluginEnumerator* plugins = nullptr;
    ProgressCallback* progress = nullptr;
    QuilFrameData* frame = nullptr;

    std::unique_ptr<ShSceneFile> file;
    CharString fileName;  // settings.fileName as the asset-path check resolved it
    int order = -1;
    int numCoeffs = 0;
    int numChannels = 0;
    std::vector<Vector> directions;
    ShBasisTable basis;
    ShCapProjector caps;
    std::vector<ShNodeRecord> nodes;
    std::vector<ShDirectionalLight> lights;
    std::vector<float> lighting;
    std::vector<float> scratch;  // holds the slices, with room to start them on a page boundary
    float* slices = nullptr;     // numSlices slices of numCoeffs * numChannels floats, sliceStride apart
    int numSlices = 0;
    size_t sliceStride = 0;
    // The node meshes the records' faces belong to, released with the render.
    std::vector<std::pair<MeshInfoInterface*, MeshInfo*>> meshes;
    // The "enabled" parameters switched off, with the values they go back to.
    std::vector<std::pair<QuilPluginParameter*, int>> switchedOff;
};

}  // namespace QUtils
