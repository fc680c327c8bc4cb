// The measured lens profile reader on arbitrary file contents, then the fit of what it read.
#include <cmath>

#include "cameras/lens/MeasuredCameraDistortion.h"
#include "fuzz/LensFuzzSupport.h"

using lensfuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = lensfuzz::writeScratch(data, size);
    if (!path) return 0;
    QUtils::MeasuredCameraDistortion distortion;
    QUtils::LensProfileSamples samples(100);
    QUtils::ErrorRecordRef error;
    distortion.readLensProfile(error, path, samples);
    lensfuzz::checkError(error);
    check(samples.count() <= QUtils::maxLensProfileSamples);
    if (!error.empty()) return 0;
    check(samples.count() >= 5);
    // The search only combines its vertices, so no profile can make a coefficient infinite or NaN.
    distortion.fitDistortion(samples);
    double k[QUtils::LENS_COEFFICIENTS];
    distortion.getCoefficients(k);
    for (double c : k)
        check(std::isfinite(c));
    return 0;
}
