// Raw texel values (integers as stored, half and float as floats) read as doubles, one reader
// per data type, and the choice of a texel loop compiled for each type and small channel count.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/ptex/PtexFile.h"

namespace quilptex {

// One raw value of an integer or float type, as stored.
template <class T> struct ReadStored {
    static constexpr int size = sizeof(T);
    static double read(const uint8_t* p)
    {
        T v;
        std::memcpy(&v, p, sizeof(T));
        return double(v);
    }
};
typedef ReadStored<uint8_t> ReadUint8;
typedef ReadStored<uint16_t> ReadUint16;
typedef ReadStored<float> ReadFloat;

struct ReadHalf {
    static constexpr int size = 2;
    static double read(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return halfToFloat(v);
    }
};

// The first Channels values of a texel, as the reader reads them one by one.
template <class Read, int Channels> struct TexelValues {
    static void read(const uint8_t* p, double (&out)[Channels])
    {
        for (int c = 0; c < Channels; ++c)
            out[c] = Read::read(p + c * Read::size);
    }
};

// Four half values at once: halfToFloat's steps on four lanes of a vector register, which give
// each value the float halfToFloat gives it.
template <> struct TexelValues<ReadHalf, 4> {
    typedef uint32_t Lanes __attribute__((vector_size(16)));
    typedef float FloatLanes __attribute__((vector_size(16)));

    static void read(const uint8_t* p, double (&out)[4])
    {
        uint16_t h[4];
        std::memcpy(h, p, sizeof h);
        const Lanes half = {h[0], h[1], h[2], h[3]};
        const Lanes bits = (half & 0x7fff) << 13;
        const FloatLanes finite = reinterpret_cast<FloatLanes>(bits) * 0x1p112f;
        const Lanes magnitude =
            bits >= 0x0f800000u ? bits | 0x7f800000u : reinterpret_cast<Lanes>(finite);
        const FloatLanes value = reinterpret_cast<FloatLanes>(magnitude | (half & 0x8000) << 16);
        for (int c = 0; c < 4; ++c)
            out[c] = double(value[c]);
    }
};

// Loop<Read, Channels>::run for the reader of the data type and one to four channels, Channels 0
// for any other count: the texel loops of the filters are compiled for each of these.
template <template <class, int> class Loop, class Read>
auto loopForChannels(int nchan) -> decltype(&Loop<Read, 0>::run)
{
    switch (nchan) {
    case 1: return Loop<Read, 1>::run;
    case 2: return Loop<Read, 2>::run;
    case 3: return Loop<Read, 3>::run;
    case 4: return Loop<Read, 4>::run;
    default: return Loop<Read, 0>::run;
    }
}

template <template <class, int> class Loop>
auto loopFor(DataType dt, int nchan) -> decltype(&Loop<ReadFloat, 0>::run)
{
    switch (dt) {
    case dt_uint8: return loopForChannels<Loop, ReadUint8>(nchan);
    case dt_uint16: return loopForChannels<Loop, ReadUint16>(nchan);
    case dt_half: return loopForChannels<Loop, ReadHalf>(nchan);
    default: return loopForChannels<Loop, ReadFloat>(nchan);
    }
}

}  // namespace quilptex
