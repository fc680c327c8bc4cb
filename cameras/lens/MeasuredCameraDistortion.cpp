/*
 * Keeps the current distortion polynomial of one lens and applies polynomials to pixels. Loading
 * peeks at the first line of the file, then either rebuilds the calibration table and leaves the
 * current coefficients alone, or reads a measured profile and fits those coefficients to it.
 * Choosing a focal length is what turns table entries into current coefficients. The pixel mapping
 * takes its coefficients from the caller, so it needs only the frame, and an image size has to be
 * set before it changes a position.
 */
#include "cameras/lens/MeasuredCameraDistortion.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "cameras/lens/LensText.h"

namespace QUtils {

namespace {

const double identityCoefficients[LENS_COEFFICIENTS] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

// The calibration table and the samples of a profile grow in steps of this many.
constexpr int tableGrowthStep = 100;

}  // namespace

MeasuredCameraDistortion::MeasuredCameraDistortion()
    : gridBorder{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, radius(0.0f), inverseRadius(0.0f), centreX(0.0), centreY(0.0),
      calibrationTable(tableGrowthStep) {
    std::memcpy(coefficients, identityCoefficients, sizeof coefficients);
}

void MeasuredCameraDistortion::init(ErrorRecordRef& error, const char* fileName) {
    error.release();
    char firstLine[lens::maxLineLength + 1] = "";
    {
        // The parsers below are given the name, not this handle, so the inner block closes the
        // file before either starts. A null name ends in the same error as a file that does not
        // open.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fileName ? std::fopen(fileName, "r") : nullptr, std::fclose);
        if (!file) {
            makeErrorRecord(error, "QUtils::MeasuredCameraDistortion::init", -1, "Cannot open input file `%s'",
                            fileName ? fileName : "");
            return;
        }
        lens::LineReader lines(file.get());
        if (lines.next() != lens::LineReader::End)
            std::memcpy(firstLine, lines.text(), sizeof firstLine);
    }
    if (std::strncmp(firstLine, "version", 7) == 0) {
        loadDistortionProfile(error, fileName, calibrationTable);
        return;
    }
    LensProfileSamples samples(tableGrowthStep);
    readLensProfile(error, fileName, samples);
    if (error.empty())
        fitDistortion(samples);
}

void MeasuredCameraDistortion::setImageSize(int width, int height) {
    centreX = width * 0.5;
    centreY = height * 0.5;
    radius = static_cast<float>(std::sqrt(centreX * centreX + centreY * centreY));
    inverseRadius = 1.0f / radius;
}

void MeasuredCameraDistortion::selectFocalLength(float focalLength) {
    const LensCalibration* below = nullptr;
    const LensCalibration* above = nullptr;
    for (int i = 0; i < calibrationTable.count(); ++i) {
        const LensCalibration& entry = calibrationTable[i];
        // An exact match wins whatever its flags, even after neighbours were found.
        if (entry.focalLength == focalLength) {
            std::memcpy(coefficients, entry.coefficients, sizeof coefficients);
            return;
        }
        if (!(entry.flags & 1))
            continue;
        // The strict comparisons keep the first of several entries with the same focal length.
        if (entry.focalLength < focalLength && (!below || entry.focalLength > below->focalLength))
            below = &entry;
        if (entry.focalLength > focalLength && (!above || entry.focalLength < above->focalLength))
            above = &entry;
    }
    if (below && above) {
        // For 35 between 24 and 50, t is 11 / 26, about 0.42. The divisor is positive because
        // below lies under the focal length and above over it.
        const float t = (focalLength - below->focalLength) / (above->focalLength - below->focalLength);
        for (int j = 0; j < LENS_COEFFICIENTS; ++j)
            coefficients[j] = (1.0 - t) * below->coefficients[j] + t * above->coefficients[j];
    } else if (below || above) {
        std::memcpy(coefficients, (below ? below : above)->coefficients, sizeof coefficients);
    }
}

void MeasuredCameraDistortion::getCoefficients(double k[LENS_COEFFICIENTS]) const {
    std::memcpy(k, coefficients, sizeof coefficients);
}

void MeasuredCameraDistortion::distortPixel(double px, double py, const double k[LENS_COEFFICIENTS], double& outX,
                                            double& outY) const {
    // An empty image has no frame to act in (1/R would be infinite).
    if (!(radius > 0.0f)) {
        outX = px;
        outY = py;
        return;
    }
    double x, y;
    applyLensPolynomial(k, (px - centreX) * inverseRadius, (py - centreY) * inverseRadius, x, y);
    outX = x * radius + centreX;
    outY = y * radius + centreY;
}

}  // namespace QUtils
