/*
 * Multiplies the densities of two optional fluids. The plug-in parameters are resolved to fluid
 * interfaces once per frame in frameBegin, which must run before the value and range queries that
 * use them.
 */
#include "textures/maya/fluid/TexMayaFluidCombined.h"

namespace QUtils {

namespace {

// A missing fluid counts as 1, the neutral factor, so the other one passes through unchanged.
double valueOr1(MayaFluidTextureInterface* fluid, const TracePoint& p) { return fluid ? fluid->getFluidValue(p) : 1.0; }

void rangeOr01(MayaFluidTextureInterface* fluid, float& min, float& max) {
    if (fluid) {
        fluid->getFluidValueRange(min, max);
    } else {
        min = 0.0f;
        max = 1.0f;
    }
}

}  // namespace

TexMayaFluidCombinedParams::TexMayaFluidCombinedParams() {
    addParamPlugin("tex1", MayaFluidTextureInterface::interfaceID, PARAM_SINGLE,
                   "The first texture. Should support the EXT_MAYA_FLUID_TEXTURE interface.");
    addParamPlugin("tex2", MayaFluidTextureInterface::interfaceID, PARAM_SINGLE,
                   "The second texture. Should support the EXT_MAYA_FLUID_TEXTURE interface.");
}

TexMayaFluidCombined::TexMayaFluidCombined(QuilPluginDesc* desc) : QuilPlugin(desc) {
    getParameterList()->setParamCache("tex1", &tex1);
    getParameterList()->setParamCache("tex2", &tex2);
}

PluginInterface* TexMayaFluidCombined::getInterface(InterfaceID id) {
    if (id == MayaFluidTextureInterface::interfaceID) return static_cast<MayaFluidTextureInterface*>(this);
    return QuilPlugin::getInterface(id);
}

void TexMayaFluidCombined::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    // Stays null for a plug-in without the fluid interface, which is then treated like an unset
    // parameter.
    fluid1 = fluidTextureOf(tex1);
    fluid2 = fluidTextureOf(tex2);
}

double TexMayaFluidCombined::getFluidValue(const TracePoint& p) { return valueOr1(fluid1, p) * valueOr1(fluid2, p); }

void TexMayaFluidCombined::getFluidValueRange(float& min, float& max) {
    float min1, max1, min2, max2;
    rangeOr01(fluid1, min1, max1);
    rangeOr01(fluid2, min2, max2);
    // Multiplying end by end bounds the product as long as neither range goes below zero: 0.5 to 2
    // and 1 to 3 give 0.5 to 6.
    min = min1 * min2;
    max = max1 * max2;
}

}  // namespace QUtils
