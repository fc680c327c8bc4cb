// The .qulens reader on arbitrary file contents, then what the camera asks of what it read:
// coefficients for several focal lengths and mapped pixels.
#include <cmath>
#include <cstring>

#include "cameras/lens/MeasuredCameraDistortion.h"
#include "fuzz/LensFuzzSupport.h"

using lensfuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = lensfuzz::writeScratch(data, size);
    if (!path) return 0;
    QUtils::MeasuredCameraDistortion distortion;
    QUtils::ErrorRecordRef error;
    distortion.init(error, path);
    lensfuzz::checkError(error);
    const QUtils::LensCalibrationTable& table = distortion.calibrations();
    check(table.count() <= QUtils::maxLensCalibrations);
    for (int i = 0; i < table.count(); ++i) {
        check(std::isfinite(table[i].focalLength));
        check(std::memchr(table[i].calibrationPhotoFile, 0, sizeof table[i].calibrationPhotoFile) != nullptr);
    }
    distortion.setImageSize(640, 480);
    const float focalLengths[] = {0.0f, 24.0f, 35.0f, 50.0f, 1e30f, -1.0f};
    for (float f : focalLengths) {
        distortion.selectFocalLength(f);
        double k[QUtils::LENS_COEFFICIENTS];
        distortion.getCoefficients(k);
        double x, y;
        distortion.distortPixel(100.5, 37.25, k, x, y);
        distortion.distortPixel(320, 240, k, x, y);
        bool finite = true;
        for (double c : k)
            finite = finite && std::isfinite(c);
        // The image centre is a fixed point of every finite coefficient set.
        check(!finite || (x == 320 && y == 240));
    }
    return 0;
}
