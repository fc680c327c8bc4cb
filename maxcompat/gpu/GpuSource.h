// What the OpenCL emitters of quil_TexMax share: the instance number that names generated
// variables and functions, and the copying of a temporary source's functions.
#pragma once

#include <cstdint>
#include <string>

#include "qutils/ShaderSource.h"
#include "qutils/TextureInterfaces.h"

namespace maxgpu {

// The low 32 bits of the instance ID, printed unsigned: with bit 31 set a signed number would
// put a minus sign into the names it ends.
inline uint32_t instanceNumber(uint64_t instanceID) { return uint32_t(instanceID); }

// "<prefix><instance number>", e.g. "color1_12".
std::string numbered(const char* prefix, uint32_t instance);

// Adds each function of from that to lacks (by name), in from's order.
void copyMissingFunctions(QUtils::ShaderSource& to, const QUtils::ShaderSource& from);

bool isOutput(const char* output, const char* name);

// The two colours of a two-colour texture into c1 (opaque black when unconnected) and c2
// (opaque white): each connected one's "color" text in a block of its own, its functions copied
// where the source lacks them.
void colorPairText(QUtils::RTTexInterface& self, PluginInterface* color1, PluginInterface* color2,
                   const std::string& c1, const std::string& c2, QUtils::ShaderSource& source, QUtils::OCLData& data);

}  // namespace maxgpu
