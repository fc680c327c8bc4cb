// The camera's movement over a frame's motion-blur interval and the scene's bounding box, as the
// sequence data publishes them to textures that work in camera space.
//
// CameraMotion relates the frame's camera (the frame data's cameraToWorld) to the camera at a
// ray's time t in [0, 1] of the blur interval. The stand-in's camera moves linearly: its
// camera-to-world transform at t blends the start and end transforms (matrix and offset)
// by t. The motion at t is D(t) = C(t) * inverse(frame camera), a world-space transform:
// "ToTime" operations apply D(t), taking what is fixed to the frame's camera to where it is
// at t; "FromTime" operations apply its inverse. With no motion set every operation is the
// identity. The core places the rendering-space origin at the frame's camera, so D(t) applied
// to the origin is the camera's position at t.
//
// Header-only; every operation is read-only and may run on all render threads at once.
#pragma once

#include "qutils/Boxes.h"
#include "qutils/Types.h"

namespace QUtils {

class CameraMotion {
public:
    // Camera-to-world transforms of the frame's camera and of the camera at t = 0 and t = 1.
    void set(const TraceTransform& frameCameraToWorld, const TraceTransform& startCameraToWorld,
             const TraceTransform& endCameraToWorld) {
        frameInverse = frameCameraToWorld;
        frameInverse.makeInverse();
        start = startCameraToWorld;
        end = endCameraToWorld;
    }

    TracePoint pointToTime(const TracePoint& p, double t) const { return motionAt(t).transformPoint(p); }
    Vector vectorToTime(const Vector& v, double t) const { return motionAt(t).m * v; }
    TracePoint pointFromTime(const TracePoint& p, double t) const {
        TraceTransform inv = motionAt(t);
        inv.makeInverse();
        return inv.transformPoint(p);
    }
    Vector vectorFromTime(const Vector& v, double t) const { return inverse(motionAt(t).m) * v; }

private:
    // D(t): the blended camera composed with the inverse of the frame's camera.
    TraceTransform motionAt(double t) const {
        const float f = float(t);
        TraceTransform c;
        for (int i = 0; i < 3; ++i) c.m.f[i] = start.m.f[i] * (1.0f - f) + end.m.f[i] * f;
        c.offs = start.offs * (1.0 - t) + end.offs * t;
        TraceTransform d;
        d.m = c.m * frameInverse.m;
        d.offs = c.transformPoint(frameInverse.offs);
        return d;
    }

    TraceTransform frameInverse{1};
    TraceTransform start{1};
    TraceTransform end{1};
};

// The scene as textures see it: its bounding box. The stand-in's box is the one its user sets
// (empty until then: minimum 1e20, maximum -1e20 on every axis).
class QuilScene {
public:
    virtual ~QuilScene() {}
    virtual void getBoundingBox(Vector& min, Vector& max) {
        min = box.pmin;
        max = box.pmax;
    }
    StaticBox box;
};

}  // namespace QUtils
