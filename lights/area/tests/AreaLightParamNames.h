// The names of an area light's parameters that follow the intensity rows ("intensity_tex"), in
// registration order: the area-light rows and the light's own.
#pragma once

#include <string>
#include <vector>

#include "framework/plugin/QuilPlugin.h"

namespace areatest {

inline std::vector<std::string> namesAfterIntensity(QUtils::QuilPluginDesc* desc) {
    std::vector<std::string> names;
    const QUtils::QuilParameterListDesc* params = desc->getParameterDesc();
    bool after = false;
    for (int i = 0; i < params->getNumParams(); ++i) {
        const std::string name = params->getParamDesc(i)->name;
        if (after) names.push_back(name);
        after = after || name == "intensity_tex";
    }
    return names;
}

}  // namespace areatest
