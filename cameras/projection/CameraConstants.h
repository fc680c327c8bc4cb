// The angle constants of the camera models: π as the float 3.1415927 and its multiples, held
// in double.
#pragma once

namespace QUtils {

constexpr double cameraPi = 3.1415927410125732;
constexpr double cameraTwoPi = double(6.2831855f);
constexpr double cameraHalfPi = 1.5707963705062866;

}  // namespace QUtils
