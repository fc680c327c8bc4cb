// Rays for the Embree 3 kernels that some benchmarks run beside ours as a reference figure:
// the whole line from 0 on, no time, every geometry mask, no hit yet.
#pragma once

#include <embree3/rtcore.h>

inline RTCRayHit referenceRay(float ox, float oy, float oz, float dx, float dy, float dz) {
    RTCRayHit rh;
    rh.ray.org_x = ox;
    rh.ray.org_y = oy;
    rh.ray.org_z = oz;
    rh.ray.dir_x = dx;
    rh.ray.dir_y = dy;
    rh.ray.dir_z = dz;
    rh.ray.tnear = 0.0f;
    rh.ray.tfar = 1e30f;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.ray.time = 0.0f;
    rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    return rh;
}
