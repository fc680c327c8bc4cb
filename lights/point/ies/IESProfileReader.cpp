// The IES LM-63 text reader: header lines up to TILT, the lamp and ballast lines, the angle
// lists and the candela table. The file is untrusted: counts are checked before they size
// anything, and a read error or early end of file ends a list (what is missing stays 0).
#include <cmath>
#include <cstring>
#include <strings.h>

#include "qutils/ErrorRecord.h"
#include "lights/point/ies/IESProfile.h"
#include "platform/os/ThreadCLocale.h"

namespace QUtils {

namespace {

constexpr int LINE_SIZE = 512;

ErrorRecord* formatError(const char* fileName) {
    ErrorRecord* record;
    makeErrorRecord(&record, 0, -1, "Error in IES profile format \"%s\"", fileName);
    return record;
}

// Reads up to n floats, each with "%f"; stops at the first that does not scan.
void readFloats(std::FILE* file, float* values, int n, const char* format) {
    // Conversions skip leading white space, line ends included, so one list may wrap over several
    // text lines.
    for (int i = 0; i < n; ++i)
        if (std::fscanf(file, format, &values[i]) != 1)
            return;
}

// Memory comes from plain operator new because clear() returns it with operator delete; a new[]
// here would not match.
float* zeroedFloats(long long n) {
    float* values = static_cast<float*>(::operator new(size_t(n) * sizeof(float)));
    std::memset(values, 0, size_t(n) * sizeof(float));
    return values;
}

}  // namespace

// The pointers are nulled after freeing, so the destructor can run this again. Symmetry flags and
// shape dimensions keep their old values until the next read sets them.
void IESProfile::clear() {
    ::operator delete(horizontalAngles);
    ::operator delete(verticalAngles);
    ::operator delete(candela);
    horizontalAngles = verticalAngles = candela = nullptr;
    photometricType = 2;
    numHorizontal = numVertical = 0;
    totalLumens = 0.0f;
}

// Every error return happens before the first array is allocated, so a failed read leaves no
// candela table and getCandela answers 1 in each direction.
ErrorRecord* IESProfile::read(const char* fileName) {
    clear();
    ErrorRecord* record;
    if (!fileName || !fileName[0]) {
        makeErrorRecord(&record, 0, -1, "No IES profile specified");
        return record;
    }
    std::FILE* file = std::fopen(fileName, "rt");
    if (!file) {
        makeErrorRecord(&record, 0, -1, "Cannot open IES profile \"%s\"", fileName);
        return record;
    }
    ThreadCLocale cLocale;
    // Allocation in readOpen can throw. The file is closed here, while arrays already stored in
    // members remain owned by the profile and are freed by clear().
    try {
        record = readOpen(file, fileName);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    return record;
}

ErrorRecord* IESProfile::readOpen(std::FILE* file, const char* fileName) {
    char line[LINE_SIZE];
    for (;;) {
        if (!std::fgets(line, sizeof line, file)) {
            ErrorRecord* record;
            makeErrorRecord(&record, 0, -1, "File \"%s\" does not contain photometric data", fileName);
            return record;
        }
        if (strncasecmp(line, "TILT=", 5) == 0)
            break;
    }
    char tilt[20] = "";
    // The width of 19 leaves room for the terminator in the 20-character buffer.
    if (std::sscanf(line, "TILT= %19s", tilt) != 1)
        tilt[0] = 0;
    // An inline tilt block follows this line; four lines are skipped and none of their values is
    // used.
    if (strcasecmp(tilt, "INCLUDE") == 0)
        for (int i = 0; i < 4 && std::fgets(line, sizeof line, file); ++i) {
        }

    int lamps = 1, numV = 0, numH = 0, type = 0, units = 1;
    float lumensPerLamp = 0.0f, multiplier = 1.0f;
    width = length = height = 0.0f;
    // The vertical count comes before the horizontal one, and all ten fields must convert or the
    // file is rejected.
    if (std::fscanf(file, "%i %f %f %i %i %i %i %f %f %f", &lamps, &lumensPerLamp, &multiplier, &numV, &numH, &type,
                    &units, &width, &length, &height) < 10)
        return formatError(fileName);
    photometricType = type;
    // A lone negative length is moved to width so that classifyShape finds a disc: 0, -0.3, 0
    // becomes width -0.3, code 2, sampled with radius 0.15. The swap must therefore precede
    // classification.
    if (width == 0.0f && height == 0.0f && length < 0.0f) {
        width = length;
        length = 0.0f;
    }
    totalLumens = float(lamps) * lumensPerLamp;
    unitsType = units == 1 ? 1 : 2;
    classifyShape();

    float ballast = 1.0f, lampFactor = 1.0f, watts = 0.0f;
    // Only the ballast factor scales the table below, but all three numbers must be consumed to
    // reach the angle lists.
    if (std::fscanf(file, "%f %f %f", &ballast, &lampFactor, &watts) < 3)
        return formatError(fileName);
    // The counts size the arrays: no negative, empty or absurd tables.
    if (numV <= 0 || numH <= 0 || numV > IES_MAX_ANGLES || numH > IES_MAX_ANGLES ||
        (long long)numV * numH > IES_MAX_CANDELA)
        return formatError(fileName);

    numVertical = numV;
    numHorizontal = numH;
    verticalAngles = zeroedFloats(numV);
    horizontalAngles = zeroedFloats(numH);
    readFloats(file, verticalAngles, numV, "%f");
    readFloats(file, horizontalAngles, numH, "%f");
    lastHorizontal = horizontalAngles[numH - 1];
    firstHorizontal = horizontalAngles[0];
    // Needs photometricType and the first and last horizontal angles, so it runs after the lists
    // are read.
    deriveSymmetry();

    const long long count = (long long)numV * numH;
    candela = zeroedFloats(count);
    // The file order matches sample(): all vertical values of the first horizontal angle, then
    // those of the next, so no reordering is needed.
    readFloats(file, candela, int(count), " %f ");
    const float scale = multiplier * ballast;
    for (long long i = 0; i < count; ++i)
        candela[i] *= scale;
    return nullptr;
}

// Decides from the range of horizontal angles which half or quadrant getCandela folds directions
// into. For type 1, a list ending at 90 mirrors both axes, one ending at 180 mirrors only A, and a
// full list ending at 360 mirrors neither.
void IESProfile::deriveSymmetry() {
    mirrorA = mirrorB = rotational = false;
    horizontalOffset = 0.0f;
    horizontalScale = 1.0f;
    if (photometricType == 1) {
        if (lastHorizontal < 90.001f) {
            mirrorA = mirrorB = true;
        } else if (lastHorizontal < 180.001f) {
            mirrorA = true;
        } else if (std::fabs(lastHorizontal - 270.0f) < 1e-6f && std::fabs(firstHorizontal - 90.0f) < 0.001f) {
            mirrorB = true;
            // getCandela only tests this for being nonzero, then folds x to the negative side, so
            // angles land between 90 and 270.
            horizontalOffset = 90.0f;
        }
    } else if (photometricType == 2 || photometricType == 3) {
        mirrorA = std::fabs(firstHorizontal) < 1e-5f && lastHorizontal - 90.0001f <= 0.0f;
    }
}

// The signs of the dimensions select the case sampleShapePoint uses, negative ones marking round
// extents. Width -0.2, length 0, height 0.1 gives code 4, a cylinder wall of radius 0.1.
// Combinations that match no branch become a point.
void IESProfile::classifyShape() {
    const float w = width, l = length, h = height;
    if (w == 0.0f && l == 0.0f && h == 0.0f)
        shapeCode = 0;
    else if (w >= 0.0f && l >= 0.0f && h >= 0.0f)
        shapeCode = 1;
    else if (w < 0.0f && l == 0.0f && h == 0.0f)
        shapeCode = 2;
    else if (w < 0.0f && l == 0.0f && h < 0.0f)
        shapeCode = 3;
    else if (w < 0.0f && l == 0.0f && h > 0.0f)
        shapeCode = 4;
    else if (w == 0.0f && l > 0.0f && h < 0.0f)
        shapeCode = 5;
    else if (w > 0.0f && l == 0.0f && h < 0.0f)
        shapeCode = 6;
    else if (w < 0.0f && l > 0.0f && h >= 0.0f)
        shapeCode = 7;
    else if (w > 0.0f && l < 0.0f && h >= 0.0f)
        shapeCode = 8;
    else if (w < 0.0f && l > 0.0f && h < 0.0f)
        shapeCode = 9;
    else if (w > 0.0f && l < 0.0f && h < 0.0f)
        shapeCode = 10;
    else
        shapeCode = 0;
}

}  // namespace QUtils
