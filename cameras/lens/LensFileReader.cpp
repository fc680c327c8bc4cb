// The .qulens reader: a version line, then calibrations between "# Calibration photo #N begin"
// and "... end" lines, each a list of key=value lines.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "cameras/lens/LensText.h"
#include "cameras/lens/MeasuredCameraDistortion.h"

namespace QUtils {

namespace {

const char* const lensFileSource = "QUtils::loadDistortionProfile";

enum LensFileField { FIELD_PHOTO_FILE = LENS_COEFFICIENTS, FIELD_FOCAL_LENGTH, FIELD_FLAGS };

const struct {
    const char* key;
    int field;  // a LensCoefficient or a LensFileField
} lensFileKeys[] = {
    {"calibrationPhotoFile", FIELD_PHOTO_FILE},
    {"focalLength", FIELD_FOCAL_LENGTH},
    {"flags", FIELD_FLAGS},
    {"k0", LENS_K0},
    {"k1", LENS_K1},
    {"k2", LENS_K2},
    {"squeeze", LENS_SQUEEZE},
    {"lambda_x", LENS_LAMBDA_X},
    {"lambda_y", LENS_LAMBDA_Y},
};

// The pieces of a scanf pattern the format's lines use: a blank skips any white space, other
// characters match themselves, "%d" is white space, an optional sign and digits.
const char* skipSpace(const char* p) {
    while (lens::isCSpace(*p))
        ++p;
    return p;
}

bool scanLiteral(const char*& p, const char* literal) {
    const size_t n = std::strlen(literal);
    if (std::strncmp(p, literal, n) != 0)
        return false;
    p += n;
    return true;
}

// The value saturates at the limits of int.
bool scanInt(const char*& p, int& value) {
    const char* q = skipSpace(p);
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-')
        ++q;
    if (!lens::isCDigit(*q))
        return false;
    long long magnitude = 0;
    for (; lens::isCDigit(*q); ++q)
        magnitude = std::min(magnitude * 10 + (*q - '0'), 1LL << 32);
    const long long signedValue = negative ? -magnitude : magnitude;
    value = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, signedValue)));
    p = q;
    return true;
}

// "version %d.%d": the numbers the line gives; 42 and 5 stand for those it does not give.
void scanVersion(const char* line, int& major, int& minor) {
    major = 42;
    minor = 5;
    const char* p = line;
    if (!scanLiteral(p, "version") || !scanInt(p, major) || !scanLiteral(p, "."))
        return;
    scanInt(p, minor);
}

enum PhotoMarker { NO_MARKER, MARKER_BEGIN, MARKER_END };

// "# Calibration photo #%d %s", its word "begin" or "end".
PhotoMarker scanPhotoMarker(const char* line) {
    const char* p = line;
    int number;
    if (!scanLiteral(p, "#") || !scanLiteral(p = skipSpace(p), "Calibration") ||
        !scanLiteral(p = skipSpace(p), "photo") || !scanLiteral(p = skipSpace(p), "#") || !scanInt(p, number))
        return NO_MARKER;
    p = skipSpace(p);
    const char* wordEnd = p;
    while (*wordEnd && !lens::isCSpace(*wordEnd))
        ++wordEnd;
    const size_t n = static_cast<size_t>(wordEnd - p);
    if (n == 5 && std::strncmp(p, "begin", 5) == 0)
        return MARKER_BEGIN;
    if (n == 3 && std::strncmp(p, "end", 3) == 0)
        return MARKER_END;
    return NO_MARKER;
}

void setDefaults(LensCalibration& entry) {
    static const double identity[LENS_COEFFICIENTS] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    std::memcpy(entry.coefficients, identity, sizeof identity);
    entry.calibrationPhotoFile[0] = 0;
    entry.focalLength = 0.0f;
    entry.flags = 0;
}

// Sets the entry's field from a "key=value" line; false when the value does not read. A line
// that names no key changes nothing.
bool readKeyLine(const char* line, LensCalibration& entry) {
    for (const auto& key : lensFileKeys) {
        const size_t n = std::strlen(key.key);
        if (std::strncmp(line, key.key, n) != 0 || line[n] != '=')
            continue;
        const char* value = line + n + 1;
        if (key.field == FIELD_PHOTO_FILE) {
            std::strncpy(entry.calibrationPhotoFile, value, sizeof entry.calibrationPhotoFile - 1);
            entry.calibrationPhotoFile[sizeof entry.calibrationPhotoFile - 1] = 0;
            return true;
        }
        double number;
        if (!lens::parseStrictDecimal(value, number))
            return false;
        if (key.field == FIELD_FOCAL_LENGTH) {
            const float focalLength = static_cast<float>(number);
            if (!std::isfinite(focalLength))
                return false;
            entry.focalLength = focalLength;
            return true;
        }
        if (key.field == FIELD_FLAGS)
            return lens::truncateToInt(number, entry.flags);
        entry.coefficients[key.field] = number;
        return true;
    }
    return true;
}

}  // namespace

void loadDistortionProfile(ErrorRecordRef& error, const char* fileName, LensCalibrationTable& table) {
    error.release();
    table.setCount(0);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fileName ? std::fopen(fileName, "r") : nullptr, std::fclose);
    if (!file) {
        makeErrorRecord(error, lensFileSource, 101, "Cannot open lens file `%s'", fileName ? fileName : "");
        return;
    }
    lens::LineReader lines(file.get());
    int lineIndex = 0;
    auto badLine = [&] { makeErrorRecord(error, lensFileSource, 103, "Bad format on line %d", lineIndex); };

    const lens::LineReader::Result first = lines.next();
    if (first == lens::LineReader::End)
        return;
    if (first == lens::LineReader::TooLong)
        return badLine();
    lines.trimLineEnd();
    int major, minor;
    scanVersion(lines.text(), major, minor);
    if (major != 0) {
        makeErrorRecord(error, lensFileSource, 102, "Unsupported .qulens file format - it is version %d.%d, expected %d.x",
                        major, minor, 0);
        return;
    }

    int current = -1;  // index of the entry being read, -1 outside entries
    for (lens::LineReader::Result r; (r = lines.next()) != lens::LineReader::End;) {
        ++lineIndex;
        if (r == lens::LineReader::TooLong)
            return badLine();
        lines.trimLineEnd();
        const char* line = lines.text();
        switch (scanPhotoMarker(line)) {
        case MARKER_BEGIN:
            if (table.count() == maxLensCalibrations)
                return badLine();
            setDefaults(*lens::appendGrowing(table));
            current = table.count() - 1;
            break;
        case MARKER_END:
            current = -1;
            break;
        case NO_MARKER:
            if (current >= 0 && !readKeyLine(line, table[current]))
                return badLine();
            break;
        }
    }
}

}  // namespace QUtils
