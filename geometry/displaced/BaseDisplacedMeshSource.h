// The geometry-source base of the displaced and smoothed mesh plug-ins. It owns the parameter
// cache record of the displacement parameters both plug-ins list, answers the geometry-source
// interface and turns the cached parameters into a frame's settings. The parameter groups below
// are added by each plug-in's descriptor in its own listing order.
#pragma once

#include "geometry/displaced/DisplacementSettings.h"
#include "qutils/StaticGeometry.h"

namespace QUtils {

class QuilParameterListDesc;

// "mesh", "displacement_tex_color", "displacement_tex_float", "displacement_amount" and
// "displacement_shift".
void addDisplacementTextureParams(QuilParameterListDesc& desc);
// "use_globals", "view_dep", "edge_length" and "max_subdivs".
void addDisplacementQualityParams(QuilParameterListDesc& desc);
// "keep_continuity" and "water_level".
void addDisplacementClipParams(QuilParameterListDesc& desc);
// "use_bounds", "min_bound" and "max_bound".
void addDisplacementBoundsParams(QuilParameterListDesc& desc);

// The texture's displacement range in the local frame, scaled by the amount and with the shift
// added to z: the given bounds (use_bounds) or the texture's own, as colour intensity (or as
// vector components with vector_displacement) or as float. Zero without a texture. Each
// component's ends are ordered (a negative amount would swap them).
void displacementTextureRange(const DisplacementSettings& s, Vector& lo, Vector& hi);

class BaseDisplacedMeshSource : public QuilStaticGeomSource {
public:
    // Binds the parameters of the four groups above (but "mesh") to settings and useGlobals.
    explicit BaseDisplacedMeshSource(QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    // Parameters are cached by frameSettings, at each instance's frame set-up.
    void frameBegin(QuilRenderer* renderer) override {}
    void deleteInstance(QuilStaticGeometry* instance) override;

    // The plug-in given as "mesh" (null when none).
    PluginBase* meshParam();
    // Caches the parameters at the renderer's frame time (0 without a frame) and answers them,
    // with the global displacement quality and amount merged in when use_globals is on. The
    // displacement range is left as cached.
    DisplacementSettings frameSettings(QuilRenderer* renderer);

    DisplacementSettings settings;
    int useGlobals = 1;
};

}  // namespace QUtils
