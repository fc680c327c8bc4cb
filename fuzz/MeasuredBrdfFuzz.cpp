// The measured BRDF table on arbitrary input: a header of image size, angular counts,
// resolution and term counts (signed, so zero and negative values come up), then pixel values
// taken as raw floats (NaN, infinities and negatives included). The table is set up over a
// usable table built first; the harness checks that a layout it refuses, or a build beyond the
// limits, leaves the earlier representation in place, and then looks up, samples and evaluates
// every path of the material's reads.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "materials/brdfs/sampled/FactoredImportance.h"
#include "materials/brdfs/sampled/tests/SyntheticTable.h"

namespace {

using namespace QUtils;

void check(bool ok) {
    if (!ok) std::abort();
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int8_t byte() { return at < size ? int8_t(data[at++]) : 0; }
    float value() {
        if (size <= at || size - at < 4) return 0.5f;
        float f;
        std::memcpy(&f, data + at, 4);
        at += 4;
        return f;
    }
};

// A small usable table to build first.
void fillStart(sampledtest::ImageBuffer& image) {
    image.fill(2, 4, [](const sampledtest::Angles& a) { return Color(float(1.0 - a.thetaH), 0.5f, float(a.phiD)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const int width = in.byte(), height = in.byte();
    const int nThetaD = in.byte() % 16, nPhiD = in.byte() % 16;
    const int r = in.byte() % 9, j = in.byte() % 6, k = in.byte() % 6;
    const bool huge = (in.byte() & 1) != 0;

    sampledtest::ImageBuffer image(width > 0 ? width : 0, height > 0 ? height : 0);
    image.width = width;  // the size as the buffer reports it, however odd
    image.height = height;
    for (AColor& p : image.pixels) p = AColor(Color(in.value(), in.value(), in.value()), 1.0f);

    sampledtest::ImageBuffer start(8, 4);
    fillStart(start);
    SampledTable table;
    PhongLobeFit fit(table);
    FactoredImportance importance(fit);
    check(table.setUp(&start, 2, 4) == SampledTable::Layout::ok);
    check(importance.build(3, 1, 3, 3, 2, 1) == FactoredImportance::BuildResult::built);
    const float startScale = importance.colorScale(), startExponent = fit.exponent;

    const SampledTable::Layout layout = table.setUp(&image, nThetaD, nPhiD);
    check((layout == SampledTable::Layout::ok) == table.usable());
    if (layout != SampledTable::Layout::ok) {
        check(importance.colorScale() == startScale && fit.exponent == startExponent);
    } else {
        check(table.thetaDBlocks > 0 && table.phiDRows > 0);
        check(table.blockWidth * table.thetaDBlocks == width && table.blockHeight * table.phiDRows == height);
        const int b = nPhiD > 1 ? r : 1;
        const FactoredImportance::BuildResult result =
            huge ? importance.build(1 << 12, 1 << 12, r, r, j, k) : importance.build(r, b, r, r, j, k);
        if (result == FactoredImportance::BuildResult::refused)
            check(importance.colorScale() == startScale && fit.exponent == startExponent);
    }

    const Vector directions[] = {{0, 0, 1}, {0.6f, 0.0f, 0.8f}, {-0.36f, 0.48f, 0.8f}, {0.0f, -1.0f, 0.0f},
                                 {0.0f, 0.6f, -0.8f}};
    const float numbers[] = {0.0f, 0.3f, 1.0f};
    for (const Vector& v : directions) {
        for (const Vector& l : directions) {
            table.lookup(l, v);
            const PhongLobeFit::Params p = fit.directionToParams(v, l);
            Color value;
            fit.resampledValue(float(p.uh), float(p.vh), float(p.uo), float(p.vo), value);
        }
        for (const float a : numbers)
            for (const float c : numbers) {
                Vector l;
                float p = 0.0f;
                importance.sampleDirection(v, a, c, 1.0f - c, l, p);
            }
    }
    return 0;
}
