// The projection camera models: a camera's placement and projection constants, turning an image
// position (pixels, x right from the left edge, y down from the top edge) and a lens sample into
// a ray with its exact derivatives along the image axes, and, for the pinhole and orthographic
// models, a world point into an image position. Each model works in its own frame of unit axes
// right, up and forward around a position. The models know nothing of the core's data: the
// camera samplers (CameraSampler.h) give them their constants.
//
// Ray queries only read the model and run on many render threads at once; the setters belong
// to set-up.
#pragma once

#include "cameras/projection/CameraVector.h"
#include "qutils/QuilCamera.h"
#include "qutils/Types.h"

namespace QUtils {

// A model's ray: its origin and unit direction.
struct CameraModelRay {
    TracePoint origin;
    Vector dir;
};

class Camera {
public:
    Camera();
    virtual ~Camera() = default;

    // The ray through an image position with lens samples u, v in [0, 1); derivs, when given,
    // takes twelve floats: the origin along x, the origin along y, the direction along x and
    // the direction along y. False (the ray unwritten) where the model has no ray.
    virtual bool getRay(double x, double y, float u, float v, CameraModelRay& ray, float* derivs) const = 0;
    // The rays of a packet (at most its 64); valid takes one flag per ray. 1 only when every
    // ray exists.
    int getRays(CameraRayPacket& packet, int* valid, bool derivatives) const;
    // The image position of a world point seen through a lens sample; (0, 0) for the models
    // that do not map points.
    virtual void pointToScreen(const Vector& p, float& x, float& y, float u, float v) const;
    virtual void lookAt(const Vector& eye, const Vector& target, const Vector& upHint);
    virtual void setView(const Vector& pos, const Vector& forwardAxis, const Vector& upAxis, const Vector& rightAxis);
    void setClipping(int flag, float nearDist, float farDist);
    // (p − position)·forward: the differences in float with the position rounded to float, the
    // product in double.
    double distanceAlongView(const Vector& p) const;
    // (image x, image y, 1/depth) for the pinhole; the point itself for the other models.
    virtual Vector project(const Vector& p) const { return p; }

    TracePoint position;
    Vector right, up, forward;
    float imageWidth, imageHeight;
    int clipping;
    float nearClip, farClip;

protected:
    // The world vector a·right + b·up + c·forward, in double.
    CameraVector toWorld(double a, double b, double c) const;
    // Writes the ray from an origin and an unnormalised direction d, and the derivatives from
    // those of the origin (ox, oy) and of d (dx, dy), all in world axes. False when d has no
    // length.
    static bool emitRay(const CameraVector& origin, const CameraVector& d, const CameraVector& ox,
                        const CameraVector& oy, const CameraVector& dx, const CameraVector& dy, CameraModelRay& ray,
                        float* derivs);
};

class PinholeCamera : public Camera {
public:
    PinholeCamera();
    bool getRay(double x, double y, float u, float v, CameraModelRay& ray, float* derivs) const override;
    void pointToScreen(const Vector& p, float& x, float& y, float u, float v) const override;
    Vector project(const Vector& p) const override;
    // The lens point (along right, along up) of lens samples u, v.
    void lensPoint(float u, float v, double& lx, double& ly) const;

    float fov;
    float pw, ph;  // one pixel on the image plane at distance 1; ph is negative
    float w, h;
    float aperture;  // radius
    float focus;
    float centerBiasExponent;
    int bladesOn, bladeCount;
    float bladeRotation;  // radians
    float anisotropy;
};

class OrthoCamera : public Camera {
public:
    OrthoCamera();
    bool getRay(double x, double y, float u, float v, CameraModelRay& ray, float* derivs) const override;
    void pointToScreen(const Vector& p, float& x, float& y, float u, float v) const override;

    float viewWidth, viewHeight;  // scene units
    float invWidth, invHeight;
};

class SphereCamera : public Camera {
public:
    SphereCamera();
    bool getRay(double x, double y, float u, float v, CameraModelRay& ray, float* derivs) const override;

    float kx, ky;

protected:
    // The angles of an image position: θ around the up axis, t the height in [-1, 1].
    void angles(double x, double y, double& theta, double& t) const;
};

// The spherical model with t as the height of the direction rather than its angle.
class WarpedSphereCamera : public SphereCamera {
public:
    bool getRay(double x, double y, float u, float v, CameraModelRay& ray, float* derivs) const override;
};

class CylindricCamera : public Camera {
public:
    CylindricCamera();
    bool getRay(double x, double y, float u, float v, CameraModelRay& ray, float* derivs) const override;

    float angle;  // horizontal, radians
    float kv;
    float viewHeight;  // scene units, orthographic variant
    int perspective;   // 1 perspective, 0 orthographic
    float invWidth, invHeight;
};

// An unfolded cube on a grid of 3 columns and 4 rows: top, left-front-right, bottom, back.
class BoxCamera : public Camera {
public:
    BoxCamera();
    bool getRay(double x, double y, float u, float v, CameraModelRay& ray, float* derivs) const override;

    float halfSize[3];  // right, forward, up
    float size[3];
    float gx, gy;
    float c1, c2;
    float r1, r2, r3;
    float margin;  // pixels
};

// A camera looking at a mirror ball and seeing its reflection.
class FishEyeCamera : public Camera {
public:
    FishEyeCamera();
    bool getRay(double x, double y, float u, float v, CameraModelRay& ray, float* derivs) const override;
    void lookAt(const Vector& eye, const Vector& target, const Vector& upHint) override;
    void setView(const Vector& pos, const Vector& forwardAxis, const Vector& upAxis, const Vector& rightAxis) override;

    float px, py;
    float cx, cy;
    float curve;  // 1 a mirror, 2 a straight line
    Vector ballCentre;  // along right, forward, up
    float lensRadius;
};

}  // namespace QUtils
