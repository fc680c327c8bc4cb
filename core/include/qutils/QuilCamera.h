// The core's camera interface: what a camera sampler answers the render threads (rays, ray
// packets, image positions of points, the exposure colour) and the control thread (render and
// frame begin and end). A settings plug-in places one in the sequence data's cameraSampler.
// Image positions are in pixels, x to the right from the left edge, y down from the top edge.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

class QuilContext;
class QuilRenderer;

// Up to 64 camera rays asked for at once. The caller fills count, times, imageX, imageY, lensU
// and lensV; the camera writes the rest, ray by ray.
struct CameraRayPacket {
    static constexpr int maxRays = 64;
    int count = 0;
    int flags = 0;
    float times[maxRays];
    double nearDist[maxRays], farDist[maxRays];
    float origin[maxRays][3];
    float dir[maxRays][3];
    float color[maxRays][3];
    float derivs[maxRays][12];
    double imageX[maxRays], imageY[maxRays];
    float lensU[maxRays], lensV[maxRays];
};

// One ray as generateRay writes it: world-space origin and direction, the distance range along
// it, and its derivatives with respect to the image position: origin along x, origin along y,
// direction along x, direction along y (three floats each).
struct CameraRay {
    TracePoint origin;
    Vector dir;
    double nearDist = 0.0, farDist = 0.0;
    float derivs[12] = {};
};

// An image position in pixels.
struct ScreenPosition {
    float x, y;
};

// The camera is owned by whoever installs it, never deleted through this interface.
class QuilCamera {
public:
    // The ray through an image position at a time (0 to 1 over the motion-blur interval) with
    // two lens samples. color, when given, is multiplied by the camera's transmission (in and
    // out). Returns 1 for a valid ray, 0 when there is none (the ray is then not written).
    virtual int generateRay(double px, double py, double time, float lensU, float lensV, CameraRay& ray,
                            Color* color) = 0;
    // The rays of a packet; 1 only when every ray is valid.
    virtual int generateRays(CameraRayPacket& packet) = 0;
    virtual int isPerspective() { return 0; }
    // The image position of the context's shading point seen through a lens sample, with a
    // weight; returns 1 when the point has one.
    virtual int mapShadePointToScreen(QuilContext& rc, float position[2], float& weight) { return 0; }
    // The image position of a world point; by default its first two coordinates.
    virtual ScreenPosition mapPointToScreen(const TracePoint& p) { return ScreenPosition{float(p.x), float(p.y)}; }
    virtual void renderBegin(QuilRenderer* renderer) {}
    virtual void renderEnd(QuilRenderer* renderer) {}
    virtual void frameBegin(QuilRenderer* renderer) {}
    virtual void frameEnd(QuilRenderer* renderer) {}
    virtual Color getExposureColor() { return Color(1.0f, 1.0f, 1.0f); }

protected:
    ~QuilCamera() = default;
};

}  // namespace QUtils
