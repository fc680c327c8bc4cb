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
