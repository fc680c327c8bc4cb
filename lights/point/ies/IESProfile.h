// One IES photometric profile (IES LM-63 text): the lamp header, the angle lists, the candela
// table, its symmetries and luminous shape; the reader that fills it and the evaluations the
// IES lights make of it.
#pragma once

#include "framework/light/LightInterfaces.h"
#include "qutils/ErrorRecord.h"
#include "qutils/Types.h"

#include <cstdio>

namespace QUtils {

// Largest angle count per axis and largest candela table a profile may declare.
constexpr int IES_MAX_ANGLES = 1 << 14;
constexpr long long IES_MAX_CANDELA = 1 << 20;

class IESProfile {
public:
    IESProfile() = default;
    ~IESProfile() { clear(); }
    IESProfile(const IESProfile&) = delete;
    IESProfile& operator=(const IESProfile&) = delete;

    // Frees the arrays; type 2, no angles, no table, no lumens.
    void clear();

    // Reads a file into the profile (cleared first); null on success, else an error record for
    // the caller to report and release. Numbers are read in the "C" locale of the calling
    // thread only; the process's locale is never switched.
    ErrorRecord* read(const char* fileName);

    // Candela / pi in the light-frame direction L (-Z is the nadir), never negative; 1 without
    // a candela table. mode 0 nearest lower sample, 1 bilinear, 2 smooth; cutUpper darkens the
    // upper hemisphere of type C profiles.
    float getCandela(const Vector& L, int mode, bool cutUpper) const;
    // Full beam angle (radians) holding all but threshold of the peak, with the cull ratio and
    // the smallest positive candela value (0 when there is none). A profile lighting every lit
    // direction alike has no beam: a full turn, ratio 1 and nothing taken away.
    float estimateBeam(float threshold, float& cullRatio, float& minCandela) const;
    // Point of the luminous shape for uniform numbers (a, b), in the light's frame, in metres
    // (feet converted) divided by divisor.
    Vector sampleShapePoint(float a, float b, float divisor) const;
    // Words the profile block takes from its start (header, angles, table, lookup tables).
    int profileBlockWords() const;
    // Allocates the record's data block (start + profileBlockWords() words) and writes the
    // profile block from word start on.
    void buildRTProfileBlock(RTLightRecord* record, int start) const;

    bool hasCandela() const { return candela != nullptr; }

    int photometricType = 2;
    int numHorizontal = 0;
    float* horizontalAngles = nullptr;
    int numVertical = 0;
    float* verticalAngles = nullptr;
    float* candela = nullptr;
    bool mirrorA = false;
    bool mirrorB = false;
    bool rotational = false;
    float horizontalOffset = 0.0f;
    float horizontalScale = 1.0f;
    float lastHorizontal = 0.0f;
    float firstHorizontal = 0.0f;
    float totalLumens = 0.0f;
    int shapeCode = 0;
    float width = 0.0f, length = 0.0f, height = 0.0f;
    int unitsType = 2;

private:
    struct Knot {
        int index;
        float angle;
    };
    ErrorRecord* readOpen(std::FILE* file, const char* fileName);
    static float noBeam(float& cullRatio, float& minCandela);
    void deriveSymmetry();
    void classifyShape();
    float sample(int h, int v) const { return candela[h * numVertical + v]; }
    // The column at virtual position k past either end of the horizontal list.
    Knot horizontalKnot(int k) const;
    Knot verticalKnot(int k) const;
    float bilinear(float h, float v, int hi, int vi) const;
    float smooth(float h, float v, int hi, int vi) const;
    float horizontalAt(float h, int hi, int v, bool smoothAxis) const;
};

}  // namespace QUtils
