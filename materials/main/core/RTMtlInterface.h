// The GPU interface of a material ("EXT_RTMTL"): the OpenCL text the core's GPU path builds its
// kernels from, item by item, and the material's plain-text description (target
// "MaterialDescriptor"). Shared by every material library that has a GPU description.
#pragma once

#include <cstdint>
#include <string>

#include "framework/plugin/PluginBase.h"
#include "qutils/ShaderSource.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class RTMtlInterface : public PluginInterface {
public:
    static constexpr InterfaceID ID = 0x77C0A07E;  // 2009112702

    InterfaceID getInterfaceID() const override { return ID; }
    const char* getInterfaceName() const override { return "EXT_RTMTL"; }

    // Writes the text of the item into source under the result variable for the target; 1 when
    // it wrote some, 0 for an item it does not know or a texture that gives no GPU code.
    virtual int emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                                 OCLData& data) = 0;
};

// The number that tells a material's GPU variables apart in one kernel: its whole instance ID,
// unsigned (printed with "%llu"), so that no two instances share names and the number always
// reads as a part of an identifier.
using GpuInstanceNumber = unsigned long long;
inline GpuInstanceNumber gpuInstanceNumber(uint64_t instanceID) { return instanceID; }

// A kernel variable: prefix followed by the instance number, never cut.
inline std::string gpuVariableName(const char* prefix, GpuInstanceNumber n) { return prefix + std::to_string(n); }

}  // namespace QUtils
