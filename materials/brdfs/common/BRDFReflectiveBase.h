// The BSDF plug-in base of the reflective BRDFs: SimpleBSDF's pools plus the reflective
// parameters (ReflectiveParams), bound in the constructor. Its derived plug-ins describe their
// parameters with describeParams, which starts with the reflective list.
#pragma once

#include "materials/brdfs/common/ReflectiveParams.h"
#include "materials/brdfs/common/SimpleBSDF.h"

namespace QUtils {

template <class T>
class BRDFReflectiveBase : public SimpleBSDF<T> {
public:
    explicit BRDFReflectiveBase(QuilPluginDesc* desc) : SimpleBSDF<T>(desc) {
        if (QuilParameterList* list = this->getParameterList()) reflective.bind(*list);
    }

    static void describeParams(QuilParameterListDesc& params) { ReflectiveParams::describe(params); }

protected:
    ReflectiveParams reflective;
};

}  // namespace QUtils
