// The separable kernel's texel loops (compiled per data type, channel count and group of rows)
// against a plain weighted sum in the order the filters' answers depend on: each row summed along
// u from zero, then the rows added to the result along v, whichever bands of rows hold the face.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/ptex/PtexSeparableKernel.h"

using namespace quilptex;

namespace {

double texelValue(const uint8_t* p, DataType dt)
{
    switch (dt) {
    case dt_uint8: return *p;
    case dt_uint16: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case dt_half: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return halfToFloat(v);
    }
    default: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// A 16x16 face of random texels of the type, ntxchan channels each, held in bands of
// bandRows rows.
void randomFace(FaceData& face, DataType dt, int ntxchan, int bandRows, std::mt19937& rng)
{
    const int vs = dataSize(dt), ps = vs * ntxchan;
    face.allocate(Res(4, 4), ps, size_t(16 * ps * bandRows));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 16 * 16 * ntxchan; ++i) {
        uint8_t* p = face.texel(i / ntxchan % 16, i / ntxchan / 16, ps) + size_t(i % ntxchan) * size_t(vs);
        const float x = unit(rng);
        if (dt == dt_uint8) {
            *p = uint8_t(rng());
        } else if (dt == dt_uint16) {
            const uint16_t v = uint16_t(rng());
            std::memcpy(p, &v, 2);
        } else if (dt == dt_half) {
            const uint16_t v = floatToHalf(x);
            std::memcpy(p, &v, 2);
        } else {
            std::memcpy(p, &x, 4);
        }
    }
}

}  // namespace

TEST(PtexKernel, EveryTypeChannelCountAndSizeSumsRowsInOrder)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> weight(-0.5f, 1.0f);
    const int sizes[] = {1, 2, 3, 4, 5, 7, 9};
    for (int bandRows : {16, 4, 1})
    for (DataType dt : {dt_uint8, dt_uint16, dt_half, dt_float})
        for (int ntxchan = 1; ntxchan <= 6; ++ntxchan) {
            FaceData face;
            randomFace(face, dt, ntxchan, bandRows, rng);
            ASSERT_EQ(face.bandRows(), bandRows);
            const int vs = dataSize(dt), ps = vs * ntxchan;
            for (int firstChan = 0; firstChan < std::min(ntxchan, 2); ++firstChan)
                for (int uw : sizes)
                    for (int vw : sizes) {
                        PtexSeparableKernel k;
                        k.res = face.res;
                        k.uw = uw;
                        k.vw = vw;
                        k.u = int(rng() % unsigned(16 - uw + 1));
                        k.v = int(rng() % unsigned(16 - vw + 1));
                        for (int i = 0; i < uw; ++i)
                            k.ku[i] = weight(rng);
                        for (int j = 0; j < vw; ++j)
                            k.kv[j] = weight(rng);
                        const int nchan = ntxchan - firstChan;
                        double got[8], want[8];
                        for (int c = 0; c < nchan; ++c)
                            got[c] = want[c] = double(weight(rng));
                        k.apply(got, face, PtexTexelLoops(dt, firstChan, nchan, ntxchan));
                        for (int c = 0; c < nchan; ++c)
                            for (int j = 0; j < vw; ++j) {
                                double row = 0.0;
                                for (int i = 0; i < uw; ++i) {
                                    const uint8_t* p = face.pixel(k.u + i, k.v + j, ps) +
                                                       size_t(firstChan + c) * size_t(vs);
                                    row += texelValue(p, dt) * double(k.ku[i]);
                                }
                                want[c] += row * double(k.kv[j]);
                            }
                        for (int c = 0; c < nchan; ++c)
                            ASSERT_EQ(got[c], want[c]) << "bands of " << bandRows << " rows, type " << dt << " channels " << ntxchan
                                                       << " first " << firstChan << " kernel " << uw
                                                       << "x" << vw << " channel " << c;
                    }
        }
}

// Four-channel half texels are converted four values at a time: every half value (subnormals,
// infinities and NaNs included) must read as halfToFloat reads it.
TEST(PtexKernel, FourChannelHalfTexelsReadEveryValueAsOneByOne)
{
    FaceData face;
    face.allocate(Res(7, 7), 8);  // 128 x 128 texels of four halves: every 16-bit pattern once
    for (uint32_t i = 0; i < 65536; ++i) {
        const uint16_t h = uint16_t(i);
        std::memcpy(face.texel(int(i / 4 % 128), int(i / 4 / 128), 8) + 2 * (i % 4), &h, 2);
    }
    PtexSeparableKernel k;
    k.res = face.res;
    k.uw = k.vw = 1;
    k.ku[0] = k.kv[0] = 1.0f;
    for (uint32_t t = 0; t < 16384; ++t) {
        k.u = int(t % 128);
        k.v = int(t / 128);
        double got[4] = {};
        k.apply(got, face, PtexTexelLoops(dt_half, 0, 4, 4));
        for (uint32_t c = 0; c < 4; ++c) {
            const uint16_t h = uint16_t(4 * t + c);
            const double want = 0.0 + (0.0 + double(halfToFloat(h)) * 1.0) * 1.0;
            if (std::isnan(want))
                ASSERT_TRUE(std::isnan(got[c])) << "half 0x" << std::hex << h;
            else
                ASSERT_EQ(std::memcmp(&got[c], &want, sizeof want), 0) << "half 0x" << std::hex << h;
        }
    }
}
