/*
 * Registers a plug-in as the owner of an interpolation map and builds that map on request. The map
 * is initialised from a settings record that combines the plug-in's rates, thresholds and sample
 * count with two values of the render settings. Both paths accept a null sequence: building falls
 * back to fixed values and one thread, registering answers -1.
 */
#include "materials/brdfs/common/InterpolationMap.h"

#include "qutils/MaterialSettings.h"
#include "qutils/ProgressCallback.h"

namespace QUtils {

IrradianceMapSettings interpolationMapSettings(const InterpolationMapParams& p, QuilSequenceData* sequence) {
    int multipass = 1, interpolationMode = 0;
    if (sequence) {
        const MaterialSettings* found = MaterialSettings::find(sequence);
        const MaterialSettings& settings = found ? *found : MaterialSettings::defaults();
        multipass = settings.irradianceMap.multipass;
        interpolationMode = settings.irradianceMap.interpolationMode;
    }
    IrradianceMapSettings s;  // words 15 to 21 stay 0
    // Floats and ints share one run of word indices, so each index is written once and with the
    // type shown.
    s.setFloat(0, p.colorThreshold);
    s.setFloat(1, p.normalThreshold);
    s.setFloat(2, 0.0f);
    s.setFloat(3, 0.8f);
    s.setInt(4, 0);
    s.setInt(5, p.samples);
    s.setInt(6, 15);
    s.setInt(7, multipass);
    s.setInt(8, 0);
    s.setInt(9, 2);
    s.setInt(10, interpolationMode);
    s.setInt(11, 0);
    s.setInt(12, 1);
    s.setInt(13, p.minRate);
    s.setInt(14, p.maxRate);
    return s;
}

IrradianceMap* makeInterpolationMap(const InterpolationMapParams& p, QuilSequenceData* sequence) {
    IrradianceMap* map = newDefaultIrradianceMap();
    const IrradianceMapSettings settings = interpolationMapSettings(p, sequence);
    map->init(sequence ? sequence->threadCount : 1, &settings, 1);
    return map;
}

int registerInterpolationMap(IrradianceMapOwner* owner, QuilSequenceData* sequence, const char* notice) {
    if (!sequence) return -1;
    if (sequence->progress) sequence->progress->info("%s", notice);
    IrradianceMapRegistry* registry = IrradianceMapRegistry::find(sequence);
    return registry ? registry->registerOwner(owner) : -1;
}

}  // namespace QUtils
