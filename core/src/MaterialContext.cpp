// The material services of the shading context in the stand-in core: volumes, environment,
// background, direct light and GI through the context, fragments merged by the writer.
#include "qutils/EnvironmentRecords.h"
#include "qutils/Fragment.h"
#include "qutils/LightManager.h"
#include "qutils/MaterialServices.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/RenderChannels.h"
#include "qutils/Samplers.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

// A lookup by direction: no surface point, the ray direction where the point would be.
Color colorByDirection(QuilContext& sc, TextureInterface& texture) {
    // The caller's context is borrowed for the lookup, so both fields are saved here and put back
    // before returning; otherwise later shading would take the direction for a surface point.
    const int keptKind = sc.hitKind;
    const Vector keptPoint = sc.shadePointF;
    sc.hitKind = 0;
    sc.shadePointF = sc.rayDir;
    const Color c = texture.getTexColor(sc).color;
    sc.hitKind = keptKind;
    sc.shadePointF = keptPoint;
    return c;
}

}  // namespace

// The default volume adds no colour and lets everything through, so a volume that does not
// override this leaves the ray's light unchanged.
int QuilVolume::sampleSegment(QuilContext& sc) {
    const Color white(1.0f, 1.0f, 1.0f);
    sc.mtlResult.color = sc.mtlResult.alpha = Color();
    sc.mtlResult.transparency = sc.mtlResult.alphaTransparency = white;
    return 1;
}

QuilVolume* VolumetricInterface::volumeOf(PluginBase* plugin) {
    auto* volumetric = static_cast<VolumetricInterface*>(PluginBase::getInterface(plugin, ID));
    return volumetric ? static_cast<QuilVolume*>(volumetric) : nullptr;
}

QuilGIEngine* QuilGIEngine::find(QuilSequenceData* sequence) {
    return sequence ? static_cast<QuilGIEngine*>(sequence->getInterface(ID)) : nullptr;
}

void ChannelWriter::mergeFragments(QuilContext& parent, const FragmentList& child, const Color& weight, int flags) {
    if (parent.fragments) parent.fragments->merge(child, weight, flags);
}

void QuilContext::setEnvironmentOverride(TextureInterface* env, int priority, int flag) {
    // An equal priority replaces the current override: one set at 5 gives way to a later 5 or 6,
    // but not to 4. The first override is accepted at any priority.
    if (!env || (environmentOverride && priority < environmentPriority)) return;
    environmentOverride = env;
    environmentPriority = priority;
    environmentOverrideFlag = flag;
}

void QuilContext::evalEnvironment() {
    // Clears whatever an earlier shade left behind. Alpha is then white whether or not there is an
    // environment to look up.
    mtlResult = MaterialResult();
    mtlResult.alpha = Color(1.0f, 1.0f, 1.0f);
    TextureInterface* env = environmentOverride ? environmentOverride : environment;
    if (env) mtlResult.color = colorByDirection(*this, *env);
}

void QuilContext::traceBackground() {
    QuilContext* behind = newSpawnContext(0, Color(1.0f, 1.0f, 1.0f), rayFlags, spawnVector);
    // Continues in the same direction from the shading point, passing the current hit's ID as the
    // tag to skip, so that the surface being shaded is not what the new ray reports.
    behind->traceRay(shadePoint, rayDir, 0.0, 1e18, hitInfo.hitID);
    // The result has to be copied before the spawned context is released.
    mtlResult = behind->mtlResult;
    releaseContext(behind);
}

Color QuilContext::evalLight(BSDFSampler& bsdf) {
    BRDFSampler* brdf = bsdf.getBRDF(backSide ? 1 : 0);
    QuilGlobalLightManager* lights = getLightManager(*this);
    return brdf && lights ? lights->eval(*this, *brdf) : Color();
}

Color QuilContext::computeIrradiance(int numSamples, int key, void* cache) {
    QuilGIEngine* engine = renderer ? QuilGIEngine::find(renderer->getSequenceData()) : nullptr;
    return engine ? engine->getIrradiance(*this, numSamples, key, cache) : Color();
}

// The three normals and the flag change together, so a second call restores the original state.
void QuilContext::flipNormal() {
    bumpedNormal = -bumpedNormal;
    geomNormal = -geomNormal;
    smoothNormal = -smoothNormal;
    normalFlipped = !normalFlipped;
}

QuilVolume* QuilContext::currentVolume(int skip) const {
    // Counts back from the newest volume: with three entered, skip 0 reads index 2 and skip 2
    // reads index 0, while skip 3 gives null. numVolumes may exceed maxVolumes, in which case
    // indexes past the array also give null.
    const int index = numVolumes - 1 - skip;
    if (skip < 0 || index < 0 || index >= maxVolumes) return nullptr;
    return volumes[index];
}

void QuilContext::shadeHit() {
    // Without a hit or a script the previous material result stays in place.
    if (!rayHit || !traceScript) return;
    const TraceAnswer answer = traceScript->trace(*this);
    mtlResult.color = answer.color;
    mtlResult.alpha = answer.alpha;
    mtlResult.transparency = answer.transparency;
    mtlResult.alphaTransparency = answer.alphaTransparency;
    // The bit is written in both cases, so a continue request from an earlier shade cannot linger.
    rayFlags = answer.continueRay ? rayFlags | RAY_CONTINUE : rayFlags & ~RAY_CONTINUE;
}

Color BackgroundMap::evaluate(QuilContext& sc) {
    // The order of the tests settles rays with several flags: a GI ray that is also a reflection
    // uses the gi group. A ray with none of the three uses the background.
    const Group& group = (sc.rayFlags & QuilContext::RAY_GI)        ? gi
                         : (sc.rayFlags & QuilContext::RAY_REFLECT) ? reflection
                         : (sc.rayFlags & QuilContext::RAY_REFRACT) ? refraction
                                                                    : background;
    // The multiplier scales the texture only; the plain colour is returned as it is.
    return group.texture ? colorByDirection(sc, *group.texture) * group.multiplier : group.color;
}

QuilContext* QuilContext::newSameContext() {
    // The copy is a spawned context, so the caller has to hand it back through releaseContext, as
    // traceBackground does.
    QuilContext* same = newSpawnContext(0, Color(1.0f, 1.0f, 1.0f), rayFlags, spawnVector);
    same->setRay(rayOrigin, rayDir, raySpan, rayStart, rayEnd);
    same->raySerial = raySerial;  // the same ray
    return same;
}

Color QuilContext::traceUnitDir(const Vector& dir, double start, double end) {
    // dir must already have unit length, because it serves unchanged as both the direction and the
    // span. traceRay normalises the direction itself and keeps the original vector as the span.
    setRay(rayOrigin, dir, dir, start, end);
    return traceCurrentRay();
}

Color QuilContext::traceRay(const TracePoint& origin, const Vector& dir, double start, double end, uint32_t skip) {
    setRay(origin, normalize(dir), dir, start, end);
    skipTag = skip;
    return traceCurrentRay();
}

// The scripted part of traceCurrentRay: the answer goes into the traced context and the
// recorder sees the spawn.
Color answerTrace(QuilContext& ray) {
    // Recording comes before the script check, so rays that meet nothing for lack of a script are
    // recorded too.
    if (ray.recorder) {
        SpawnRecord spawn;
        spawn.kind = ray.spawnKind;
        spawn.weight = ray.spawnWeight;
        spawn.flags = ray.rayFlags;
        spawn.direction = ray.rayDir;
        spawn.skipTag = ray.skipTag;
        spawn.start = ray.rayStart;
        spawn.end = ray.rayEnd;
        ray.recorder->traced(spawn);
    }
    if (!ray.traceScript) {
        ray.hitInfo.hitID = 0;  // without a script a ray meets nothing
        return Color();
    }
    const TraceAnswer answer = ray.traceScript->trace(ray);
    ray.mtlResult.color = answer.color;
    ray.mtlResult.alpha = answer.alpha;
    ray.mtlResult.transparency = answer.transparency;
    ray.mtlResult.alphaTransparency = answer.alphaTransparency;
    // Fragments already attached to the ray take precedence over those in the answer.
    if (answer.fragments && !ray.fragments) ray.fragments = answer.fragments;
    ray.hitKind = answer.hitKind;
    ray.hitDistance = answer.distance;
    ray.hitInfo.hitID = answer.hitID;
    // An ID of 0 is a miss and leaves the shading point, side and normals as they were.
    if (answer.hitID != 0) {
        // The hit lies at origin plus direction times distance: from x = 1 along x = 1 at distance
        // 2.5, it is at x = 3.5. shadePointF is then derived from it so that the two agree.
        ray.shadePoint = ray.rayOrigin + TracePoint(ray.rayDir.x * answer.distance, ray.rayDir.y * answer.distance,
                                                    ray.rayDir.z * answer.distance);
        ray.shadePointF = ray.shadePoint.toVector();
        ray.backSide = answer.backSide;
        // A default normal in the answer means none was given, so the ray keeps its own.
        if (answer.normal != Vector()) ray.bumpedNormal = ray.geomNormal = ray.smoothNormal = answer.normal;
    }
    return answer.color;
}

}  // namespace QUtils
