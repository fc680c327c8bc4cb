/*
 * Turns a position on an unfolded cube into a ray from the camera position towards the matching
 * cube face. The position is scaled to grid units, a chain of tests picks the face and sets a
 * direction with constant rates along the image axes, and emitRay normalises it and writes the
 * derivatives. Positions in the empty grid cells get no ray.
 */
#include "cameras/projection/CameraModels.h"

namespace QUtils {

BoxCamera::BoxCamera()
    : halfSize{0.5f, 0.5f, 0.5f},
      size{1.0f, 1.0f, 1.0f},
      gx(3.0f / 320.0f),
      gy(4.0f / 240.0f),
      c1(1.0f),
      c2(2.0f),
      r1(1.0f),
      r2(2.0f),
      r3(3.0f),
      margin(0.0f) {}

bool BoxCamera::getRay(double x, double y, float, float, CameraModelRay& ray, float* derivs) const {
    const double X = gx * x, Y = gy * y, mx = margin * gx, my = margin * gy;
    const double hx = halfSize[0], hy = halfSize[1], hz = halfSize[2];
    const double sx = size[0], sy = size[1], sz = size[2];
    // The face's direction (a right, b forward, c up) and its rates along X and Y.
    double a, b, c, aX = 0.0, bX = 0.0, bY = 0.0, cY = 0.0;
    // The margin extends the faces into the empty cells beside them: at an image width of 300 and
    // a margin of 2 pixels, mx is 0.02 grid units.
    const bool sideRows = r1 - my <= Y && Y <= r2 + my, middleColumns = c1 - mx <= X && X <= c2 + mx;
    // The order of the tests matters: where widened faces overlap beside a corner, the sides win
    // over top and bottom.
    if (X <= c1 && sideRows) {  // left
        a = -hx, b = (sy - c1 + X) - hy, c = (sz + c1 - Y) - hz;
        bX = 1.0, cY = -1.0;
    } else if (X >= c2 && sideRows) {  // right
        a = sx - hx, b = (sy + c2 - X) - hy, c = (sz + c1 - Y) - hz;
        bX = -1.0, cY = -1.0;
    } else if (middleColumns && Y <= r1) {  // top
        a = (X - c1) - hx, b = Y - hy, c = sz - hz;
        aX = 1.0, bY = 1.0;
    } else if (middleColumns && Y >= r3) {  // back
        a = (X - c1) - hx, b = -hy, c = (Y - r3) - hz;
        aX = 1.0, cY = 1.0;
    } else if (middleColumns && r2 < Y && Y <= r3) {  // bottom
        a = (X - c1) - hx, b = (sy + r2 - Y) - hy, c = -hz;
        aX = 1.0, bY = -1.0;
    } else if (c1 <= X && X <= c2 && r1 <= Y && Y <= r2) {  // front
        // The centre X = Y = 1.5 gives a = 0, b = 0.5, c = 0, straight along forward.
        a = (X - c1) - hx, b = sy - hy, c = (sz + r1 - Y) - hz;
        aX = 1.0, cY = -1.0;
    } else {
        return false;
    }
    const CameraVector zero;
    return emitRay(CameraVector(position), toWorld(a, c, b), zero, zero, toWorld(aX * gx, 0.0, bX * gx),
                   toWorld(0.0, cY * gy, bY * gy), ray, derivs);
}

}  // namespace QUtils
