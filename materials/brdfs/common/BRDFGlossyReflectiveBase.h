// Glossy reflection on the reflective base: the glossy parameters (GlossyParams), the sample
// handle the plug-in's glossy rays carry to the core's adaptive sampler (a new one at every
// render begin) and the reflection interpolation map, registered with the renderer at the
// first frame begin of a render when the parameters ask for it.
#pragma once

#include "materials/brdfs/common/BRDFReflectiveBase.h"
#include "materials/brdfs/common/GlossySamplerFill.h"
#include "materials/brdfs/common/InterpolationMap.h"

namespace QUtils {

// A new sample handle from the sequence data's lighting record (0 without one).
int newGlossySamplerId(QuilRenderer* renderer);

// Registers the owner's map when the parameters and the renderer's settings ask for it (see
// GlossyParams::wantsInterpolationMap).
template <class O>
void registerReflectionMap(QuilRenderer* renderer, const ReflectiveParams& reflective, const GlossyParams& glossy,
                           RefIMap<O>& map) {
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    const MaterialSettings* found = sequence ? MaterialSettings::find(sequence) : nullptr;
    if (!glossy.wantsInterpolationMap(reflective, found ? *found : MaterialSettings::defaults())) return;
    map.registerWith(sequence, "Registering reflection interpolation map for BRDFGlossyReflectiveBase\n");
}

template <class T>
class BRDFGlossyReflectiveBase : public BRDFReflectiveBase<T> {
public:
    explicit BRDFGlossyReflectiveBase(QuilPluginDesc* desc) : BRDFReflectiveBase<T>(desc), imap(this) {
        if (QuilParameterList* list = this->getParameterList()) glossy.bind(*list);
    }

    static void describeParams(QuilParameterListDesc& params) {
        BRDFReflectiveBase<T>::describeParams(params);
        GlossyParams::describe(params);
    }

    void renderBegin(QuilRenderer* renderer) override {
        BRDFReflectiveBase<T>::renderBegin(renderer);
        mapRegistered = false;
        samplerId = newGlossySamplerId(renderer);
    }
    void renderEnd(QuilRenderer* renderer) override {
        BRDFReflectiveBase<T>::renderEnd(renderer);
        mapRegistered = false;
    }
    // The parameters for the frame, then the map: at most once per render, with the values of
    // its first frame.
    void frameBegin(QuilRenderer* renderer) override {
        QuilPluginInterface::frameBegin(renderer);
        if (mapRegistered) return;
        mapRegistered = true;
        registerReflectionMap(renderer, this->reflective, glossy, imap);
    }

    // The map's parameters (RefIMap's createMap).
    InterpolationMapParams interpolationMap() const { return glossy.interpolationMap(); }

protected:
    GlossyPluginState pluginState() const {
        GlossyPluginState state;
        state.samplerId = samplerId;
        state.mapIndex = imap.getMapIndex();
        return state;
    }

    GlossyParams glossy;

private:
    int samplerId = 0;
    RefIMap<BRDFGlossyReflectiveBase> imap;
    bool mapRegistered = false;
};

}  // namespace QUtils
