// Per-face texture files from arbitrary bytes: open either refuses them or every filter
// evaluates every face (the first few) at points taken from the input, without a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ptex/Ptexture.h"

using namespace quilptex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    PtexTexture* tex = PtexTexture::openMemory(std::vector<uint8_t>(data, data + size), error);
    if (!tex)
        return 0;
    // The last bytes choose the lookups, so mutations move them too.
    float look[8] = {0.5f, 0.5f, 0.3f, 0.1f, -0.1f, 0.25f, 2.0f, 0.1f};
    if (size >= sizeof look)
        std::memcpy(look, data + size - sizeof look, sizeof look);
    const float fixed[8] = {0.02f, 0.97f, 0.9f, 0.0f, 0.0f, 0.9f, 1.0f, 0.0f};
    std::vector<float> result(size_t(tex->numChannels()) + 1);
    const int faces = tex->numFaces() < 8 ? tex->numFaces() : 8;
    for (int type = PtexFilter::f_point; type <= PtexFilter::f_mitchell; ++type) {
        PtexFilter::Options opts;
        opts.filter = type;
        opts.lerp = type & 1;
        opts.sharpness = look[0];
        PtexFilter* filter = PtexFilter::getFilter(tex, opts);
        if (!filter)
            continue;
        for (int face = -1; face <= faces; ++face)
            for (const float* l : {static_cast<const float*>(look), fixed})
                filter->eval(result.data(), 0, tex->numChannels() + 1, face, l[0], l[1], l[2], l[3],
                             l[4], l[5], l[6], l[7]);
        filter->release();
    }
    tex->release();
    return 0;
}
