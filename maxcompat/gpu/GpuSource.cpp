#include "maxcompat/gpu/GpuSource.h"

#include <cstring>

namespace maxgpu {

std::string numbered(const char* prefix, int instance) { return prefix + std::to_string(instance); }

void copyMissingFunctions(QUtils::ShaderSource& to, const QUtils::ShaderSource& from) {
    for (int i = 0; i < from.getNumFunctions(); ++i)
        if (to.findFunctionIndex(from.getFunctionName(i)) == -1)
            to.addFunction(from.getFunctionName(i), from.getFunctionBody(i));
}

bool isOutput(const char* output, const char* name) { return output && std::strcmp(output, name) == 0; }

}  // namespace maxgpu
