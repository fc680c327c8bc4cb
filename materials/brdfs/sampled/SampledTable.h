// A measured BRDF tabulated over half-vector and difference angles (theta_h, phi_h, theta_d,
// phi_d), read through a bitmap buffer. Along x the image holds one block of columns per theta_d
// sample (columns: theta_h over 0..90 degrees); along y one block of rows per phi_h sample over
// the full circle (rows: |phi_d| over 0..180 degrees). With no explicit counts the image is a row
// of square isotropic tiles, one per theta_d sample.
//
// The image and its size come from outside, so the layout is checked before any lookup: every
// count positive and the blocks tiling the image exactly. Lookups read only through the
// buffer's lookup at (u, v) in 0..1, and may run on every render thread at once.
#pragma once

#include "qutils/BitmapBuffer.h"
#include "qutils/Types.h"

namespace QUtils {

class SampledTable {
public:
    enum class Layout { ok, noBitmap, noDimensions, mismatch };

    // Takes the bitmap and the angular sample counts: nThetaD theta_d blocks and nPhiD phi_d
    // rows, or (when nThetaD is 0 and nPhiD at most 1) rows = image height and blocks = width /
    // height. Anything but ok leaves the table without bitmap, so that every lookup is black;
    // the counts stay readable for the caller's message.
    Layout setUp(BitmapBufferInterface* buffer, int nThetaD, int nPhiD);

    // The table's colour for directions a (light) and b (view), unit vectors in the local frame
    // (z along the normal); black without a bitmap.
    Color lookup(const Vector& a, const Vector& b) const;

    bool usable() const { return bitmap != nullptr; }

    BitmapBufferInterface* bitmap = nullptr;
    int width = 0, height = 0;
    int blockWidth = 0;   // pixels per theta_d block
    int blockHeight = 0;  // number of phi_h blocks
    int thetaDBlocks = 0;
    int phiDRows = 0;
};

}  // namespace QUtils
