// BRDFQuilMtl: its parameters, bindings, frame values, pools and the BSDFs it hands out. The
// per-hit fill is in BRDFQuilMtlFill.cpp, the volume in BRDFQuilMtlVolume.cpp, the OpenCL text
// in BRDFQuilMtlShader.cpp.
#include "materials/main/plugin/BRDFQuilMtl.h"

#include <algorithm>
#include <cmath>

#include "materials/main/core/ParamGuards.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

constexpr int listCount = PARAM_SINGLE;

// Fills the one static list and returns its address, which stays valid until the program ends. A
// second call would add the parameters to the same list again. The names tie this list to the
// constructor, which binds a member to each of them, so a name added or renamed here has to change
// there too.
QuilParameterListDesc* registerParams() {
    static QuilParameterListDesc params;
    const AColor black(Color(0.0f, 0.0f, 0.0f), 1.0f);
    params.addParamTextureFloat("opacity", 1.0f, listCount, "The opacity of the material");
    params.addParamTexture("diffuse", AColor(Color(0.5f, 0.5f, 0.5f), 1.0f), listCount, "The diffuse color of the material");
    params.addParamTextureFloat("roughness", 0.0f, listCount, "The roughness of the diffuse part of the material");
    // takeElement also accepts 3, the renderer's own model. A value outside 0 to 3 finds no pool,
    // and newBSDF then returns null.
    params.addParamInt("brdf_type", 1, listCount, "The BRDF type (0 - Phong, 1 - Blinn, 2 - Ward)");
    params.addParamTexture("reflect", black, listCount, "The reflection color of the material");
    params.addParamTextureFloat("reflect_glossiness", 1.0f, listCount, "The glossiness of the reflections");
    params.addParamTextureFloat("hilight_glossiness", 1.0f, listCount, "The glossiness of the hilights");
    params.addParamBool("hilight_glossiness_lock", true, listCount,
                        "true to use the reflection glossiness also for hilights (hilight_glossiness is ignored)");
    params.addParamBool("fresnel", false, listCount, "true to enable fresnel reflections");
    params.addParamTextureFloat("fresnel_ior", 1.6f, listCount, "The ior for calculating the Fresnel term");
    // On by default: frameBegin then points fresnel_ior at the refract_ior texture, so the 1.6
    // above has no effect until the lock is turned off.
    params.addParamBool("fresnel_ior_lock", true, listCount,
                        "true to use the refraction ior also for the Fresnel term (fresnel_ior is ignored)");
    params.addParamInt("reflect_subdivs", 8, listCount, "Subdivs for glossy reflectons");
    params.addParamBool("reflect_trace", true, listCount, "true to trace reflections and false to only do hilights");
    params.addParamInt("reflect_depth", 5, listCount, "The maximum depth for reflections");
    params.addParamColor("reflect_exit_color", Color(0.0f, 0.0f, 0.0f), listCount,
                         "The color to use when the maximum depth is reached");
    params.addParamFloat("hilight_soften", 0.0f, listCount,
                         "How much to soften hilights and reflections at grazing light angles");
    params.addParamFloat("reflect_dim_distance", 1e18f, listCount,
                         "How much to dim reflection as length of rays increases");
    params.addParamBool("reflect_dim_distance_on", false, listCount, "True to enable dim distance");
    params.addParamFloat("reflect_dim_distance_falloff", 0.0f, listCount, "Fall off for the dim distance");
    params.addParamTextureFloat("anisotropy", 0.0f, listCount,
                                "The anisotropy for glossy reflections, from -1 to 1 (0.0 is isotropic reflections)");
    params.addParamTextureFloat("anisotropy_rotation", 0.0f, listCount,
                                "The rotation of the anisotropy axes, from 0.0 to 1.0");
    params.addParamInt("anisotropy_derivation", 0, listCount,
                       "What method to use for deriving anisotropy axes (0 - local object axis; 1 - a specified uvw "
                       "generator)");
    params.addParamInt("anisotropy_axis", 2, listCount, "Which local object axis to use when anisotropy_derivation is 0");
    params.addParamPlugin("anisotropy_uvwgen", TextureInterfaceIDs::UVWGen, listCount,
                          "The uvw generator to use for anisotropy when anisotropy_derivation is 1");
    params.addParamTexture("refract", black, listCount, "The refraction color of the material");
    params.addParamTextureFloat("refract_ior", 1.6f, listCount, "The IOR for refractions");
    params.addParamTextureFloat("refract_glossiness", 1.0f, listCount, "Glossiness for refractions");
    // The irradiance sampler takes N^2 samples for a subdivs value N, so 8 stands for 64 and
    // doubling it costs four times as much.
    params.addParamInt("refract_subdivs", 8, listCount, "Subdivs for glossy refractions");
    params.addParamBool("refract_trace", true, listCount, "1 to trace refractions; 0 to disable them");
    params.addParamInt("refract_depth", 5, listCount, "The maximum depth for refractions");
    params.addParamColor("refract_exit_color", Color(0.0f, 0.0f, 0.0f), listCount,
                         "The color to use when maximum depth is reached when refract_exit_color_on is true");
    params.addParamBool("refract_exit_color_on", false, listCount,
                        "If false, when the maximum refraction depth is reached, the material is assumed transparent, "
                        "instead of terminating the ray");
    params.addParamInt("refract_affect_alpha", 0, listCount,
                       "Determines how refractions affect the alpha channel (0 - opaque alpha; 1 - alpha is taken "
                       "from refractions; 2 - all channels are propagated");
    params.addParamBool("refract_affect_shadows", false, listCount,
                        "true to enable the refraction to affect the shadows cast by the material (as transparent "
                        "shadows)");
    params.addParamBool("dispersion_on", false, listCount, "true to enable dispersion");
    params.addParamFloat("dispersion", 50.0f, listCount, "abbe value");
    // Exactly white means no fog: frameBegin compares against (1, 1, 1) and skips the fog set-up
    // on a match.
    params.addParamColor("fog_color", Color(1.0f, 1.0f, 1.0f), listCount, "The absorption (fog) color");
    // Applied as an exponent on fog_color, not as a factor: 0 turns each positive component into
    // 1, and larger values darken components below 1.
    params.addParamFloat("fog_mult", 1.0f, listCount, "Multiplier for the absorption");
    // The member bound to this is remapped in frameBegin, where 0 becomes the neutral value 1.
    params.addParamFloat("fog_bias", 0.0f, listCount, "Bias for the absorption");
    params.addParamBool("fog_unit_scale_on", true, listCount,
                        "Enable unit scale multiplication, when calculating absorption");
    params.addParamInt("translucency", 0, listCount, "Translucency mode (0 - none)");
    params.addParamTexture("translucency_color", AColor(Color(1.0f, 1.0f, 1.0f), 1.0f), listCount,
                           "Filter color for the translucency effect");
    params.addParamFloat("translucency_light_mult", 1.0f, listCount,
                         "A multiplier for the calculated lighting for the translucency effect");
    // Becomes a lobe exponent in frameBegin, so per-hit code no longer sees a value on this scale.
    params.addParamFloat("translucency_scatter_dir", 0.5f, listCount,
                         "Scatter direction (0.0f is backward, 1.0f is forward)");
    params.addParamFloat("translucency_scatter_coeff", 0.0f, listCount,
                         "Scattering cone (0.0f - no scattering, 1.0f - full scattering");
    params.addParamFloat("translucency_thickness", 1e18f, listCount, "Maximum distance to trace inside the object");
    params.addParamBool("option_double_sided", true, listCount, "true if the material is double-sided");
    params.addParamBool("option_reflect_on_back", false, listCount,
                        "true to compute reflections for back sides of objects");
    params.addParamInt("option_glossy_rays_as_gi", 1, listCount,
                       "Specifies when to treat GI rays as glossy rays (0 - never; 1 - only for rays that are already "
                       "GI rays; 2 - always");
    params.addParamFloat("option_cutoff", 0.001f, listCount,
                         "Specifies a cutoff threshold for tracing reflections/refractions");
    params.addParamBool("option_use_irradiance_map", true, listCount,
                        "false to perform local brute-force GI calculatons and true to use the current GI engine");
    params.addParamInt("option_energy_mode", 0, listCount,
                       "Energy preservation mode for reflections and refractions (0 - color, 1 - monochrome)");
    params.addParamInt("option_fix_dark_edges", 1, listCount,
                       "true to fix dark edges for glossy reflections with low samples; only set this to false for "
                       "compatibility with older versions");
    // Unlike the other textures it is declared without a default colour.
    params.addParamTexture("environment_override", listCount, "Environment override texture");
    params.addParamInt("environment_priority", 0, listCount,
                       "Environment override priority (used when several materials override it along a ray path)");
    return &params;
}


}  // namespace

// Binds each parameter of registerParams() to its member by name. frameBegin later overwrites some
// of these members in place (fog_color, fog_bias, hilight_soften, translucency_scatter_dir and the
// two ior pointers), so after it they hold derived values and not what the user set.
BRDFQuilMtl::BRDFQuilMtl(QuilPluginDesc* desc) : QuilBSDF(desc) {
    QuilParameterList* list = getParameterList();
    list->setParamCache("opacity", &opacity);
    list->setParamCache("diffuse", &diffuse);
    list->setParamCache("roughness", &roughness);
    list->setParamCache("brdf_type", &brdf_type);
    list->setParamCache("reflect", &reflect);
    list->setParamCache("reflect_glossiness", &reflect_glossiness);
    list->setParamCache("hilight_glossiness", &hilight_glossiness);
    list->setParamCache("hilight_glossiness_lock", &hilight_glossiness_lock);
    list->setParamCache("fresnel", &fresnel);
    list->setParamCache("fresnel_ior", &fresnel_ior);
    list->setParamCache("fresnel_ior_lock", &fresnel_ior_lock);
    list->setParamCache("reflect_subdivs", &reflect_subdivs);
    list->setParamCache("reflect_trace", &reflect_trace);
    list->setParamCache("reflect_depth", &reflect_depth);
    list->setParamCache("reflect_exit_color", &reflect_exit_color);
    list->setParamCache("hilight_soften", &hilight_soften);
    list->setParamCache("reflect_dim_distance", &reflect_dim_distance);
    list->setParamCache("reflect_dim_distance_on", &reflect_dim_distance_on);
    list->setParamCache("reflect_dim_distance_falloff", &reflect_dim_distance_falloff);
    list->setParamCache("anisotropy", &anisotropy);
    list->setParamCache("anisotropy_rotation", &anisotropy_rotation);
    list->setParamCache("anisotropy_derivation", &anisotropy_derivation);
    list->setParamCache("anisotropy_axis", &anisotropy_axis);
    list->setParamCache("anisotropy_uvwgen", &anisotropy_uvwgen);
    list->setParamCache("refract", &refract);
    list->setParamCache("refract_ior", &refract_ior);
    list->setParamCache("refract_glossiness", &refract_glossiness);
    list->setParamCache("refract_subdivs", &refract_subdivs);
    list->setParamCache("refract_trace", &refract_trace);
    list->setParamCache("refract_depth", &refract_depth);
    list->setParamCache("refract_exit_color", &refract_exit_color);
    list->setParamCache("refract_exit_color_on", &refract_exit_color_on);
    list->setParamCache("refract_affect_alpha", &refract_affect_alpha);
    list->setParamCache("refract_affect_shadows", &refract_affect_shadows);
    list->setParamCache("dispersion_on", &dispersion_on);
    list->setParamCache("dispersion", &dispersion);
    list->setParamCache("fog_color", &fog_color);
    list->setParamCache("fog_mult", &fog_mult);
    list->setParamCache("fog_bias", &fog_bias);
    list->setParamCache("fog_unit_scale_on", &fog_unit_scale_on);
    list->setParamCache("translucency", &translucency);
    list->setParamCache("translucency_color", &translucency_color);
    list->setParamCache("translucency_light_mult", &translucency_light_mult);
    list->setParamCache("translucency_scatter_dir", &translucency_scatter_dir);
    list->setParamCache("translucency_scatter_coeff", &translucency_scatter_coeff);
    list->setParamCache("translucency_thickness", &translucency_thickness);
    list->setParamCache("option_double_sided", &option_double_sided);
    list->setParamCache("option_reflect_on_back", &option_reflect_on_back);
    list->setParamCache("option_glossy_rays_as_gi", &option_glossy_rays_as_gi);
    list->setParamCache("option_cutoff", &option_cutoff);
    list->setParamCache("option_use_irradiance_map", &option_use_irradiance_map);
    list->setParamCache("option_energy_mode", &option_energy_mode);
    list->setParamCache("option_fix_dark_edges", &option_fix_dark_edges);
    list->setParamCache("environment_override", &environment_override);
    list->setParamCache("environment_priority", &environment_priority);
}

// Frees what renderEnd frees, for a material destroyed without one. After a normal render this is
// a second freeMem on the same objects, so freeMem has to accept pools that are already empty.
BRDFQuilMtl::~BRDFQuilMtl() {
    sharedTable.freeMem();
    theQuilPools.freeMem();
    wardPools.freeMem();
    blinnPools.freeMem();
    phongPools.freeMem();
}

// The cast picks the RTMtlInterface part of the object, whose address can differ from this;
// returning this unconverted under that ID would hand the caller the wrong base. Other IDs are
// left to QuilBSDF.
PluginInterface* BRDFQuilMtl::getInterface(InterfaceID id) {
    if (id == RTMtlInterface::ID) return static_cast<RTMtlInterface*>(this);
    return QuilBSDF::getInterface(id);
}

// Sizes the pools by the render thread count, because newBSDF and deleteBSDF pick a thread's share
// with sc.threadIndex. All four are prepared whatever the BRDF type, which is first looked at in
// takeElement. Without a renderer the count is 0.
void BRDFQuilMtl::renderBegin(QuilRenderer* renderer) {
    const int threads = renderer ? renderer->getNumRenderThreads() : 0;
    phongPools.init(threads);
    blinnPools.init(threads);
    wardPools.init(threads);
    theQuilPools.init(threads);
}

// Elements handed out by newBSDF come from these pools, so none may still be in use at this point.
void BRDFQuilMtl::renderEnd(QuilRenderer*) {
    freePools();
    sharedTable.freeMem();
}

void BRDFQuilMtl::freePools() {
    phongPools.freeMem();
    blinnPools.freeMem();
    wardPools.freeMem();
    theQuilPools.freeMem();
}

// Turns the bound parameter values into the forms that the per-hit code reads, once per frame. The
// remappings work in place and are not idempotent: a fog_bias of 1 becomes 0.5, and a second pass
// over that would give 0.667. The members therefore have to hold the user's values again each time
// this starts.
void BRDFQuilMtl::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);

    // White stays white under any exponent, so skipping the block below for it loses nothing.
    fogOn = !(fog_color == Color(1.0f, 1.0f, 1.0f));
    if (fogOn) {
        // For a transmittance c per unit of length, (c^m)^d = c^(m d), so an exponent works like a
        // factor on the distance travelled. A component of 0.5 with fog_mult 2 becomes 0.25.
        for (int i = 0; i < 3; ++i) fog_color[i] = std::pow(fog_color[i], fog_mult);
        // Without a renderer or units information the colour stays per scene unit.
        if (fog_unit_scale_on && renderer)
            if (UnitsInfo* units = getUnitsInfo(renderer->getSequenceData())) {
                // The exponent is the number of centimetres in a scene unit. With metersScale 0.01
                // it is 1 and the colour is unchanged; with metersScale 1 it is 100, and a
                // component of 0.99 drops to about 0.37.
                const float s = float(100.0 * units->metersScale);
                for (int i = 0; i < 3; ++i) fog_color[i] = std::pow(fog_color[i], s);
            }
        // Comes after both powers, since they can carry a component far out of range: 1.1 to the
        // power 100 is about 13781.
        for (int i = 0; i < 3; ++i) fog_color[i] = clampUnit(fog_color[i]);
    }

    // The cap keeps 1 - d above 0, so the power below stays finite (about 3e17 at the cap). A
    // value that is not finite falls back to 0.5, the parameter's default.
    const float d = std::min(finiteOr(translucency_scatter_dir, 0.5f), 0.99999f);
    // The same curve as phongExponent: 0 gives 0, a flat lobe, 0.5 gives about 10.3, and values
    // near 1 give a very narrow lobe.
    translucency_scatter_dir = 1.0f / std::pow(1.0f - d, 3.5f) - 1.0f;
    fog_bias = finiteOr(fog_bias, 0.0f);
    // Maps the bias to a positive number around 1: 1 gives 0.5, 0 gives 1 and -1 gives 2. The two
    // branches meet at 0, so the result does not jump where the sign changes.
    fog_bias = fog_bias > 0.0f ? 1.0f / (1.0f + fog_bias) : 1.0f - fog_bias;
    hilight_soften = softeningWidth(hilight_soften);
    clampColors = 1;

    // A colour texture answers the generator's ID too: only a generator is taken.
    uvwgen = uvwGenOf(anisotropy_uvwgen);

    // An unset opacity holds its default, a plain number, as the binding's constant texture does.
    QuilParameterList* list = getParameterList();
    // The type is asked for at index 0 and time 0, so it describes how opacity is supplied, not
    // its value at a hit.
    QuilPluginParameter* opacityParam = list->getParam("opacity");
    const int opacityType = opacityParam ? opacityParam->getType(0, 0.0) : 10000;
    const bool plainOpacity =
        opacityType == TYPE_FLOAT || opacityType == TYPE_DOUBLE || (opacityParam && !list->isParamSet("opacity"));

    // Has to run before the next line, which may clear refract_ior. In this order a locked Fresnel
    // term keeps its texture under a mapped opacity; the other way round it would be left with a
    // null pointer.
    if (fresnel_ior_lock) fresnel_ior = refract_ior;
    // From here on a null refract_ior means that opacity is not a plain number, or that no texture
    // was bound.
    if (!plainOpacity) refract_ior = nullptr;
    // The material acts as its own volume. Fog alone is enough; without fog it takes a plain
    // opacity together with an ior. White fog and a textured opacity therefore leave this null.
    volumePtr = (fogOn || (plainOpacity && refract_ior)) ? static_cast<QuilVolume*>(this) : nullptr;
}

// Takes an element of the class that matches brdf_type from the calling thread's pool. The case
// numbers have to agree with those in deleteBSDF, which uses them to recover the element's type.
LayeredBRDFBase* BRDFQuilMtl::takeElement(int thread) {
    switch (brdf_type) {
        case 0: return phongPools.take(thread);
        case 1: return blinnPools.take(thread);
        case 2: return wardPools.take(thread);
        case 3: return theQuilPools.take(thread);
        default: return nullptr;
    }
}

// Builds the shading object for one hit: evaluate opacity, take a pooled element, fill its
// parameters, then start it on the context. The caller has to return the result through
// deleteBSDF, and has to cope with null, which an unknown brdf_type yields. An unbound opacity
// counts as fully opaque.
BSDFSampler* BRDFQuilMtl::newBSDF(QuilContext& sc, int flags) {
    const float o = opacity ? opacity->getTexFloat(sc) : 1.0f;
    LayeredBRDFBase* element = takeElement(sc.threadIndex);
    if (!element) return nullptr;
    // Pooled elements are reused, so params can still hold an earlier hit's values; they are
    // filled before initHit starts the element on this one. Of the flags, just the lowest bit is
    // passed on.
    fillHitParams(sc, element->params, o, flags & 1);
    element->initHit(sc);
    return element;
}

// Gives an element back to the pool it was taken from. The casts are unchecked and rely on
// brdf_type alone, so it must not change between newBSDF and this call. The element goes to the
// share of sc.threadIndex, which should be the thread that took it.
void BRDFQuilMtl::deleteBSDF(QuilContext& sc, BSDFSampler* bsdf) {
    if (!bsdf) return;
    switch (brdf_type) {
        case 0: phongPools.giveBack(sc.threadIndex, static_cast<PooledPhong*>(bsdf)); break;
        case 1: blinnPools.giveBack(sc.threadIndex, static_cast<PooledBlinn*>(bsdf)); break;
        case 2: wardPools.giveBack(sc.threadIndex, static_cast<PooledWard*>(bsdf)); break;
        case 3: theQuilPools.giveBack(sc.threadIndex, static_cast<PooledTheQuil*>(bsdf)); break;
        // newBSDF hands out null for these types, so there is nothing to return.
        default: break;
    }
}

namespace {
// registerParams() runs here, while the library's static objects are being initialised, so the
// list is complete before the first BRDFQuilMtl is constructed and asks for it.
UserPluginDesc<BRDFQuilMtl> brdfQuilMtlDesc(2009042303, "BRDFQuilMtl", registerParams(), {InterfaceIDs::BSDF});
}

}  // namespace QUtils

// Stands outside the namespace and so names the descriptor with its scope. The unnamed namespace
// keeps the descriptor local to this source file, but QUtils:: still reaches it from here.
QUIL_SINGLE_PLUGIN_LIBRARY("BRDFQuilMtl", "The BRDF of the QuilMtl", QUtils::brdfQuilMtlDesc)
