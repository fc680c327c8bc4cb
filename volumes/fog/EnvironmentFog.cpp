// EnvironmentFog: a volumetric plug-in whose fog has a colour, an emission and a density (each
// may be textured), stops at a height plane or fills its gizmos, fades out near its edges and
// scatters the light of the scene. Frame begin derives the extinction and gathers the fog's own
// lights once; the volumes (EnvironmentFogVolume.cpp) shade the ray segments.
#include "volumes/fog/EnvironmentFog.h"

#include <cmath>

#include "framework/light/LightInterfaces.h"
#include "qutils/QuilRenderer.h"
#include "volumes/fog/NewPlugin.h"
#include "volumes/fog/EnvFogMeshGizmo.h"

using namespace QUtils;

namespace fog {

namespace {

// Each name must match a setParamCache string in the constructor, except "lights", which
// readLightList fetches by name.
class EnvironmentFogParams : public QuilParameterListDesc {
public:
    EnvironmentFogParams() {
        addParamPlugin("gizmos", EnvFogGizmoInterface::ID, PARAM_LIST, "List of gizmos");
        addParamColor("emission", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Fog emission color");
        addParamTexture("emission_tex", PARAM_SINGLE, "Fog emission texture");
        addParamFloat("emission_mult", 1.0f, PARAM_SINGLE, "Fog emission multiplier");
        // When given, this texture takes the place of emission_mult in the volume's
        // getMaxIntensity; the two are not multiplied there.
        addParamTextureFloat("emission_mult_tex", PARAM_SINGLE, "Fog emission texture multiplier");
        addParamColor("color", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Fog color");
        addParamTexture("color_tex", PARAM_SINGLE, "Fog texture");
        // Extinction is the reciprocal of this distance. With the defaults it is 1 / 10 * 1 = 0.1,
        // so 10 units of uniform fog let exp(-1), about 0.37, of the light through.
        addParamFloat("distance", 10.0f, PARAM_SINGLE, "Distance between fog particles");
        addParamFloat("density", 1.0f, PARAM_SINGLE, "Fog density");
        addParamTextureFloat("density_tex", PARAM_SINGLE, "Texture for fog density");
        addParamBool("use_height", true, PARAM_SINGLE, "Whether or not the height should be taken into account.");
        // The plane lies across y instead of z when "yup" is set, and it is ignored when the fog
        // has gizmos.
        addParamFloat("height", 100.0f, PARAM_SINGLE, "Fog starting point along the Z-axis.");
        // In fog that is not uniform, a value above 1 selects the stepping march; 1 or less leaves
        // one sample or the simplified GI march.
        addParamInt("subdivs", 8, PARAM_SINGLE, "Fog subdivision");
        // While this is off, a camera ray at depth 0 that hits nothing skips the fog entirely, so
        // the background keeps its look.
        addParamBool("affect_background", false, PARAM_SINGLE, "Affect background");
        addParamBool("yup", false, PARAM_SINGLE, "if true, y is the up axis, not z");
        addParamInt("fade_out_mode", 0, PARAM_SINGLE, "fade out mode 0: multiply, 1: substract");
        addParamFloat("fade_out_radius", 0.0f, PARAM_SINGLE, "fade out effect for the edges");
        // When set, a single gizmo with a fade-out radius of its own is enough to move the whole
        // segment from the analytic solution to the march.
        addParamBool("per_object_fade_out_radius", false, PARAM_SINGLE, "fade out effect for the edges per object");
        addParamBool("use_fade_out_tex", true, PARAM_SINGLE,
                     "True if the fade_out_tex should be used for fade out computation.");
        addParamTextureFloat("fade_out_tex", PARAM_SINGLE,
                             "If use_fade_out_tex is true and this is specified, it will override the default fade "
                             "out computation.");
        addParamFloat("edge_fade_out", 0.0f, PARAM_SINGLE,
                      "Used with the fade_out_tex, mimics Maya fluid's edge dropoff attribute");
        addParamInt("fade_out_type", 0, PARAM_SINGLE,
                    "0 - used for the gradients and the grid falloff(fadeout);1 - used for the sphere, cone and "
                    "double cone types;2 - used for the cube type, the computations are done in the "
                    "TexMayaFluidProcedural plug-in;");
        addParamBool("scatter_gi", false, PARAM_SINGLE, "Scatter global illumination");
        addParamInt("scatter_bounces", 8, PARAM_SINGLE, "Number of GI bounces calculated inside the fog");
        addParamBool("simplify_gi", false, PARAM_SINGLE, "Simplify global illumination");
        addParamFloat("step_size", 1.0f, PARAM_SINGLE, "Size of one step through the volume");
        addParamInt("max_steps", 1000, PARAM_SINGLE, "Maximum number of steps through the volume");
        addParamInt("tex_samples", 4, PARAM_SINGLE, "Number of texture samples for each step through the volume");
        addParamFloat("cutoff_threshold", 0.001f, PARAM_SINGLE,
                      "Controls when the raymarcher will stop traversing the volume.");
        addParamInt("light_mode", 1, PARAM_SINGLE,
                    "light mode 0: no lights, 1: Use per-gizmo lights, 2: Override per-gizmo lights, 3: Intersect "
                    "with per-gizmo lights, 4: Add to per-gizmo lights");
        addParamPlugin("lights", LightInterfaceIDs::Light, PARAM_LIST);
        addParamBool("use_shade_instance", false, PARAM_SINGLE,
                     "True if the shade instance should be used when sampling textures.");
    }
};

EnvironmentFogParams fogParams;

}  // namespace

// Binds each parameter to its field in params, the block that the embedded volume and those from
// newVolume all point to. The "lights" list is not bound, since frameBegin converts it to a table.
EnvironmentFog::EnvironmentFog(QuilPluginDesc* desc) : QuilVolumetric(desc) {
    QuilParameterList* list = getParameterList();
    FogParams& p = params;
    list->setParamCache("gizmos", &p.gizmos);
    list->setParamCache("color", &p.color);
    list->setParamCache("emission", &p.emission);
    list->setParamCache("color_tex", &p.color_tex);
    list->setParamCache("emission_tex", &p.emission_tex);
    list->setParamCache("use_height", &p.use_height);
    list->setParamCache("distance", &p.distance);
    list->setParamCache("density", &p.density);
    list->setParamCache("height", &p.height);
    list->setParamCache("emission_mult", &p.emission_mult);
    list->setParamCache("density_tex", &p.density_tex);
    list->setParamCache("emission_mult_tex", &p.emission_mult_tex);
    list->setParamCache("scatter_gi", &p.scatter_gi);
    list->setParamCache("scatter_bounces", &p.scatter_bounces);
    list->setParamCache("subdivs", &p.subdivs);
    list->setParamCache("affect_background", &p.affect_background);
    list->setParamCache("simplify_gi", &p.simplify_gi);
    list->setParamCache("max_steps", &p.max_steps);
    list->setParamCache("tex_samples", &p.tex_samples);
    list->setParamCache("fade_out_mode", &p.fade_out_mode);
    list->setParamCache("light_mode", &p.light_mode);
    list->setParamCache("yup", &p.yup);
    list->setParamCache("per_object_fade_out_radius", &p.per_object_fade_out_radius);
    list->setParamCache("step_size", &p.step_size);
    list->setParamCache("cutoff_threshold", &p.cutoff_threshold);
    list->setParamCache("fade_out_radius", &p.fade_out_radius);
    list->setParamCache("use_fade_out_tex", &p.use_fade_out_tex);
    list->setParamCache("fade_out_tex", &p.fade_out_tex);
    list->setParamCache("edge_fade_out", &p.edge_fade_out);
    list->setParamCache("fade_out_type", &p.fade_out_type);
    list->setParamCache("use_shade_instance", &p.use_shade_instance);
}

// The shade data lets go of the light table before the table is deleted. params is destroyed only
// after this body, so otherwise its shade data would still hold a freed table at that point.
EnvironmentFog::~EnvironmentFog() {
    params.shadeData.holdTable(nullptr);
    delete params.lights;
}

// Turns the bound parameters into the values that shading reads. The order matters: distance and
// density are made usable before extinction is computed from them, and the light table exists
// before the shade data takes hold of it.
void EnvironmentFog::frameBegin(QuilRenderer* renderer) {
    QuilVolumetric::frameBegin(renderer);
    FogParams& p = params;
    // The negated test also catches NaN, which a plain "less than" would let through. The lower
    // bound keeps the division below finite: the largest reciprocal is about 1e6.
    if (!(p.distance >= 1e-6f)) p.distance = 1e-6f;
    p.density = saneDensity(p.density);
    // An emission multiplier that is not finite takes the default.
    if (!std::isfinite(p.emission_mult)) p.emission_mult = 1.0f;
    p.extinction = 1.0f / p.distance;
    // With a density texture the constant density stays out of the extinction. Without one,
    // distance 20 and density 2 give 0.05 * 2 = 0.1.
    if (!p.density_tex) p.extinction *= p.density;
    // The table is made at the first frame and then reused until the destructor. Mode 0 gets an
    // empty table, not null, because null already stands for a scene that gave no "lights".
    if (!p.lights) p.lights = p.light_mode == 0 ? new LightTable(lightTableStep) : readLightList(getParameterList());
    p.shadeData.holdTable(p.lights);
    QuilFrameData* frame = renderer ? renderer->getFrameData() : nullptr;
    // clipToHeight subtracts this offset from the height, because segment points are relative to
    // the frame's origin. Without a frame the offset is a default point.
    p.frameOrigin = frame ? frame->originOffset : TracePoint();
}

// The new volume points at this fog's params instead of copying them, so it sees each frame's
// derived values and must not be used after the fog is gone. A thrown string or a failed
// allocation becomes null, which the caller has to expect.
QuilVolume* EnvironmentFog::newVolume(QuilStaticGeometry* owner) {
    try {
        return new EnvironmentFogVolume(&params, owner);
    } catch (const char*) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void EnvironmentFog::deleteVolume(QuilVolume* v) {
    // The embedded volume is a member and the fog itself belongs to its host, so neither may be
    // deleted here. Whatever passes this test must have come from newVolume, because the cast
    // below relies on that type.
    if (v == &volume || v == static_cast<QuilVolume*>(this)) return;
    delete static_cast<EnvironmentFogVolume*>(v);
}

EnvironmentFogDesc::EnvironmentFogDesc()
    : UserPluginDesc<EnvironmentFog>(2010030101, "EnvironmentFog", &fogParams, {VolumetricInterface::ID}) {}

// The host argument is not used; the plug-in is built from this descriptor alone.
Plugin* EnvironmentFogDesc::newPlugin(PluginBase*) { return newPluginOrNull<EnvironmentFog>(this); }

}  // namespace fog
