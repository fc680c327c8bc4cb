// The lens distortion of the physical camera: one six-coefficient polynomial that maps image
// positions, chosen per focal length from the calibrations of a .qulens lens file or fitted to
// a measured lens profile. Both files come from outside and are read as untrusted text.
#pragma once

#include "framework/plugin/Table.h"
#include "qutils/ErrorRecord.h"

namespace QUtils {

// Coefficient order of the distortion polynomial, everywhere.
enum LensCoefficient { LENS_K0, LENS_K1, LENS_K2, LENS_SQUEEZE, LENS_LAMBDA_X, LENS_LAMBDA_Y, LENS_COEFFICIENTS };

// One calibrated focal length of a .qulens file.
struct LensCalibration {
    double coefficients[LENS_COEFFICIENTS];  // k0, k1, k2, squeeze, lambda_x, lambda_y
    char calibrationPhotoFile[260];
    float focalLength;  // millimetres
    int flags;          // bit 0: usable for interpolation
};

// Grid columns and rows that a profile's "Arry" line names as its border.
struct LensGridBorder {
    int firstColumn, lastColumn, firstRow, lastRow;

    bool contains(int column, int row) const {
        return column == firstColumn || column == lastColumn || row == firstRow || row == lastRow;
    }
};

// One grid point of a measured profile: where it was photographed and where it belongs.
struct LensProfileSample {
    int column, row;
    double measured[2];
    double expected[2];
};

typedef Table<LensCalibration> LensCalibrationTable;
typedef Table<LensProfileSample> LensProfileSamples;

// Most entries a .qulens file and samples a profile may give: past them the reading fails, so
// the memory a file can claim, and the fit's time, stay bounded.
constexpr int maxLensCalibrations = 10000;
constexpr int maxLensProfileSamples = 100000;

// The polynomial in normalised coordinates: x' = x (k0 + k1 (x² + (1 + λx) y²) + k2 r⁴),
// y' = y (k0 + squeeze (k1 (x² + (1 + λy) y²) + k2 r⁴)).
inline void applyLensPolynomial(const double k[LENS_COEFFICIENTS], double x, double y, double& outX, double& outY) {
    const double x2 = x * x, y2 = y * y;
    const double r4 = (x2 + y2) * (x2 + y2);
    outX = x * (k[LENS_K0] + k[LENS_K1] * (x2 + (1.0 + k[LENS_LAMBDA_X]) * y2) + k[LENS_K2] * r4);
    outY = y * (k[LENS_K0] + k[LENS_SQUEEZE] * (k[LENS_K1] * (x2 + (1.0 + k[LENS_LAMBDA_Y]) * y2) + k[LENS_K2] * r4));
}

// The .qulens reader: empties the table and fills it with the file's calibrations. On failure
// the error names the reason; entries read before a failing line stay.
void loadDistortionProfile(ErrorRecordRef& error, const char* fileName, LensCalibrationTable& table);

// Sorts the values in place and returns their median (the mean of the middle two for an even
// count, 0 for none). NaN sorts last.
double medianOf(Table<double>& values);

// Accumulates a fit error over pairs of points.
class ErrorAccumulationFunction {
public:
    virtual ~ErrorAccumulationFunction() {}
    virtual void reset() = 0;
    // Adds the error of point against the expected position of sample.
    virtual void accumulate(const double point[2], const LensProfileSample& sample) = 0;
    virtual double getError() = 0;
};

class EAFSumSquaredDistances final : public ErrorAccumulationFunction {
public:
    void reset() override { total = 0.0; }
    void accumulate(const double point[2], const LensProfileSample& sample) override {
        const double dx = point[0] - sample.expected[0], dy = point[1] - sample.expected[1];
        total += dx * dx + dy * dy;
    }
    double getError() override { return total; }

private:
    double total = 0.0;
};

class MeasuredCameraDistortion {
public:
    MeasuredCameraDistortion();

    // Loads a lens file: a .qulens file (first line begins with "version") rebuilds the
    // calibration table; anything else is read as a measured profile and refits the current
    // coefficients. On failure the error holds the reason and the state read before stays.
    void init(ErrorRecordRef& error, const char* fileName);

    // The frame the polynomial acts in: centre and half diagonal of an image in pixels.
    void setImageSize(int width, int height);
    // Current coefficients for a focal length in millimetres, from the calibration table.
    void selectFocalLength(float focalLength);
    void getCoefficients(double k[LENS_COEFFICIENTS]) const;
    // Maps an image position in pixels through the polynomial with the coefficients k.
    void distortPixel(double px, double py, const double k[LENS_COEFFICIENTS], double& outX, double& outY) const;

    // Reads and normalises a measured profile into samples; an "Arry" line sets the grid
    // border that the fit leaves out.
    void readLensProfile(ErrorRecordRef& error, const char* fileName, LensProfileSamples& samples);
    // Makes k the current coefficients and returns the squared distances between the expected
    // positions and the mapped measured ones, over the samples inside the grid border.
    double computeFitError(const LensProfileSamples& samples, const double k[LENS_COEFFICIENTS]);
    // Fits the current coefficients to the samples, starting from the current ones.
    void fitDistortion(const LensProfileSamples& samples);

    const LensCalibrationTable& calibrations() const { return calibrationTable; }

private:
    double coefficients[LENS_COEFFICIENTS];
    // Before an "Arry" line is read the border names no index a sample can have (the reader
    // refuses INT_MIN), so nothing is left out.
    LensGridBorder gridBorder;
    float radius, inverseRadius;
    double centreX, centreY;
    LensCalibrationTable calibrationTable;
};

}  // namespace QUtils
