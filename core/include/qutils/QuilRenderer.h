// The renderer as plug-ins see it: per-sequence data (threads, log, thread manager, records
// found by interface ID) and per-frame data (times, camera, origin offset).
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/CameraMotion.h"
#include "qutils/PathSampling.h"
#include "qutils/Types.h"

namespace QUtils {

class ProgressCallback;
class ThreadManager;
class InstanceRegistrar;
class QuilContext;
class SceneCollector;
class RegsGen;
class ImageFilter;
class QuilCamera;
class QuilGlobalLightManager;
struct IntersectionData;
class QuilIntersectionShader;
class ImageBuffer;
class RenderStartHook;
class ColorProcessor;

// The render's default displacement settings (interface 2006110701 in the stand-in): the
// sequence data's own block, published once SettingsDefaultDisplacement wrote it (tests may
// publish one of their own). Fields in this order.
class DefaultDisplacementSettings : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 2006110701;
    InterfaceID getInterfaceID() const override { return interfaceID; }
    PluginBase* getPlugin() override { return nullptr; }

    int overrideOn = 0;
    float edgeLength = 4.0f;
    int viewDependent = 1;
    int maxSubdivs = 256;
    int tightBounds = 0;
    float amount = 1.0f;
    int relative = 0;
};

// Records published for the sequence (units, environment geometry ...) are found with
// getInterface(record ID); a record may be absent. The stand-in lists records that tests add
// with addInterface.
class QUIL_API QuilSequenceData : public PluginBase {
public:
    int threadCount = 1;                       // render threads; pools hold one slot each
    ProgressCallback* progress = nullptr;      // may be null
    ThreadManager* threadManager = nullptr;    // may be null
    // The core object that light geometry registers its render instances with (may be null).
    InstanceRegistrar* instanceRegistrar = nullptr;
    int motionBlurOn = 0;
    int blurSamples = 1;                       // the core's own motion-sample count
    // Where geometry objects copy their world triangles (may be null).
    SceneCollector* collector = nullptr;
    // The tree-build setting that on-demand primitives hand to their trees' builds: the thread
    // manager those builds share their work with (null: a build runs on the generating thread).
    ThreadManager* treeBuildThreads = nullptr;
    // The camera's movement over the blur interval and the scene (its bounding box); the
    // stand-in renderer points scene at its own.
    CameraMotion cameraMotion;
    QuilScene* scene = nullptr;
    // The region generator the core hands regions out with (SettingsRegionsGenerator; null:
    // none). The settings plug-in owns it and clears this at render end.
    RegsGen* regionGenerator = nullptr;

    // Blocks the settings plug-ins write at sequence set-up, each in the order its plug-in
    // lists them. Fields marked "the core's" are not written by the plug-ins.
    double animStart = 0.0;  // animation range (SettingsOutput)
    double animEnd = 0.0;
    struct ExrOutput {  // SettingsEXR
        int halfFloat = 1;                        // 1: 16-bit half floats
        int compression = 0;
        const char* extraAttributes = nullptr;    // null for none; valid until the next set-up
    } exr;
    struct ImageSampler {  // SettingsImageSampler
        int type = 0;  // 0 fixed rate, 1 adaptive DMC, 2 adaptive subdivision
        int fixedSubdivs = 1;
        int dmcMinSubdivs = 1;
        int dmcMaxSubdivs = 4;
        float dmcThreshold = 0.01f;
        int subdivMinRate = -1;
        int subdivMaxRate = 2;
        float subdivThreshold = 0.15f;
        int subdivJitter = 1;
        int showSamples = 0;
        int subdivEdges = 0;
        int coreSamplerState = 0;  // the core's
        int subdivNormals = 0;
        float subdivNormalsThreshold = 0.1f;
    } imageSampler;
    struct DMCSampler {  // SettingsDMCSampler
        int timeDependent = 0;
        int coreSamplerSeed = 0;  // the core's
        float adaptiveAmount = 0.85f;
        float adaptiveThreshold = 0.005f;
        int adaptiveMinSamples = 8;
        float subdivsMult = 1.0f;
        int pathSamplerType = 2;  // 0 legacy, 1 Latin super cube, 2 Schlick
    } dmcSampler;
    struct ColorMapping {  // SettingsColorMapping
        int type = 0;
        int affectBackground = 1;
        int clampOutput = 0;
        int subpixelMapping = 0;
        float gamma = 1.0f;
        int adaptationOnly = 0;
        float clampLevel = 1.0f;
        int linearWorkflow = 0;
    } colorMapping;
    struct Options {  // SettingsOptions
        int geomDisplacement = 1;
        int geomDoHidden = 1;
        int lightDoLights = 1;
        int lightDoShadows = 1;
        int lightDoDefaultLights = 1;
        int lightOnlyGI = 0;
        int lightDoHiddenLights = 1;
        int mtlReflectionRefraction = 1;
        int mtlLimitDepth = 0;
        int mtlMaxDepth = 5;
        int mtlDoMaps = 1;
        int mtlFilterMaps = 1;
        int mtlFilterMapsForSecondaryRays = 1;
        int mtlTranspMaxLevels = 50;
        float mtlTranspCutoff = 0.001f;
        int mtlGlossy = 1;
        int dontRenderImage = 0;  // 2 (set by the core) means the core decided; kept
        int mtlOverrideOn = 0;
        float rayBias = 0.0f;
        int coreProbeState = 0;  // the core's
        int lowThreadPriority = 0;
        int geomBackfaceCull = 0;
    } options;
    struct Raycaster {  // SettingsRaycaster
        int maxLevels = 60;
        float minLeafSize = 0.0f;
        float faceLevelCoef = 2.0f;
        int dynMemLimit = 500;  // megabytes
        int optLevel = 0;
    } raycaster;
    // The image filter (a filter plug-in's kernel, owned by it; null: none) and whether the core
    // filters the image with it (the core's switch; the filter plug-ins leave it as it is).
    ImageFilter* imageFilter = nullptr;
    int imageFilterOn = 0;

    // Global illumination (SettingsGI; the brute-force pair is SettingsDMCGI's).
    struct GI {
        int on = 0;
        int refractCaustics = 1;
        int reflectCaustics = 0;
        float saturation = 1.0f;
        float contrast = 1.0f;
        float contrastBase = 0.5f;
        int primaryEngine = 0;  // 0 irradiance map, 1 photon map, 2 brute force, 3 light cache
        float primaryMultiplier = 1.0f;
        int secondaryEngine = 2;  // 0 none, else as the primary engine
        float secondaryMultiplier = 1.0f;
        int bruteForceSubdivs = 8;
        int bruteForceDepth = 3;
        int coreGIState = 0;  // the core's
        int aoOn = 0;
        float aoRadius = 10.0f;
        int aoSubdivs = 8;
        float aoAmount = 0.8f;
        int rayDistanceOn = 0;
        float rayDistance = 100000.0f;
    } gi;
    // Texts of file names stay valid until the plug-in's next sequence set-up (null: none).
    struct IrradianceMap {  // SettingsIrradianceMap
        int minRate = -3, maxRate = 0, subdivs = 50, interpSamples = 20, calcInterpSamples = 15;
        float colorThreshold = 0.3f, normalThreshold = 0.1f, distanceThreshold = 0.1f;
        int showSamples = 0, interpolationMode = 1, mode = 0, dontDelete = 1, randomizeSamples = 1;
        int showCalcPhase = 1, showDirectLight = 0, multipass = 1, autoSave = 0;
        const char* autoSaveFile = nullptr;
        int lookupMode = 3, checkSampleVisibility = 0;
        int cleared = 0;  // 0 after every set-up
        const char* file = nullptr;
        int detailEnhancement = 0;
        float detailRadius = 60.0f, detailSubdivsMult = 60.0f;
        int detailScale = 0;
        int coreMapState = 0;  // the core's
        int interpFrames = 2;
        int multipleViews = 0;
    } irradianceMap;
    struct PhotonMap {  // SettingsPhotonMap
        int bounces = 10;
        float searchDistance = 1e18f;
        int maxPhotons = 30, prefilter = 0, prefilterSamples = 10, mode = 0;
        float multiplier = 1.0f;
        int autoSearchDistance = 1, convexHullEstimate = 0, dontDelete = 1, autoSave = 0;
        const char* autoSaveFile = nullptr;
        float retraceCorners = 0.0f;
        int retraceBounces = 10, storeDirectLight = 1;
        float maxDensity = 0.0f;
        const char* file = nullptr;
        int showCalcPhase = 0;
    } photonMap;
    struct LightCache {  // SettingsLightCache
        int subdivs = 500;
        float sampleSize = 0.02f;
        int filterType = 1;
        float filterSize = 0.06f;
        int depth = 100, showCalcPhase = 1, storeDirectLight = 1, worldScale = 0, mode = 0;
        const char* file = nullptr;
        int dontDelete = 1, autoSave = 1;
        const char* autoSaveFile = nullptr;
        int filterSamples = 5, prefilter = 0, prefilterSamples = 10, useForGlossyRays = 0, numPasses = 4;
        int adaptiveSampling = 0;
        int coreCacheState[2] = {0, 0};  // the core's
        int multipleViews = 0;
    } lightCache;
    struct Caustics {  // SettingsCaustics
        int on = 0;
        float searchDistance = 1e18f;
        int maxPhotons = 30;
        float multiplier = 1.0f, maxDensity = 0.0f;
        int mode = 0, dontDelete = 1, autoSave = 0;
        const char* autoSaveFile = nullptr;
        const char* file = nullptr;
        int showCalcPhase = 0;
    } caustics;

    // Camera model (SettingsCamera): 0 default, 1 spherical, 2 cylindrical point, 3 cylindrical
    // ortho, 4 box, 5 fish-eye, 6 warped spherical, 7 orthogonal, 8 pinhole.
    int cameraType = 0;
    struct DepthOfField {  // SettingsCameraDof
        int on = 0, subdivs = 8;
        float centerBias = 0.0f;
        int bladesOn = 0, bladeCount = 5;
        float anisotropy = 0.0f;
    } dof;
    struct MotionBlur {  // SettingsMotionBlur; the core derives motionBlurOn and blurSamples
        int on = 0, geomSamples = 2;
        int coreBlurState = 0;  // the core's
        int subdivs = 6, subdivsCopy = 6;
        int coreSampleState = 0;  // the core's
        int lowSamples = 1;
        float duration = 1.0f, intervalCenter = 0.5f;
        int coreIntervalState = 0;  // the core's
        float bias = 0.0f;
    } motionBlur;
    // The scene's default displacement (SettingsDefaultDisplacement): published under its
    // record ID once the plug-in wrote it, so displaced meshes find none without the plug-in.
    DefaultDisplacementSettings defaultDisplacement;
    void publishDefaultDisplacement();

    struct Regions {  // SettingsRegionsGenerator
        int xc = 48, yc = 48;
        int xymeans = 0;  // 0 cell size in pixels, 1 number of regions
        int seqtype = 4;
        int reverse = 0;
    } regions;
    int unfilteredFragmentMethod = 0;  // SettingsRenderChannels: 0 best coverage, 1 closest
    // The camera the core asks for rays (a camera settings plug-in places it at sequence set-up;
    // null: the core's own camera).
    QuilCamera* cameraSampler = nullptr;
    // The renderer replacement a settings plug-in installed (LightManager.h) and its kind
    // (RendererKinds; -1: none), and the core's own light manager, which an installed manager
    // may forward its lighting queries to (null: none; tests install scripted lights here).
    // Both managers are borrowed.
    int rendererKind = -1;
    QuilGlobalLightManager* globalLightManager = nullptr;
    QuilGlobalLightManager* defaultLightManager = nullptr;
    // The shader the core runs for every ray hit in place of the hit's own shading (null: the
    // hit's own); render channels chain themselves in front of it (qutils/RenderChannels.h).
    QuilIntersectionShader* intersectionShader = nullptr;
    // What a renderer replacement that writes the image itself uses (ImageOutput.h; null:
    // none): the output image, the hook it calls before its workers start and the colour
    // processing of displayed pixels. All three are the core's.
    ImageBuffer* outputImage = nullptr;
    RenderStartHook* renderStartHook = nullptr;
    ColorProcessor* colorProcessor = nullptr;
    // Four values of the core's that such a renderer writes before its workers start (the GI
    // engine writes 100, 0, 1, 1); what they mean to the core is the core's matter.
    int replacementImageState[4] = {0, 0, 0, 0};
    // What such a renderer traces its own paths with (qutils/PathSampling.h): the per-thread path
    // records (null: none; the core's) and the camera-ray object.
    PathSamplingSource* pathSampling = nullptr;
    CameraRayObject cameraRays;
};

// Copying frame data copies its values; each copy keeps its own record list (PluginBase).
class QUIL_API QuilFrameData : public PluginBase {
public:
    double frameTime = 0.0;
    // The frame's integer frame value: the stand-in host's frameBegin sets it to the frame
    // time rounded down.
    int frameNumber = 0;
    double blurStart = 0.0;  // motion-blur interval of the frame
    double blurEnd = 0.0;
    // The origin offset of the frame: world positions are stored relative to it, so object
    // transforms have it subtracted from their offsets when parameters are cached. It is the
    // world offset of the frame: world position = rendering-space position + originOffset.
    TracePoint originOffset;
    TracePoint cameraPos;
    float fov = 0.785398f;  // horizontal field of view, radians
    int imgWidth = 640;
    // The frame's camera (rendering space) and the image height in pixels.
    TraceTransform worldToCamera{1};
    TraceTransform cameraToWorld{1};
    int imageHeight = 480;
    // Exposure of the frame's camera as a colour multiplier (white: none); lights that
    // compensate for it read it through the context's frameData.
    Color cameraExposure{1.0f, 1.0f, 1.0f};
    // Non-zero when the camera moves over the blur interval: its position and directions at a
    // time then come from the sequence's cameraMotion (0: a still camera).
    int cameraMoving = 0;

    // Output sizes (SettingsOutput), in frame order; the image width and height that stand
    // between the bitmap height and the bitmap region are imgWidth and imageHeight above.
    // A bitmap width or height of 0 means the core has not sized the bitmap yet.
    float rgnLeft = 0.0f, rgnWidth = 640.0f, rgnTop = 0.0f, rgnHeight = 480.0f;
    int bmpWidth = 0, bmpHeight = 0;
    int bmpRegionLeft = 0, bmpRegionWidth = 640, bmpRegionTop = 0, bmpRegionHeight = 480;
    float pixelAspect = 1.0f;
    // Colour mapping's multipliers (SettingsColorMapping).
    float darkMult = 1.0f, brightMult = 1.0f;
    // Camera values the core keeps beside fov, in its order: two values after the field of
    // view, the focal distance, the clipping switch and range, then one further value. The
    // camera's axes are the columns of cameraToWorld and its position that transform's offset.
    float cameraValuesAfterFov[2] = {0.0f, 0.0f};
    float focalDistance = 200.0f;
    float aperture = 5.0f, bladeRotation = 0.0f;  // SettingsCameraDof
    int clippingOn = 0;
    float clipNear = 0.0f, clipFar = 1e30f;
    float cameraValueAfterClipping = 0.0f;
    // Camera shape (SettingsCamera): the cylindrical cameras' height and the fish-eye's values.
    float cylinderHeight = 400.0f;
    int fishEyeAutoFit = 1;
    float fishEyeDist = 2.0f, fishEyeCurve = 1.0f;
    // The projection cameras' image plane: its scale multiplies the pixel size of a pinhole and
    // the view size of an orthographic camera (1: the plane at distance 1 spans the field of
    // view). With orthoBackOff set an orthographic camera starts its rays behind the whole
    // scene. Which renderer values these stand for is the core's choice; the stand-in keeps
    // what tests set.
    float imagePlaneScale = 1.0f;
    int orthoBackOff = 0;
    // Non-zero when the frame's camera is orthographic (the projection UVW generator picks its
    // camera sampler by it); the stand-in keeps what tests set.
    int orthographic = 0;
    // The camera's depth range for depth channels: the depths that map to black and to white.
    float depthRangeStart = 0.0f, depthRangeEnd = 1000.0f;
    // Environment colours (SettingsEnvironment), in frame order.
    struct EnvironmentColors {
        Color background;
        Color globalLightLevel{1.0f, 1.0f, 1.0f};
        Color gi, reflection, refraction;
    } environment;
    // The part of the image the frame renders, in pixels: its origin and size.
    struct Region {
        int x0 = 0, y0 = 0;
        int width = 640, height = 480;
    } region;
    // The core's mapping from pixel coordinates to screen positions, per axis:
    // screen = offset + scale * pixel / divisor (single precision).
    struct ImageToScreen {
        float offsetX = 0.0f, scaleX = 1.0f;
        int divisorX = 1;
        float offsetY = 0.0f, scaleY = 1.0f;
        int divisorY = 1;
    } imageToScreen;
};

class QUIL_API QuilRenderer : public PluginBase {
public:
    virtual QuilSequenceData* getSequenceData() = 0;
    virtual QuilFrameData* getFrameData() = 0;
    int getNumRenderThreads() { return getSequenceData()->threadCount; }
    // The shading context of a render thread (index 0 .. getNumRenderThreads() - 1), which
    // geometry uses to shade points of its own surface on that thread; null outside that
    // range or when the renderer keeps none.
    virtual QuilContext* getShadeContext(int threadIndex) { return nullptr; }
    // A shading context of the caller's own for a render thread (geometry that evaluates
    // textures at points of its own, such as fur roots), kept until releaseShadeContext; null
    // outside the render threads or when the renderer makes none.
    virtual QuilContext* newShadeContext(int threadIndex) { return nullptr; }
    virtual void releaseShadeContext(QuilContext* context) {}
    // Index of the render thread making the call, or -1 when the caller is no render thread
    // (or the renderer does not say).
    virtual int getCallingThreadIndex() { return -1; }
    // Traces the context's ray (its origin, span and interval as QuilContext::setRay left them,
    // at its motion time) against the scene and fills record with the closest hit; non-zero on
    // a hit. The caller clears the record's leading fields first. A renderer without a scene
    // answers 0.
    virtual int intersect(QuilContext& rc, IntersectionData& record) { return 0; }
    // The environment seen along the context's ray direction (rayDir) goes into the context's
    // mtlResult.color. A renderer without an environment writes nothing.
    virtual void evalEnvironment(QuilContext& rc) {}
    // Replaces the camera the core asks for rays: a camera that owner placed gives way to
    // sampler (null: the core's own camera). The stand-in makes sampler the sequence data's
    // cameraSampler when that holds owner or nothing; flag is kept for the core's use.
    // (Inline, so that the class keeps no key function and renderers outside the core library
    // need not link it.)
    virtual void setCameraRaySampler(QuilCamera* sampler, int flag, QuilCamera* owner) {
        QuilSequenceData* sequence = getSequenceData();
        if (sequence && (!sequence->cameraSampler || sequence->cameraSampler == owner)) sequence->cameraSampler = sampler;
    }
};

// Number of motion samples for a requested count (0: the core's choice). Motion blur off gives 1;
// otherwise the request, or for 0 the sequence's own count; never less than 1. A null sequence
// counts as motion blur off.
QUIL_API int determineMotionBlurSamples(QuilSequenceData* sequence, int requested);

// The units record of the render settings (interface 2007041201), published in the sequence data.
class UnitsInfo : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 2007041201;
    UnitsInfo(double metersScale = 1.0, double photometricScale = 1.0)
        : metersScale(metersScale), photometricScale(photometricScale) {}
    InterfaceID getInterfaceID() const override { return interfaceID; }
    PluginBase* getPlugin() override { return nullptr; }
    const char* getInterfaceName() const override { return "EXT_SDATA_UNITSINFO"; }

    double metersScale;       // "meters_scale"
    double photometricScale;  // "photometric_scale"
    Vector upDir{0.0f, 0.0f, 1.0f};  // "scene_upDir"
    float secondsScale = 1.0f;       // "seconds_scale"
};

inline DefaultDisplacementSettings* getDefaultDisplacementSettings(QuilSequenceData* sequence) {
    return static_cast<DefaultDisplacementSettings*>(
        PluginBase::getInterface(sequence, DefaultDisplacementSettings::interfaceID));
}

// The units record of a sequence, or null when none is published.
inline UnitsInfo* getUnitsInfo(QuilSequenceData* sequence) {
    return static_cast<UnitsInfo*>(PluginBase::getInterface(sequence, UnitsInfo::interfaceID));
}

}  // namespace QUtils
