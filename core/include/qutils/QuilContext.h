// The shading context: everything the core knows about the point being shaded, handed by
// reference to every per-sample call of a plug-in (textures, UVW generators, materials, lights).
//
// In the stand-in core it is a plain structure: tests fill in the fields a call reads. The
// fields are grouped by what they describe; a subsystem that needs more adds its own group.
// Every field has a defined value after construction (zeros), so a test only
// sets what matters to it.
//
// Texture libraries know several members by other names: threadData is threadIndex (the thread
// index is all they read of it), core is renderer (with its sequence data) and frameData,
// normal is smoothNormal, gnormal is geomNormal, baryCoords is bary, triOrigin, triEdge1 and
// triEdge2 are hitTriangleOrigin, hitTriangleEdge1 and hitTriangleEdge2 (for other primitives
// the per-hit value is hitInfo.hitParam), backFacing is backSide, shadeResult is mtlResult (its
// extra colour is mtlResult.transparency, its transparency alphaTransparency; its fragments
// are the fragment list below), and the frame data's imageWidth and worldOffset are imgWidth
// and originOffset.
#pragma once

#include <cstdint>

#include "qutils/Api.h"
#include "qutils/IntersectionData.h"
#include "qutils/Types.h"

class PluginBase;

namespace QUtils {

class LightingSettings;
class QuilFrameData;
struct IntersectionData;
class ChannelWriter;
class ShadowOccluder;
class QuilRenderer;
class QuilVolume;
class Fragment;
class FragmentList;
class MaterialRecorder;
class BSDFSampler;
class TextureInterface;
class TraceScript;
class PathVertex;
struct IrradSample;

class QuilContext {
public:
    // --- Render thread and per-shading-point caches ---------------------------------------
    // Index of the calling render thread: selects the thread's own pools and cache tables.
    int threadIndex = 0;
    // Cache slot of this shading point (the ray depth; 0 for camera rays) and the stamp that
    // identifies the point: a cache entry is valid while its stamp equals shadeStamp. The core
    // never hands out a stamp of 0, which marks an empty entry.
    int shadeIndex = 0;
    uint32_t shadeStamp = 1;

    // --- Ray flags -------------------------------------------------------------------------
    enum RayFlags : int {
        RAY_CAMERA = 0x1,
        RAY_MATTE_PASS = 0x8,
        RAY_NO_CACHE = 0x400000,   // bypass the per-thread result caches
        RAY_RAW_COLOR = 0x8000000  // textures return their raw colour (only invert applies)
    };
    int rayFlags = 0;

    // --- Hit ----------------------------------------------------------------------------------
    // Mapping mode of the hit: when neither of the two low bits is set the lookup is made by
    // direction and carries no surface point.
    int hitKind = 0;
    // World hit point in rendering space, double precision.
    TracePoint shadePoint;
    // Single-precision shading point; for a lookup by direction the core puts the direction
    // here.
    Vector shadePointF;
    // Point at which UVW transforms are taken (double precision).
    TracePoint uvwRefPoint;
    // Position differentials of the shading point's footprint.
    Vector dPdx, dPdy;
    // The hit's shade instance (asked for object-space transforms) and shade data; null when
    // the point lies on no object.
    PluginBase* shadeInstance = nullptr;
    PluginBase* shadeData = nullptr;

    // --- Hit on a triangle mesh --------------------------------------------------------------
    // Index of the hit face within its mesh and the weights of the face's corners 0, 1, 2.
    int faceIndex = 0;
    Vector bary;
    // The hit triangle, world space: corner 0 and the edges from it to corners 1 and 2, so the
    // hit point is hitTriangleOrigin + hitTriangleEdge1 * bary[1] + hitTriangleEdge2 * bary[2].
    TracePoint hitTriangleOrigin;
    Vector hitTriangleEdge1, hitTriangleEdge2;

    // --- Hit surface as geometry shade data and shade instances read it -----------------------
    // (shadePoint, bumpedNormal as the shading normal, geomNormal, faceIndex, bary and
    // motionTime above are read too.)
    // The frame whose motion-blur interval velocities are scaled to (null: no interval).
    QuilFrameData* frameData = nullptr;
    // Interpolated (smooth) surface normal of the hit, world space.
    Vector smoothNormal;
    // Non-zero when the hit is on the back side of the surface.
    int backSide = 0;
    // The two world-space surface derivative vectors at the hit.
    Vector surfaceDeriv1, surfaceDeriv2;

    // --- Renderer -----------------------------------------------------------------------------
    // The renderer that shades this point (its sequence data, plug-in factory ...); null for a
    // context made outside a render.
    QuilRenderer* renderer = nullptr;

    // --- Time ---------------------------------------------------------------------------------
    // Time of the ray within the frame's motion-blur interval, normalised to [0, 1).
    double motionTime = 0.0;

    // --- Image sample --------------------------------------------------------------------------
    // Image position of the sample in pixels, y from the top.
    double imageX = 0.0, imageY = 0.0;
    // Non-zero when a camera mapping this point to the image takes its lens sample from the
    // context's sampler (two getDMCValue draws); 0: the lens centre.
    int lensSampling = 0;

    // --- Texture filtering --------------------------------------------------------------------
    // Non-zero when textures should filter over the footprint.
    int filterTextures = 0;
    int isFilteringRequired() const { return filterTextures; }

    // --- Weight of the current evaluation ------------------------------------------------------
    // What the result of the current evaluation is weighted by. A texture that evaluates a
    // colour input with a multiplier scales it by the multiplier for the duration of that call
    // and restores it after. White after construction.
    Color rayWeight{1.0f, 1.0f, 1.0f};

    // --- Lighting and shadow rays (point lights; implemented in core/src/ShadowRays.cpp) -----
    // Ray flags read by lights: on rays marked 0x10, specular light depends on two render
    // settings (LightingSettings); 0x100 keeps soft-shadow sampling on rays of type 3, and
    // shadow contexts spawned from such rays carry 0x80000.
    enum LightRayFlags : int {
        RAY_SPECULAR_BY_SETTINGS = 0x10,
        RAY_KEEP_SOFT_SHADOWS = 0x100,
        RAY_SPAWNED_SOFT_SHADOWS = 0x80000
    };
    // Rays of this type take no soft-shadow samples unless RAY_KEEP_SOFT_SHADOWS is set.
    static constexpr int RAY_TYPE_NO_SOFT_SHADOWS = 3;
    int rayType = 0;
    // Geometric normal and bumped shading normal of the hit (unit length, world space).
    Vector geomNormal, bumpedNormal;
    // Handed to newSpawnContext for rays spawned at this point.
    Vector spawnVector;
    // Render-wide light values (null: LightingSettings::defaults()), the render-channel writer
    // (null: nothing is written) and, in the stand-in, the scene that shadow rays meet (null:
    // nothing occludes).
    const LightingSettings* lighting = nullptr;
    ChannelWriter* channelWriter = nullptr;
    ShadowOccluder* occluder = nullptr;

    // Spawned contexts: the context they were spawned from and the spawn arguments (kind,
    // weight and the ray flags the spawned context started with).
    QuilContext* parent = nullptr;
    int spawnKind = 0;
    Color spawnWeight;
    int spawnValue = 0;
    // The spawned ray: origin, unit direction, span (origin + t * span, t in [start, end]).
    // For a context that shades a hit, rayOrigin is where the ray that found the hit started
    // (a GI ray's origin, by which lights tell how far the ray travelled).
    TracePoint rayOrigin;
    Vector rayDir, raySpan;
    double rayStart = 0.0, rayEnd = 0.0;
    // Hit identity (IntersectionData::hitID) that the traced ray does not hit, so that a ray
    // leaving a surface does not meet it again at once; noSkip for none. A spawned context
    // starts with its parent's hit identity; its copy of the parent's hit record is hitInfo.
    static constexpr uint32_t noSkip = 0xFFFFFFFFu;
    uint32_t skipTag = noSkip;
    // Opacity accumulated along the last traced ray, per component.
    Color shadowOpacity;
    // Sampling values of the current sample, dimensions 0 and 1 (set by the adaptive sampler).
    float samplingValues[2] = {0.0f, 0.0f};
    // Ray differentials as setReflectDerivs left them.
    Vector derivDir;
    int derivKind = 0;
    float derivSpread = 0.0f;

    // A context for a ray spawned here: a copy of this one with parent and spawn arguments set.
    // One rule for its ray flags: they start as `value`, the third argument (nothing of the
    // parent's flags is kept; a caller that wants some adds them). Its ray starts at this
    // context's shading point (rayOrigin) with no direction or span and [0, 0]; spawnVector is
    // spawnVec; it keeps this context's hit record (rayResult, hitInfo) and its skipTag is the
    // record's hit identity; opacity, sampling values, fragments, result options, result
    // flags and result colours are cleared. Contexts come from a stack of the calling thread: once the
    // stack has grown to the thread's deepest nesting, spawning allocates nothing. Give it back
    // with releaseContext on the same thread.
    QUIL_API QuilContext* newSpawnContext(int kind, const Color& weight, int value, const Vector& spawnVec);
    // Gives a spawned context back to the calling thread's stack. Released on the context
    // itself (rc.releaseContext(&rc)), only its shading point is dropped, as by clear(); the
    // context stays the thread's. Null is ignored.
    QUIL_API void releaseContext(QuilContext* spawned);
    QUIL_API void setRay(const TracePoint& origin, const Vector& dir, const Vector& span, double start,
                         double end);
    // Sets the ray from origin along span for t in [start, end] and traces it: shadowOpacity
    // becomes the occluder's opacity for the ray (black without an occluder).
    QUIL_API void traceUnitRay(const TracePoint& origin, const Vector& span, double start, double end);
    float getSamplingValue(int dim) const { return samplingValues[dim == 1 ? 1 : 0]; }

    // --- Shading a point outside the render (mesh shadePoint; core/src/ContextRayResult.cpp) --
    // Origin of the current eye (camera) ray: points shaded "as seen from the eye" are lit and
    // shaded along the ray from here.
    TracePoint eyePoint;
    // The last ray result and its hit flag (1: the ray hit). The record belongs to the caller
    // and is valid only while that caller shades the point.
    const IntersectionData* rayResult = nullptr;
    int rayHit = 0;
    // Surface flags of the current shading point: bits that geometry shade data set while they
    // shade (4: the point lies on a hair). Kept by clear(); the shade data set them per point.
    int surfaceFlags = 0;
    // The context's own copy of the hit record: setRayResult copies it, clear() empties it.
    HitInfo hitInfo;
    // Forgets the last shading point: the ray, the ray result and the hit fields (those above,
    // the hit distance and tangents below, and secondHitPoint) go back to their start values,
    // and shadeStamp moves on so that no cache answers for the old point. Everything else
    // (thread, flags, time, eye point, render-wide pointers) is kept.
    QUIL_API void clear();
    // Sets the ray (origin, direction, not necessarily unit) with its kind (rayType), its time
    // (motionTime) and its interval [tmin, tmax].
    QUIL_API void setRay(const TracePoint& origin, const Vector& dir, int rayKind, double time, double tmin,
                         double tmax);
    // Takes a hit as the current shading point: keeps the record and copies it into the hit
    // fields (point, face, weights, shade data and instance, unit geometric and shading normals;
    // also the hit distance and the surface tangents below).
    QUIL_API void setRayResult(const IntersectionData& hit, int hitFlag);

    // --- Hit distance, surface tangents and ray differentials (displaced geometry) -----------
    // Distance of the hit along the ray, in units of the ray's direction.
    double hitDistance = 0.0;
    // The two surface tangent vectors of the hit, world space, not normalised. The stand-in
    // takes them from the hit triangle's edges (the record's edge1 and edge2).
    Vector surfaceTangent1, surfaceTangent2;
    // Ray direction differentials: how the ray direction changes across the pixel footprint.
    // (The position differentials are dPdx and dPdy above.)
    Vector dDdx, dDdy;

    // --- Photon emission and scripted sampling (lights; core/src/PhotonRays.cpp) -------------
    // Ray flags of photon paths: 0x10 marks GI rays (the same bit as RAY_SPECULAR_BY_SETTINGS),
    // 0x400 a diffuse photon (else a caustic one), 0x1000 a ray that wants the light's cheaper
    // lookup, 0x4000000 asks the emitter for its origin terms (emission weight, solid-angle
    // factor, origin normal).
    enum PhotonRayFlags : int {
        RAY_GI = 0x10,
        RAY_DIFFUSE_PHOTON = 0x400,
        RAY_LOW_DETAIL = 0x1000,
        RAY_PHOTON_ORIGIN = 0x4000000
    };
    // The context's random numbers: the stand-in draws them in turn from a sequence the test
    // scripts (dmcValues, dmcCount values, wrapping around); without a script, the next
    // dimension of the context's path record (pathRecord); 0.5 without either.
    const float* dmcValues = nullptr;
    int dmcCount = 0;
    int dmcNext = 0;
    QUIL_API float getDMCValue();
    // Photon ray: origin, unit direction, time (motionTime) and [tmin, tmax]; colour is the
    // ray's colour weight (rayColor). The light writes the photon's power and origin terms.
    QUIL_API void setRay(const TracePoint& origin, const Vector& dir, double time, double tmin, double tmax,
                         const Color& color);
    Color rayColor;
    Color photonPower;
    float emissionWeight = 0.0f;
    float emissionSolidAngle = 0.0f;
    Vector originNormal;
    // Traces the spawned context's current ray (rayOrigin, raySpan, [rayStart, rayEnd]):
    // shadowOpacity becomes the occluder's opacity for it (black without an occluder). Returns
    // the colour the ray brings back: black, or the trace script's answer (see traceScript).
    QUIL_API Color traceCurrentRay();

    // --- Material shading result -------------------------------------------------------------
    // What a material's shade leaves for the core at this point, in this order: the shaded
    // colour, its alpha (per component), the transparency and the alpha's transparency.
    struct MaterialResult {
        Color color;
        Color alpha;
        Color transparency;
        Color alphaTransparency;
    };
    MaterialResult mtlResult;

    // --- Materials (core/src/MaterialContext.cpp) --------------------------------------------
    // Ray flags materials test and set: reflection, refraction and shadow rays, glossy
    // secondary rays and every ray a material spawns (0x1 camera and 0x10 GI are above).
    enum MaterialRayFlags : int {
        RAY_REFLECT = 0x2,
        RAY_REFRACT = 0x4,
        RAY_SHADOW = 0x8,
        RAY_CAUSTICS = 0x20,
        RAY_GLOSSY = 0x1000,
        RAY_FROM_MATERIAL = 0x8000
    };
    // Depth of the ray (0 for camera rays), depth of GI bounces, serial number of the ray. As a
    // renderer does, the stand-in gives every camera context (newShadeContext) and every spawned
    // context a serial of its own: increasing per render thread from 1, never 0, which caches
    // keyed by serial keep for their empty entries.
    int rayDepth = 0;
    int giDepth = 0;
    int raySerial = 0;
    // The calling thread's next ray serial.
    QUIL_API static int nextRaySerial();
    // Non-zero once flipNormal turned the normals; non-zero when the ray leaves the surface on
    // its transmission side.
    int normalFlipped = 0;
    int transmissionSide = 0;
    // Negates the shading, geometric and smooth normals and toggles normalFlipped.
    QUIL_API void flipNormal();
    // Wavelength of the ray in micrometres (0: white light; dispersion picks one per path) and
    // the colour of that wavelength that the path carries (white while it has none). Spawned
    // contexts inherit both.
    float wavelength = 0.0f;
    Color spectralColor{1.0f, 1.0f, 1.0f};
    // A second position of the hit, in double precision: where rays that leave through the
    // surface with a wavelength of their own start (the dispersive refraction sample). The
    // stand-in's setRayResult sets it to the hit point; tests may move it.
    TracePoint secondHitPoint;
    // The colour the path is multiplied by (the ray's weight colour is rayWeight, above) and
    // the density of the sampled direction (units where the uniform hemisphere is 1; 1e18:
    // mirror-like). The sky weighs the sun disc it shows against the sun light's own samples by
    // rayProbability.
    Color filterColor{1.0f, 1.0f, 1.0f};
    float rayProbability = 1.0f;
    // Surface properties published by a wrapper material (asked for interface 0xFFFF0003);
    // null when none.
    PluginBase* surfaceProperties = nullptr;
    // The volume attached to the hit surface, and the stack of volumes the ray travels in
    // (innermost last).
    QuilVolume* hitVolume = nullptr;
    static constexpr int maxVolumes = 4;
    QuilVolume* volumes[maxVolumes] = {};
    int numVolumes = 0;
    // The volume the ray travels in, skipping the skip innermost ones; null past the stack.
    QUIL_API QuilVolume* currentVolume(int skip = 0) const;
    // The scene's environment (a colour texture looked up by direction; null: black) and the
    // environment that this context's ray sees instead (null: the scene's), with its priority
    // and the flag it was set with (spawned contexts copy all three).
    TextureInterface* environment = nullptr;
    TextureInterface* environmentOverride = nullptr;
    int environmentPriority = 0;
    int environmentOverrideFlag = 0;
    // Several materials along a ray path may override the environment: env becomes the
    // override when the context has none yet or priority is at least the current one's; a null
    // env leaves the current override as it is. flag is kept for the core (the stand-in reads
    // it nowhere).
    QUIL_API void setEnvironmentOverride(TextureInterface* env, int priority, int flag);
    // The renderer's environment evaluation: the environment the context's ray sees along
    // rayDir (the override, else the scene's), looked up by direction, goes into
    // mtlResult.color (black without one); alpha 1, transparencies black.
    QUIL_API void evalEnvironment();
    // The renderer's background call: what lies behind the current hit along the ray goes into
    // the shading result (mtlResult). The stand-in traces a context spawned with kind 0, white
    // weight and this context's ray flags from the shading point along rayDir, skipping the
    // hit, and copies its four result colours.
    QUIL_API void traceBackground();
    // Direct light at the point through the BSDF's BRDF for the shaded side (backSide): the
    // renderer's light manager's evaluation; black without either.
    QUIL_API Color evalLight(BSDFSampler& bsdf);
    // Irradiance that this (spawned) context sees, from the renderer's GI engine
    // (QuilGIEngine): numSamples samples, the caller's key and cache object. Black without an
    // engine.
    QUIL_API Color computeIrradiance(int numSamples, int key, void* cache);
    // Diffuse lighting at the point: the stand-in answers diffuseLighting, which tests set.
    Color diffuseLighting;
    Color evalDiffuse() const { return diffuseLighting; }
    // Shades the hit this context holds (setRayResult) as the core does for a hit of the
    // environment geometry: the shading result goes into mtlResult and the continuation bit
    // (RAY_CONTINUE) of rayFlags says whether the ray may go on behind it. The stand-in asks the
    // trace script (nothing happens without one or without a hit) and applies no volume.
    static constexpr int RAY_CONTINUE = 0x10000;
    QUIL_API void shadeHit();
    // A spawned context (kind 0, white weight, this context's ray flags) with this context's
    // ray, to trace it again.
    QUIL_API QuilContext* newSameContext();
    // Traces this context itself (a spawned one) from its ray origin along unit dir over
    // [start, end] and returns the colour the ray brings back; the hit kind and distance stay in
    // this context (hitKind, hitDistance), as traceCurrentRay leaves them.
    QUIL_API Color traceUnitDir(const Vector& dir, double start, double end);
    // Traces this context along dir (not necessarily unit; the span) from origin over
    // [start, end], not hitting the surface whose hit identity is skip (skipTag); as
    // traceUnitDir otherwise.
    QUIL_API Color traceRay(const TracePoint& origin, const Vector& dir, double start, double end, uint32_t skip);
    // What traces answer and who records them (tests set both; copied to spawned contexts).
    // With a script, traceCurrentRay, traceUnitDir and traceRay take colour, alpha, hit kind,
    // distance and hit identifier from it; the traced context keeps them in mtlResult (all
    // four colours), hitKind, hitDistance and hitInfo.hitID, and takes the answer's fragment
    // list when it has none (without a script the hit identifier becomes 0: the ray met
    // nothing). The recorder sees each traced spawn (kind,
    // weight, flags, direction, skip tag) and each DMCSampler::integrate.
    TraceScript* traceScript = nullptr;
    MaterialRecorder* recorder = nullptr;
    // Third sampling value of the current sample (dimension 2; 0 and 1 are samplingValues).
    float samplingValue2 = 0.0f;
    // The render-channel fragment of the current sample and the fragment list of the shading
    // result (qutils/Fragment.h); null when the render keeps none. A spawned context starts
    // with neither: the caller gives it some to collect the traced point's channels and merges
    // them into its own (ChannelWriter::mergeFragments).
    Fragment* fragment = nullptr;
    FragmentList* fragments = nullptr;

    // --- Counters and words the materials and lights keep on the context --------------------
    // Result options: bit 0 (RESULT_ALPHA) asks the shading for alpha; the refraction of a
    // material that propagates all channels hands it on to its spawned context. A spawned
    // context starts with none.
    enum ResultOptions : int { RESULT_ALPHA = 0x1 };
    int resultOptions = 0;
    // The core's second ray-state word: non-zero on rays whose alpha the core settles itself,
    // so that a material that passes alpha through (a glass) reports its own instead. Spawned
    // contexts copy it.
    int secondRayState = 0;
    // Result flags the shading leaves for the core: 0x8 (RESULT_MATTE) the point was shaded as
    // a matte surface.
    enum ResultFlags : int { RESULT_MATTE = 0x8 };
    int resultFlags = 0;
    // Lights stored along the path: a light that lets the core continue its own shadow ray
    // beyond it raises this by one for the call.
    int storedLights = 0;

    // --- Area lights (core/src/AreaLightRays.cpp) -------------------------------------------
    // The core's light-evaluation mode: in mode 3 a light integrated for this context without
    // RAY_KEEP_SOFT_SHADOWS takes no samples (the core has the answer by other means).
    int lightEvalMode = 0;
    // Path flags, a second word beside the ray flags: 0x2 the path has been specular so far,
    // 0x10 it has left a diffuse bounce.
    enum PathFlags : int { PATH_SPECULAR = 0x2, PATH_DIFFUSE = 0x10 };
    int pathFlags = 0;
    // The irradiance sample that the core computes at this point while it asks a light's
    // getLightAt (the light adds its gradients to it); null at ordinary shading points.
    IrradSample* irradianceSample = nullptr;
    // As traceUnitRay above, and not hitting the surface whose hit identity is skip (skipTag);
    // the ray is traced as traceCurrentRay traces it, whose colour it returns.
    QUIL_API Color traceUnitRay(const TracePoint& origin, const Vector& span, double start, double end,
                                uint32_t skip);
    // The core's evaluation of this context's ray beyond the surface it hit (a light that
    // lets the ray through): the colours behind go into mtlResult and the colour is returned.
    // The stand-in asks the trace script with this context (black, alpha 1 without one);
    // transparency and alpha transparency are black. The hit fields stay as they are.
    QUIL_API Color evalBeyondLight();

    // --- Participating media (volumes; core/src/ContextRayResult.cpp) -----------------------
    // The segment a volume shades runs from segmentStart to the current hit point (shadePoint).
    TracePoint segmentStart;
    // Depth of scattering events along the path (a volume gives the contexts it spawns one
    // more) and the core's pass value of the current sample (3: a pass that wants one sample).
    int scatterDepth = 0;
    int passValue = 0;
    // Sampling state of the context's sample stream: the sample index and the multiplier of
    // the sample count, and the pattern the stream was last re-seeded with. The stand-in's
    // re-seeding only records the pattern and counts the calls.
    int sampleIndex = 0;
    int sampleCountMult = 1;
    int samplePattern = 0;
    int reseedCount = 0;
    void reseed(int patternID) {
        samplePattern = patternID;
        ++reseedCount;
    }
    // The deterministic sampler's value for this context's current sample in [0, 1): the
    // stand-in answers samplerValue for every dimension (tests set it; spawned contexts copy it).
    float samplerValue = 0.5f;
    float getSamplerValue(int dim) const { return samplerValue; }
    // Six words of per-hit state the core keeps for the current hit, and its state word, whose
    // two low bits give the kind of point being shaded; a volume that moves the hit point
    // saves and restores them.
    int hitWords[6] = {0, 0, 0, 0, 0, 0};
    int hitState = 0;
    // The two updates after the hit point has moved: the first refreshes what the core derives
    // from the point, the second hands out the point's new shade stamp, which the caller stores
    // in shadeStamp so that no cache answers for the old point. The stand-in counts both.
    int pointUpdates = 0;
    int stampUpdates = 0;
    void updatePoint() { ++pointUpdates; }
    QUIL_API uint32_t newShadeStamp();

    // --- Per-ray values of refraction and bump channels (materials) ------------------------
    // The value a refraction ray inherits from the ray that spawned it and the factor beside
    // it; the DarkTree material weighs its bump channel on shadow rays by both. Spawned
    // contexts copy them; a glass sets its child's value.
    float inheritedRayValue = 0.0f;
    float inheritedRayFactor = 1.0f;
    // Offsets the core adds to surfaceTangent1 and surfaceTangent2 where the bump-normal
    // channel reads them (zero in the stand-in unless a test sets them).
    Vector surfaceTangentOffset1, surfaceTangentOffset2;

    // --- Paths traced by a renderer replacement (core/src/PathSampling.cpp) -----------------
    // The record of the path the context belongs to (qutils/PathSampling.h): getDMCValue draws
    // from it; spawned contexts share their parent's. Null: none.
    PathVertex* pathRecord = nullptr;
    // The mode word of the last clear below (the core's; the stand-in only keeps it).
    int clearMode = 0;
    // Readies the context for a new path: clear() above, then rayFlags = flags, clearMode =
    // mode, pathRecord = record; throughput (filterColor) white, rayProbability 1, the photon
    // fields (photonPower, originNormal, emissionWeight, emissionSolidAngle) zero.
    QUIL_API void clear(int flags, int mode, PathVertex* record);
    // The emission of the hit the context holds, toward the ray: the core's convention makes
    // the hit's shade data a Shadeable, whose shade leaves the emitted colour in
    // mtlResult.color. Black without shade data.
    QUIL_API Color evalEmission();
};

}  // namespace QUtils
