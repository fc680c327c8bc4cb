/*
 * Declares the displacement parameters, mirrors their values into a settings record and derives
 * from that record the interval a displacement texture can produce. The add functions register
 * names and defaults in a descriptor, and the constructor ties the same names to fields of the
 * object. At frame set-up frameSettings refreshes those fields, copies them and merges the global
 * options into the copy. That copy, not the raw member, is what displacementTextureRange needs if
 * its interval is to include the global amount.
 */
#include "geometry/displaced/BaseDisplacedMeshSource.h"

#include <algorithm>

#include "qutils/Parameters.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

// The names added by these four functions must match the strings bound in the constructor and the
// one meshParam looks up.
void addDisplacementTextureParams(QuilParameterListDesc& desc) {
    desc.addParam("mesh", TYPE_PLUGIN, PARAM_SINGLE, "The triangle mesh that will be displaced");
    desc.addParamTexture("displacement_tex_color", PARAM_SINGLE, "The displacement texture");
    desc.addParamTextureFloat("displacement_tex_float", PARAM_SINGLE, "The displacement texture");
    desc.addParamFloat("displacement_amount", 1.0f, PARAM_SINGLE,
                       "Determines the displacement amount for white areas in the displacement map; if use_globals "
                       "is true this is multiplied by the global displacement amount option.");
    desc.addParamFloat("displacement_shift", 0.0f, PARAM_SINGLE,
                       "This constant value is added to the displacement map");
}

void addDisplacementQualityParams(QuilParameterListDesc& desc) {
    desc.addParamBool("use_globals", true, PARAM_SINGLE,
                      "If true, the global displacement quality settings will be used.");
    desc.addParamInt("view_dep", 1, PARAM_SINGLE,
                     "If use_globals is false, this determines if view-dependent tesselation is used");
    desc.addParamFloat("edge_length", 4.0f, PARAM_SINGLE,
                       "If use_globals is false, this determines the approximate edge length for the sub-triangles");
    desc.addParamInt("max_subdivs", 256, PARAM_SINGLE,
                     "If use_globals is false, this determines the maximum subdivisions for a triangle of the "
                     "original mesh");
}

void addDisplacementClipParams(QuilParameterListDesc& desc) {
    desc.addParamBool("keep_continuity", false, PARAM_SINGLE,
                      "If true, the plugin will attempt to keep the continuity of the displaced surface");
    // The default lies so far down that ordinary displacements stay above it, so nothing is
    // clipped unless a level is set.
    desc.addParamFloat("water_level", -1e30f, PARAM_SINGLE,
                       "Geometry below this displacement level will be clipped away");
}

void addDisplacementBoundsParams(QuilParameterListDesc& desc) {
    desc.addParamBool("use_bounds", false, PARAM_SINGLE,
                      "If true, the min/max values for the displacement texture are specified by the min_bound and "
                      "max_bound parameters; if false, these are calculated automatically.");
    // The bounds are colours even for a float texture, which reduces them to their lowest and
    // highest channel.
    desc.addParamColor("min_bound", Color(0, 0, 0), PARAM_SINGLE, "The lowest value for the displacement texture");
    desc.addParamColor("max_bound", Color(1, 1, 1), PARAM_SINGLE, "The biggest value for the displacement texture");
}

namespace {

// Unweighted mean of the channels: (0.2, 0.4, 0.6) gives 0.4.
float colorIntensity(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

}  // namespace

void displacementTextureRange(const DisplacementSettings& s, Vector& lo, Vector& hi) {
    lo = hi = Vector();
    // The colour texture wins when both are set; the float one is then not consulted.
    if (s.displacement_tex_color) {
        Color l = s.min_bound, h = s.max_bound;
        if (!s.use_bounds) {
            AColor a, b;
            s.displacement_tex_color->getTexColorBounds(a, b);
            l = a.color;
            h = b.color;
        }
        // Red and green are remapped from 0..1 to -1..1 so they can push either way, while blue is
        // used as it is. Black and white bounds give (-1, -1, 0) and (1, 1, 1).
        if (s.vector_displacement) {
            lo = Vector(2.0f * l.r - 1.0f, 2.0f * l.g - 1.0f, l.b);
            hi = Vector(2.0f * h.r - 1.0f, 2.0f * h.g - 1.0f, h.b);
        } else {
            lo.z = colorIntensity(l);
            hi.z = colorIntensity(h);
        }
    } else if (s.displacement_tex_float) {
        if (s.use_bounds) {
            // Takes the extreme channels, not the mean used for colour: a min_bound of (0.2, 0.4,
            // 0.6) gives 0.2 here.
            lo.z = std::min({s.min_bound.r, s.min_bound.g, s.min_bound.b});
            hi.z = std::max({s.max_bound.r, s.max_bound.g, s.max_bound.b});
        } else {
            s.displacement_tex_float->getTexFloatBounds(lo.z, hi.z);
        }
    }
    // The shift is added after scaling and to z only, whether or not a texture is set. For z from
    // 0 to 1, amount -2 and shift 0.5 give 0.5 and -1.5, which the loop below reorders to -1.5 and
    // 0.5.
    const float a = s.displacement_amount, shift = s.displacement_shift;
    lo = Vector(lo.x * a, lo.y * a, lo.z * a + shift);
    hi = Vector(hi.x * a, hi.y * a, hi.z * a + shift);
    // A negative amount swaps the ends: each component is kept ordered, so the clamp of the
    // displacement functions never sends every value to one bound.
    for (int k = 0; k < 3; ++k)
        if (lo[k] > hi[k]) std::swap(lo[k], hi[k]);
}

// The list receives addresses of this object's own fields, so they must stay in place while it can
// still write to them. The vector_displacement flag is not bound here.
BaseDisplacedMeshSource::BaseDisplacedMeshSource(QuilPluginDesc* desc) : QuilStaticGeomSource(desc) {
    QuilParameterList* p = getParameterList();
    DisplacementSettings& s = settings;
    p->setParamCache("displacement_tex_color", &s.displacement_tex_color);
    p->setParamCache("displacement_tex_float", &s.displacement_tex_float);
    p->setParamCache("displacement_amount", &s.displacement_amount);
    p->setParamCache("displacement_shift", &s.displacement_shift);
    p->setParamCache("use_globals", &useGlobals);
    p->setParamCache("view_dep", &s.view_dep);
    p->setParamCache("edge_length", &s.edge_length);
    p->setParamCache("max_subdivs", &s.max_subdivs);
    p->setParamCache("keep_continuity", &s.keep_continuity);
    p->setParamCache("water_level", &s.water_level);
    p->setParamCache("use_bounds", &s.use_bounds);
    p->setParamCache("min_bound", &s.min_bound);
    p->setParamCache("max_bound", &s.max_bound);
}

PluginInterface* BaseDisplacedMeshSource::getInterface(InterfaceID id) {
    // The cast yields the address of the interface's own subobject, which may differ from this.
    if (id == InterfaceIDs::StaticGeomSource) return static_cast<StaticGeomSourceInterface*>(this);
    return QuilStaticGeomSource::getInterface(id);
}

// Ends the instance's life, so it must have been created with new and not be used afterwards.
void BaseDisplacedMeshSource::deleteInstance(QuilStaticGeometry* instance) { delete instance; }

PluginBase* BaseDisplacedMeshSource::meshParam() {
    QuilPluginParameter* param = getParameterList()->getParam("mesh");
    // Read straight from the list at index 0 and time 0, so it does not depend on frameSettings
    // having run.
    return param ? param->getObject(0, 0.0) : nullptr;
}

DisplacementSettings BaseDisplacedMeshSource::frameSettings(QuilRenderer* renderer) {
    QuilFrameData* frame = renderer ? renderer->getFrameData() : nullptr;
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    // Caching must come before the copy and the useGlobals test below, since both read the fields
    // it fills.
    if (QuilParameterList* params = getParameterList())
        params->cacheParams(frame ? frame->frameTime : 0.0, frame ? frame->originOffset : TracePoint());
    // Merging into a copy leaves the member holding the plug-in's own values, without the global
    // factor.
    DisplacementSettings s = settings;
    if (useGlobals) {
        // When no global settings are found, the local values stand even with useGlobals on.
        if (DefaultDisplacementSettings* globals = getDefaultDisplacementSettings(sequence)) {
            s.edge_length = globals->edgeLength;
            s.view_dep = globals->viewDependent;
            s.max_subdivs = globals->maxSubdivs;
            // Quality values are replaced, but amount and shift are both multiplied, so the whole
            // displacement scales evenly: amount 2 and shift 0.5 with a global amount of 3 become
            // 6 and 1.5.
            s.displacement_amount *= globals->amount;
            s.displacement_shift *= globals->amount;
        }
    }
    return s;
}

}  // namespace QUtils
