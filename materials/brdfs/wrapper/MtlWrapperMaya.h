// MtlWrapperMaya: MtlWrapper that reflection and refraction rays see as opaque black.
#pragma once

#include "materials/brdfs/wrapper/MtlWrapper.h"

namespace QUtils {

class MtlWrapperMaya : public MtlWrapper {
public:
    using MtlWrapper::MtlWrapper;
    int shade(QuilContext& sc) override;
};

}  // namespace QUtils
