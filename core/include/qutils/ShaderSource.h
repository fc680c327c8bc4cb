// Stand-in for the core's GPU source builder: the text that plug-ins append for the core's
// GPU path and material description. The stand-in only collects the text.
#pragma once

#include <string>

namespace QUtils {

class ShaderSource {
public:
    void append(const char* text) { source += text ? text : ""; }
    const std::string& text() const { return source; }

private:
    std::string source;
};

// Data the GPU path gathers alongside the source (buffers, parameters); empty in the stand-in.
class OCLData {};

}  // namespace QUtils
