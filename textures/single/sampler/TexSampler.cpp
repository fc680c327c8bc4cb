/*
 * Declares the outputs that expose the state of the current shading sample and binds each name to
 * a member object that computes it. There are no inputs to cache, so the constructor registers
 * outputs only, and each output reads the context it is given when sampled. The plug-in's own work
 * during rendering concerns the clip-plane cache shared by the near and far outputs. Render begin
 * switches that cache on, and every frame begin invalidates it, so that the first sample that
 * needs a distance computes both again.
 */
#include "textures/single/sampler/TexSampler.h"

#include "textures/single/common/EmbeddedParamsDesc.h"

using namespace QUtils;

namespace {

// Each name here reappears as a key in the TexSampler constructor; the type of the declaration has
// to fit the output object registered there.
class TexSamplerParams : public QuilParameterListDesc {
public:
    TexSamplerParams() {
        addOutputParamTextureVector("point", "The shading point in world space");
        // Falls back to the world-space point when the shaded instance offers no object space;
        // pointObject and normalObject share this rule.
        addOutputParamTextureVector("pointObject", "The shading point in object space");
        addOutputParamTextureVector("pointCamera", "The shading point in camera space");
        addOutputParamTextureVector("normal", "The smooth normal in world space");
        addOutputParamTextureVector("normalCamera", "The smooth normal in camera space");
        addOutputParamTextureVector("normalObject", "The smooth normal in object space");
        addOutputParamTextureVector("gnormal", "The geometric normal in world space");
        addOutputParamTextureTransform("camToWorld", "The transformation from camera to world space");
        addOutputParamTextureVector("view_dir", "The viewing direction");
        addOutputParamTextureFloat("frame_time", "The current frame (image) time");
        addOutputParamTextureFloat("ray_time", "The ray time within the motion blur interval");
        // The output takes the absolute value, so both sides of a surface give the same ratio.
        addOutputParamTextureFloat("facing_ratio", "The cosine of the angle between the normal and the viewing direction");
        // Reads 0 when the surface does not provide the surface info interface.
        addOutputParamTextureInt("material_id", "The surface material id, if the surface supports it");
        addOutputParamTextureFloat("flipped_normal", "Zero if the face is front facing and one if it is backfacing the camera");
        // The near and far distances come from one pass over the scene box, so asking for either
        // one fills both.
        addOutputParamTextureFloat("cameraNearClipPlane",
                                   "The camera near clipping plane, calculated from the scene bounding box and the "
                                   "camera transform in the frame data.");
        addOutputParamTextureFloat("cameraFarClipPlane",
                                   "The camera far clipping plane, calculated from the scene bounding box and the "
                                   "camera transform in the frame data.");
        addOutputParamTextureVector("uvCoord",
                                    "The uvw coordinates of the point being shaded. These are the coordinates of "
                                    "channel 0.");
        addOutputParamTextureVector("rayDirection",
                                    "The viewing direction in camera space. Used for the samplerInfo node in Maya.");
        // Coordinates are moved to the middle of the pixel: an image x of 10.3 reads as 10.5.
        addOutputParamTextureVector("pixelCenter",
                                    "The current sample image coordinates. Used for the samplerInfo node in Maya.");
        addOutputParamTextureVector("tangentUCamera",
                                    "The U axis of the currently shaded point's UVW space, transformed in camera "
                                    "space. UV channel 0 is used.");
        addOutputParamTextureVector("tangentVCamera",
                                    "The V axis of the currently shaded point's UVW space, transformed in camera "
                                    "space. UV channel 0 is used.");
    }
};

}  // namespace

// The registered addresses are those of members, so the output objects live exactly as long as the
// plug-in.
TexSampler::TexSampler(QuilPluginDesc* desc) : QuilPlugin(desc) {
    QuilParameterList* params = getParameterList();
    params->setOutputParamCache("point", &pointTex);
    params->setOutputParamCache("pointObject", &pointObjectTex);
    params->setOutputParamCache("pointCamera", &pointCameraTex);
    params->setOutputParamCache("normal", &normalTex);
    params->setOutputParamCache("normalCamera", &normalCameraTex);
    params->setOutputParamCache("normalObject", &normalObjectTex);
    params->setOutputParamCache("gnormal", &gnormalTex);
    params->setOutputParamCache("camToWorld", &camToWorldTex);
    params->setOutputParamCache("view_dir", &viewTex);
    params->setOutputParamCache("frame_time", &frameTimeTex);
    params->setOutputParamCache("ray_time", &rayTimeTex);
    params->setOutputParamCache("facing_ratio", &facingRatioTex);
    params->setOutputParamCache("material_id", &materialIDTex);
    params->setOutputParamCache("flipped_normal", &flippedNormalTex);
    params->setOutputParamCache("cameraNearClipPlane", &nearClipTex);
    params->setOutputParamCache("cameraFarClipPlane", &farClipTex);
    params->setOutputParamCache("uvCoord", &uvCoordTex);
    params->setOutputParamCache("rayDirection", &rayDirectionTex);
    params->setOutputParamCache("pixelCenter", &pixelCenterTex);
    // Both tangents are the same class; the axis given in the member initialisers, 0 or 1, tells
    // them apart.
    params->setOutputParamCache("tangentUCamera", &tangentUTex);
    params->setOutputParamCache("tangentVCamera", &tangentVTex);
}

// From here on ClipPlaneTex takes the cached path. The flag is not cleared again in this class, so
// the cache stays attached for later frames.
void TexSampler::renderBegin(QuilRenderer*) { clipPlanes.attached.store(1, std::memory_order_release); }

void TexSampler::frameBegin(QuilRenderer* renderer) {
    QuilPlugin::frameBegin(renderer);
    // Only the flag is cleared. The old distances remain in the cache but are not read, because a
    // reader that sees 0 here goes through the lock and recomputes them first.
    clipPlanes.computed.store(0, std::memory_order_release);
    // Lets the uncached path of ClipPlaneTex write its message once more for the new frame.
    clipPlanes.reported.reset();
}

QuilPluginDesc& texSamplerDesc() {
    // A function-local static, so the order in which the library calls these functions is the
    // order in which the descriptors are constructed.
    static EmbeddedParamsDesc<TexSampler, TexSamplerParams> desc(2005072201, "TexSampler");
    return desc;
}
