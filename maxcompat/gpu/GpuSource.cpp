/*
 * Builds and merges pieces of OpenCL text for texture emitters. colorPairText collects each
 * input's text in a temporary source, then appends it and brings its functions across through
 * copyMissingFunctions.
 */
#include "maxcompat/gpu/GpuSource.h"

#include <cstring>

namespace maxgpu {

std::string numbered(const char* prefix, uint32_t instance) { return prefix + std::to_string(instance); }

// When both sources hold a function of the same name, the body already in the target stays, even
// if the other differs.
void copyMissingFunctions(QUtils::ShaderSource& to, const QUtils::ShaderSource& from) {
    for (int i = 0; i < from.getNumFunctions(); ++i)
        if (to.findFunctionIndex(from.getFunctionName(i)) == -1)
            to.addFunction(from.getFunctionName(i), from.getFunctionBody(i));
}

// A null output name matches nothing.
bool isOutput(const char* output, const char* name) { return output && std::strcmp(output, name) == 0; }

void colorPairText(QUtils::RTTexInterface& self, PluginInterface* color1, PluginInterface* color2,
                   const std::string& c1, const std::string& c2, QUtils::ShaderSource& source, QUtils::OCLData& data) {
    source.printf("float4 %s = (float4)(0.0f, 0.0f, 0.0f, 1.0f), %s = (float4)(1.0f, 1.0f, 1.0f, 1.0f);\n",
                  c1.c_str(), c2.c_str());
    QUtils::ShaderSource temp[2];
    PluginInterface* const textures[2] = {color1, color2};
    const std::string* const vars[2] = {&c1, &c2};
    for (int i = 0; i < 2; ++i) {
        // The single space leaves an unconnected input with a text of length 1, which the size
        // test below skips, so its default colour stands.
        temp[i].append(" ");
        if (!textures[i]) continue;
        temp[i].append("{\n");
        self.getRTTexInterfaceSource(textures[i], "color", vars[i]->c_str(), "OCL", temp[i], data);
        temp[i].append("}\n");
    }
    for (const QUtils::ShaderSource& t : temp) {
        if (t.text().size() <= 1) continue;
        source.append(t);
        copyMissingFunctions(source, t);
    }
}

}  // namespace maxgpu
