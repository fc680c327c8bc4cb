/*
 * Builds two voxel grids from the scene's parameters and answers fluid, colour and float queries
 * from them. The grids are filled in frameBegin and released in frameEnd, so lookups belong
 * between the two. Both share the sizes and interpolation type but are checked separately, so one
 * can be empty while the other works.
 */
#include "textures/maya/fluid/TexMayaFluid.h"

#include "geometry/hair/ListReaders.h"
#include "qutils/QuilContext.h"
#include "textures/single/common/FrameLists.h"

namespace QUtils {

TexMayaFluidParams::TexMayaFluidParams() {
    addParamInt("size_x", 1, PARAM_SINGLE, "The number of voxels in the x dimension.");
    addParamInt("size_y", 1, PARAM_SINGLE, "The number of voxels in the y dimension.");
    addParamInt("size_z", 1, PARAM_SINGLE, "The number of voxels in the z dimension.");
    addParamFloat("values", 1.0f, PARAM_LIST,
                  "The float grid data, an index into this is computed as follows : idx = "
                  "size_x*size_y*zidx + size_x*yidx + xidx");
    addParamColor("color_values", Color(1.0f, 1.0f, 1.0f), PARAM_LIST,
                  "The color grid data, an index into this is computed as follows : idx = "
                  "size_x*size_y*zidx + size_x*yidx + xidx");
    addParamInt("interpolation_type", 0, PARAM_SINGLE,
                "0 : linear(8 samples, faster, but voxel borders may be visible),1 : quadratic(27 samples, "
                "slower, but voxel borders are much less likely to be visible");
}

TexMayaFluid::TexMayaFluid(QuilPluginDesc* desc) : QuilPlugin(desc) {
    QuilParameterList* params = getParameterList();
    // Only the single values are cached; the two lists are read at the frame's time in frameBegin.
    params->setParamCache("size_x", &sizeX);
    params->setParamCache("size_y", &sizeY);
    params->setParamCache("size_z", &sizeZ);
    params->setParamCache("interpolation_type", &interpolationType);
}

// Several bases lead to PluginInterface, so each cast has to name the one that matches the
// requested id; callers cast the result back to that type.
PluginInterface* TexMayaFluid::getInterface(InterfaceID id) {
    if (id == TextureInterfaceIDs::Texture) return static_cast<TextureInterface*>(this);
    if (id == TextureInterfaceIDs::TextureFloat) return static_cast<TextureFloatInterface*>(this);
    if (id == MayaFluidTextureInterface::interfaceID) return static_cast<MayaFluidTextureInterface*>(this);
    return QuilPlugin::getInterface(id);
}

void TexMayaFluid::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    const double time = frameTimeOf(renderer);
    RefArray<float> values;
    RefArray<Color> colorValues;
    readFloatArrayParam(values, findListParam(*this, "values"), time);
    readColorArrayParam(colorValues, findListParam(*this, "color_values"), time);
    // The list length must match the sizes exactly: 4 x 4 x 2 needs 32 entries, and with 31 the
    // density is 0 everywhere.
    density.set(sizeX, sizeY, sizeZ, interpolationType, values, 0.0f);
    colors.set(sizeX, sizeY, sizeZ, interpolationType, colorValues, Color(0.0f, 0.0f, 0.0f));
}

void TexMayaFluid::frameEnd(QuilRenderer*) {
    density.release();
    colors.release();
}

float TexMayaFluid::getTexFloat(QuilContext& rc) { return density.lookup(rc.shadePoint); }

// Alpha is 1 even off the grid, so points outside the cube are opaque black.
AColor TexMayaFluid::getTexColor(QuilContext& rc) { return AColor(colors.lookup(rc.shadePoint), 1.0f); }

void TexMayaFluid::getTexColorBounds(AColor& min, AColor& max) {
    Color lo, hi;
    // Black is the outside value, so it is always included in these bounds.
    colors.range(lo, hi);
    min = AColor(lo, 1.0f);
    max = AColor(hi, 1.0f);
}

}  // namespace QUtils
