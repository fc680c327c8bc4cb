// What every filter shares: argument checks, the constant-neighbourhood shortcut, the resolution
// that fits a filter width, and kernel positions rounded to integers.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/ptex/PtexFile.h"

namespace quilptex {

// Subface chains never nest deeper than this; a file whose adjacency loops is cut off here.
constexpr int kMaxDepth = 16;

// The channel count to filter (at most what the file has from firstChan on); 0 for a bad result
// pointer, channel range or face ID.
inline int channelsToFilter(PtexFile& file, const float* result, int firstChan, int nChannels,
                            int faceid)
{
    const int ntxchan = file.numChannels();
    if (!result || nChannels <= 0 || firstChan < 0 || firstChan >= ntxchan || faceid < 0 ||
        faceid >= file.numFaces())
        return 0;
    return nChannels < ntxchan - firstChan ? nChannels : ntxchan - firstChan;
}

// A face whose whole neighbourhood is constant filters to its constant: written, true.
inline bool constantNeighbourhood(PtexFile& file, float* result, int firstChan, int nchan,
                                  int faceid)
{
    if (!file.faceInfo(faceid).isNeighborhoodConstant())
        return false;
    const DataType dt = file.dataType();
    convertToFloat(result, file.constData(faceid) + firstChan * dataSize(dt), dt, nchan);
    return true;
}

// True when every value is finite: x - x is 0 for a finite x and NaN for an infinite or NaN one,
// so the differences add up to 0 exactly when all are finite (one branch, no per-value test).
inline bool allFinite(std::initializer_list<float> values)
{
    float sum = 0.0f;
    for (float x : values)
        sum += x - x;
    return sum == 0.0f;
}

// Zeroes a look-up's n per-channel sums (room for at least four): the first four in fixed stores,
// as a fill sized by the count becomes a library call on every look-up.
inline void clearSums(double* sums, int n)
{
    for (int c = 0; c < 4; ++c)
        sums[c] = 0.0;
    for (int c = 4; c < n; ++c)
        sums[c] = 0.0;
}

// floor(x) and ceil(x) as integers for |x| below 2^31 (the filters clamp their positions to a few
// faces' texels): the same values as the library's, in fewer steps on the kernel's critical path.
inline int floorToInt(float x)
{
    const int i = int(x);
    return i - int(float(i) > x);
}

inline int ceilToInt(float x)
{
    const int i = int(x);
    return i + int(float(i) < x);
}

// ceil(log2(1 / w)) read from the float's exponent: exact, no rounding error.
inline int calcResFromWidth(float w)
{
    uint32_t bits;
    std::memcpy(&bits, &w, 4);
    return 127 - int((bits >> 23) & 0xff);
}

}  // namespace quilptex
