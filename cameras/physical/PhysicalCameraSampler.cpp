/*
 * Turns image positions into world-space rays through a thin lens, and maps points back to pixels.
 * At frame begin the derived class's computeState fills a table of camera states, and the frame's
 * field of view, blur interval and clipping are settled from them and the class's own queries.
 * Each ray then takes a state from that table with stateAt, goes through computeLensRay in camera
 * space and leaves computeRay in world space; generateRay adds derivatives and generateRays
 * handles packets. The mapping methods run the same geometry backwards, so a change to the shift,
 * offset or distortion formulas in one direction needs its inverse changed too. Until frameBegin
 * has built states there is nothing to trace from.
 */
#include "cameras/physical/PhysicalCameraSampler.h"

#include <algorithm>
#include <cmath>

#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/SettingsRecords.h"

namespace QUtils {

namespace {

// Stands for an unlimited far distance; its negative marks the rays that failed in generateRays.
constexpr float farAway = 1e18f;
constexpr float pixelStep = 0.01f;  // the image step of the ray derivatives
// Just under pi, about 178.2 degrees: the upper bound of what measureFov returns.
constexpr float widestFov = 3.1101768f;
// The ray flag under which a shading context's lens samples come from its sample generator.
constexpr int lensSampleFlag = 0x4000000;
// Motion samples the camera computes states for, at most: the count comes from settings.
constexpr int maxCameraStates = 1000;
constexpr double twoPi = 6.283185307179586;

bool isFinite(double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

// The ratio t of the undistorted to the distorted radius of the cubic model: t³ + p·t − p = 0
// with p = 1/V. Returns 0 when there is no usable root.
double solveCubicRadius(double V) {
    const double p = 1.0 / V, q = p / 3.0;
    // The sign of the discriminant tells three real roots (negative) from one.
    const double delta = (p / 2.0) * (p / 2.0) + q * q * q;
    if (delta < 0.0) {
        // Here p is negative. The roots sum to 0 and multiply to p, so one is negative and two are
        // positive. The smallest positive one is wanted, as it is the one that tends to 1 when the
        // distortion fades. For V = -0.1, p = -10 and the result is about 1.153.
        const double phi = std::acos((p / 2.0) / std::sqrt(-q * q * q));
        double best = 1e18;
        for (int i = 0; i < 3; ++i) {
            const double t = 2.0 * std::sqrt(-q) * std::cos((phi + twoPi * i) / 3.0);
            if (t > 0.0 && t < best) best = t;
        }
        return best;
    }
    const double s = std::sqrt(p * p + 4.0 * q * q * q);
    // The sign of the square root follows p so that the two terms add up instead of cancelling,
    // which would lose digits when they are close. For V = 0.5, p = 2, s is about 2.277, A about
    // 2.139 and the root about 0.771.
    const double A = p >= 0.0 ? (s + p) / 2.0 : (p - s) / 2.0;
    const double a = std::cbrt(A);
    // Guards the division by a. A negative result is possible when V is below -4/27, and
    // focusDepth then refuses the point.
    return a == 0.0 ? a : a - q / a;
}

// The depth of the focus-plane point (X, Y) under the state's distortion; false when the
// distortion has no solution there.
bool focusDepth(double X, double Y, double xs, double ys, const CameraState& s, double& Zf) {
    const double D = s.focusDistance, k = s.distortion;
    // The undistorted depth, which also stands for a lens file: that distortion moves the pixel in
    // computeRay instead.
    Zf = D;
    if (s.distortionType == 0) {
        // The depth shrinks with the distance from the axis, so the ray's slope grows while X and
        // Y stay put. With D = 10, k = 1 and X = 6, Y = 0, U is 100 - 36 = 64 and the depth is 8.
        // mapCameraPoint inverts this with its factor m.
        const double U = D * D - k * (X * X + Y * Y);
        if (U <= 1e-6) return false;
        Zf = std::sqrt(U);
    } else if (s.distortionType == 1 && std::fabs(k) > 1e-6) {
        // The radius is measured in half film widths, hence the factors of 2. With k = 0.1 at xs =
        // 0.5, ys = 0, V is -0.1, t about 1.153 and the depth D / 1.153.
        const double V = -k * ((2.0 * xs) * (2.0 * xs) + (2.0 * ys) * (2.0 * ys));
        // Near the axis p = 1/V would blow up, and the distortion is negligible there, so the
        // plain depth stands.
        if (std::fabs(V) <= 1e-12) return true;
        const double t = solveCubicRadius(V);
        // Written as a negated comparison so that a NaN root is refused as well.
        if (!(t > 1e-6)) return false;
        Zf = D / t;
    }
    return true;
}

// The point of the aperture for lens samples (u, w): a disc or a blade polygon, biased, stretched
// and scaled to the aperture.
void lensPoint(double u, double w, const CameraState& s, float& lx, float& ly) {
    // Bias 0 gives e = 1 and r = sqrt(u), which spreads samples evenly over the disc's area. A
    // positive bias pushes them outwards and a negative one inwards: for u = 0.25, r is 0.5 at
    // bias 0, about 0.71 at bias 1 and 0.25 at bias -1. As e stays positive, u = 0 gives the lens
    // centre, which measureFov relies on.
    const float e = s.centerBias > 0.0f ? 1.0f / (1.0f + s.centerBias) : 1.0f - s.centerBias;
    const float r = std::sqrt(std::pow(float(u), e));
    if (s.bladesNum == 0) {
        const float a = float(twoPi * w);
        lx = r * std::cos(a);
        ly = r * std::sin(a);
    } else {
        const float n = float(s.bladesNum);
        // w picks both the polygon edge j and the place f along it. With 5 blades, w = 0.5 gives y
        // = 2.5: the middle of the edge between corners 2 and 3. Scaling that edge point by r then
        // fills the triangle to the centre.
        const float y = float(w) * n, j = std::floor(y), f = y - j;
        const float a0 = float(twoPi) * j / n + s.bladesRotation;
        const float a1 = float(twoPi) * (j + 1.0f) / n + s.bladesRotation;
        lx = r * ((1.0f - f) * std::cos(a0) + f * std::cos(a1));
        ly = r * ((1.0f - f) * std::sin(a0) + f * std::sin(a1));
    }
    const float A = s.anisotropy;
    // One axis is stretched by the factor the other shrinks by, so the aperture's area is kept: A
    // = 0.5 doubles x and halves y, A = -0.5 does the reverse.
    if (A > 0.0f) {
        lx /= 1.0f - A;
        ly *= 1.0f - A;
    } else {
        lx *= 1.0f + A;
        ly /= 1.0f + A;
    }
    // The shape so far has unit radius, while aperture is a diameter.
    lx *= s.aperture / 2.0f;
    ly *= s.aperture / 2.0f;
}

float lerp(float a, float b, float f) { return (1.0f - f) * a + f * b; }

}  // namespace

PhysicalCameraSampler::PhysicalCameraSampler() : states(100) {}

PhysicalCameraSampler::~PhysicalCameraSampler() { states.freeMem(); }

// Null until a renderer or an override is set, so callers test the result before using it.
QuilFrameData* PhysicalCameraSampler::frameData() const {
    return frameOverride ? frameOverride : renderer ? renderer->getFrameData() : nullptr;
}

QuilSequenceData* PhysicalCameraSampler::sequenceData() const {
    return sequenceOverride ? sequenceOverride : renderer ? renderer->getSequenceData() : nullptr;
}

int PhysicalCameraSampler::computeLensRay(double xsIn, double ysIn, double u, double w, float v,
                                          const CameraState& s, LensRay& ray, Color* color) {
    // The ray is cleared first, so a refused sample leaves zeros rather than old values.
    ray = LensRay{{0.0, 0.0, 0.0}, {0.0f, 0.0f, 0.0f}};
    if (!s.usable || std::fabs(v) < 1e-6f) return 0;
    const double xs = xsIn + s.horizontalOffset, ys = ysIn + s.verticalOffset;
    const double W = s.filmWidth, D = s.focusDistance;
    // Carries the film point through the lens centre onto the focus plane. The minus sign undoes
    // the inversion of the image behind the lens, so a positive xs lands at negative X.
    const double X = W * xs * (-D / v) / s.zoom, Y = W * ys * (-D / v) / s.zoom;
    double Zf;
    if (!focusDepth(X, Y, xs, ys, s, Zf)) return 0;

    const double sv = s.lensShift, sh = s.horizontalShift;
    const double cv = std::sqrt(1.0 + sv * sv), ch = std::sqrt(1.0 + sh * sh);
    // Tilts the focus plane by the two shifts. mapCameraPoint recovers Zf from -(z + sv·y + sh·x)
    // and multiplies x and y by ch and cv, so the three coordinates must change together with it.
    const double Px = X / ch, Py = Y / cv, Pz = -(Zf + sh * X / ch + sv * Y / cv);

    float lx, ly;
    lensPoint(u, w, s, lx, ly);
    if (color && s.vignetting > 0.0f) {
        const float xf = float(xs * W / ch), yf = float(ys * W / cv);
        // h is the film point's distance from the lens plane and d2 its squared sideways distance
        // from the lens sample. Without shifts h = v, so c is minus the squared cosine of the
        // angle to the axis and c·c the familiar fourth power. For v = 40 and a film point 18 off
        // a central lens sample, c·c is about 0.69. The vignetting strength g blends between 1 and
        // that value.
        const float h = float(sh) * xf + float(sv) * yf + v;
        const float d2 = (lx - xf) * (lx - xf) + (ly - yf) * (ly - yf);
        const float c = v * (-h) / (d2 + h * h);
        const float g = s.vignetting;
        *color *= std::max(0.0f, 1.0f - g + g * c * c);
    }
    ray.origin[0] = lx;
    ray.origin[1] = ly;
    // The direction runs from the lens point to the focus point P and is not normalised. All lens
    // samples of one image position meet at P, which is what keeps the focus plane sharp.
    ray.dir[0] = float(Px - lx);
    ray.dir[1] = float(Py - ly);
    ray.dir[2] = float(Pz);
    return isFinite(Px, Py, Pz) && std::isfinite(lx) && std::isfinite(ly);
}

int PhysicalCameraSampler::computeRay(double px, double py, double u, double w, double time, CameraRay& ray,
                                      Color* color, double* nearDist, double* farDist) const {
    const QuilFrameData* frame = frameData();
    if (!frame) return 0;
    CameraState s;
    stateAt(time, s);
    // Runs before the pixel is normalised, since the lens profile works on pixel positions, and
    // overwrites px and py.
    if (lensProfileLoaded) distortion.distortPixel(px, py, s.coefficients, px, py);
    const double Wp = frame->imgWidth, Hp = frame->imageHeight, aspect = frame->pixelAspect;
    if (!(Wp > 0.0) || !(aspect > 0.0)) return 0;
    // Both coordinates are fractions of the image width, and xs is mirrored because it lies on the
    // film. At 640 by 480 with square pixels, the top left corner gives xs = 0.5 and ys = -0.375.
    const double xs = (0.5 * Wp - px) / Wp, ys = (py - 0.5 * Hp) / (Wp * aspect);

    LensRay lens;
    if (!computeLensRay(xs, ys, u, w, s.imageDistance, s, lens, color)) return 0;
    Vector dir(lens.dir[0], lens.dir[1], lens.dir[2]);
    const float length = std::sqrt(dot(dir, dir));
    if (!(length > 0.0f) || !std::isfinite(length)) return 0;
    dir *= 1.0f / length;

    // Without clipping the two distances are left alone, so the caller must have set them
    // beforehand, as generateRay does.
    if (clippingOn && nearDist && farDist) {
        // The clip depths are planes across the view axis, so they are divided by the cosine to
        // become distances along the ray: a depth of 10 at dir.z = -0.8 gives 12.5. This needs the
        // normalised direction. A ray that never reaches the planes gets an empty interval at the
        // far end.
        if (dir.z > -1e-6f) {
            *nearDist = *farDist = farAway;
        } else {
            *nearDist = -clipNear / dir.z;
            *farDist = -clipFar / dir.z;
        }
    }
    ray.origin = frame->cameraToWorld.transformPoint(TracePoint(lens.origin[0], lens.origin[1], lens.origin[2]));
    ray.dir = frame->cameraToWorld.transformVec(dir);
    return isFinite(ray.origin.x, ray.origin.y, ray.origin.z) && isFinite(ray.dir.x, ray.dir.y, ray.dir.z);
}

int PhysicalCameraSampler::generateRay(double px, double py, double time, float lensU, float lensV, CameraRay& out,
                                       Color* color) {
    double nearDist = 0.0, farDist = farAway;
    // Vignetting is applied to a copy, so the caller's colour stays untouched if a later ray
    // fails.
    Color shaded = color ? *color : Color();
    CameraRay centre, left, right, up, down;
    // The four neighbours share the lens sample and time of the centre ray, so their differences
    // come from the image position alone. If one of the five fails, the whole ray fails and out is
    // not written.
    if (!computeRay(px, py, lensU, lensV, time, centre, color ? &shaded : nullptr, &nearDist, &farDist) ||
        !computeRay(px - pixelStep, py, lensU, lensV, time, left, nullptr, nullptr, nullptr) ||
        !computeRay(px + pixelStep, py, lensU, lensV, time, right, nullptr, nullptr, nullptr) ||
        !computeRay(px, py - pixelStep, lensU, lensV, time, up, nullptr, nullptr, nullptr) ||
        !computeRay(px, py + pixelStep, lensU, lensV, time, down, nullptr, nullptr, nullptr))
        return 0;
    const float span = 2.0f * pixelStep;
    for (int i = 0; i < 3; ++i) {
        // Central differences per pixel: origin by x, origin by y, direction by x, direction by y,
        // three floats each.
        out.derivs[i] = float(right.origin[i] - left.origin[i]) / span;
        out.derivs[3 + i] = float(down.origin[i] - up.origin[i]) / span;
        out.derivs[6 + i] = ((&right.dir.x)[i] - (&left.dir.x)[i]) / span;
        out.derivs[9 + i] = ((&down.dir.x)[i] - (&up.dir.x)[i]) / span;
    }
    out.origin = centre.origin;
    out.dir = centre.dir;
    out.nearDist = nearDist;
    out.farDist = farDist;
    if (color) *color = shaded;
    return 1;
}

int PhysicalCameraSampler::generateRays(CameraRayPacket& packet) {
    const int count = std::min(std::max(packet.count, 0), int(CameraRayPacket::maxRays));
    for (int i = 0; i < count; ++i) {
        packet.nearDist[i] = 0.0;
        packet.farDist[i] = farAway;
    }
    packet.flags = 1;
    int all = 1;
    for (int i = 0; i < count; ++i) {
        // Starting from white, the packet's colour ends up as the vignetting factor alone.
        Color color(1.0f, 1.0f, 1.0f);
        CameraRay ray;
        if (!generateRay(packet.imageX[i], packet.imageY[i], packet.times[i], packet.lensU[i], packet.lensV[i], ray,
                         &color)) {
            // Near and far both at the negative limit mark the ray as missing. Its origin,
            // direction and derivatives are not written, and the loop goes on with the rest.
            packet.nearDist[i] = packet.farDist[i] = -double(farAway);
            packet.color[i][0] = packet.color[i][1] = packet.color[i][2] = 0.0f;
            all = 0;
            continue;
        }
        const Vector origin = ray.origin.toVector();
        for (int c = 0; c < 3; ++c) {
            packet.origin[i][c] = (&origin.x)[c];
            packet.dir[i][c] = (&ray.dir.x)[c];
        }
        packet.color[i][0] = color.r;
        packet.color[i][1] = color.g;
        packet.color[i][2] = color.b;
        packet.nearDist[i] = ray.nearDist;
        packet.farDist[i] = ray.farDist;
        std::copy(ray.derivs, ray.derivs + 12, packet.derivs[i]);
    }
    return all;
}

void PhysicalCameraSampler::stateAt(double t, CameraState& s) const {
    const int n = states.count();
    if (n == 0) {
        s = CameraState();
        s.usable = 0;
        return;
    }
    const double x = (n - 1) * t;
    // The states are evenly spaced over t from 0 to 1. With 5 states, t = 0.6 gives x = 2.4: k = 2
    // and a blend of 0.4 towards state 3. The last state has no successor and is copied as it is.
    const int k = std::min(std::max(int(std::floor(x)), 0), n - 1);
    if (n == 1 || k == n - 1) {
        s = states[k];
        return;
    }
    const CameraState& a = states[k];
    const CameraState& b = states[k + 1];
    const float f = float(x - k);
    // Whatever is not blended below, such as the distortion type, blade count and lens file, keeps
    // the earlier state's value. A new float that should move during the shutter has to join the
    // list.
    s = a;
    using C = CameraState;
    static constexpr float C::*fields[] = {
        &C::filmWidth, &C::aperture, &C::imageDistance, &C::focalLength, &C::focalLengthMM, &C::focusDistance,
        &C::zoom, &C::distortion, &C::vignetting, &C::shutterFrames, &C::shutterOffset, &C::lensShift,
        &C::horizontalShift, &C::horizontalOffset, &C::verticalOffset, &C::fNumber, &C::bladesRotation,
        &C::centerBias, &C::anisotropy};
    for (float C::*field : fields) s.*field = lerp(a.*field, b.*field, f);
    s.exposureColor = Color(lerp(a.exposureColor.r, b.exposureColor.r, f), lerp(a.exposureColor.g, b.exposureColor.g, f),
                            lerp(a.exposureColor.b, b.exposureColor.b, f));
    for (int i = 0; i < LENS_COEFFICIENTS; ++i)
        s.coefficients[i] = (1.0 - f) * a.coefficients[i] + f * b.coefficients[i];
    // A blend with an unusable state would carry its undefined values, so both neighbours must be
    // usable.
    s.usable = a.usable && b.usable;
}

float PhysicalCameraSampler::measureFov(const CameraState& s) const {
    LensRay left, right;
    // Traces the two side edges of the film through the lens centre (u = w = 0), so the aperture
    // has no influence.
    if (!computeLensRay(-0.5, 0.0, 0.0, 0.0, s.imageDistance, s, left, nullptr) ||
        !computeLensRay(0.5, 0.0, 0.0, 0.0, s.imageDistance, s, right, nullptr) || left.dir[2] == 0.0f ||
        right.dir[2] == 0.0f)
        return -1.0f;
    // Averages the two edge slopes, which may differ under an offset or shift. A 36 mm film with
    // an image distance of 40 mm has slopes of 0.45 either way, giving about 0.846 radians.
    const float fov = 2.0f * std::atan(0.5f * (right.dir[0] / right.dir[2] - left.dir[0] / left.dir[2]));
    return std::isfinite(fov) ? std::min(fov, widestFov) : -1.0f;
}

void PhysicalCameraSampler::solveFocalLength(double time, CameraState& s, QuilRenderer* r) {
    // Read first because computeState rewrites s. The caller must have run computeState once, or
    // there is no target here.
    const float fov = s.fov;
    float lo = 0.0001f, hi = 500.0f, mid = 250.00005f;
    computeState(time, s, r, mid);
    float current = measureFov(s);
    // Bisection: a longer focal length narrows the view, so a target wider than the current view
    // moves the upper end down. An unmeasurable state counts as -1, thus too narrow, and also
    // shortens the focal length. After 24 halvings the range of 500 is down to about 0.00003.
    for (int halving = 0; halving < 24 && std::fabs(fov - current) > 1e-5f; ++halving) {
        if (fov > current)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) * 0.5f;
        // Recomputed for each new mid, so s always ends up matching the last focal length tried.
        computeState(time, s, r, mid);
        current = measureFov(s);
    }
}

float PhysicalCameraSampler::computeFov(double time, CameraState& s, QuilRenderer* r, bool solve) {
    if (solve) {
        computeState(time, s, r, 0.0f);
        if (s.specifyFov) solveFocalLength(time, s, r);
    }
    return measureFov(s);
}

void PhysicalCameraSampler::buildStates(QuilFrameData& frame, QuilSequenceData& sequence) {
    int n = sequence.motionBlur.on ? sequence.motionBlur.geomSamples : 1;
    n = std::min(std::max(n, 1), maxCameraStates);
    states.setCount(n);
    for (int i = 0; i < n; ++i) {
        // A single state sits at the frame time, which also avoids dividing by n - 1 = 0.
        // Otherwise state i lies at the fraction i / (n - 1) of the interval, the spacing stateAt
        // assumes.
        const double t = n == 1 ? frame.frameTime : frame.blurStart + (frame.blurEnd - frame.blurStart) * i / (n - 1);
        CameraState& s = states[i];
        computeState(t, s, renderer, 0.0f);
        if (s.specifyFov) solveFocalLength(t, s, renderer);
    }
}

void PhysicalCameraSampler::setMotionBlurInterval(QuilFrameData& frame, QuilSequenceData& sequence) {
    const CameraState& s = states[0];
    sequence.motionBlur.duration = s.shutterFrames;
    // shutterFrames counts in frames, so with T = 0.04 a value of 0.5 opens the shutter for 0.02.
    // At frame time 1 a still camera then blurs over 1 to 1.02, a video camera over 0.98 to 1, and
    // a movie camera with offset 0.25 over 1.01 to 1.03.
    const double T = getFrameDuration(), open = double(s.shutterFrames) * T;
    switch (cameraType) {
        case 2:  // video: the shutter closes at the frame time
            sequence.motionBlur.bias = 1.0f;
            frame.blurEnd = frame.frameTime;
            frame.blurStart = frame.blurEnd - open;
            break;
        case 0:  // still: it opens at the frame time
            sequence.motionBlur.bias = 0.0f;
            frame.blurStart = frame.frameTime;
            frame.blurEnd = frame.blurStart + open;
            break;
        case 1: {  // movie: it opens at the shutter offset
            sequence.motionBlur.bias = 0.0f;
            const double offset = double(s.shutterOffset) * T;
            frame.blurStart = frame.frameTime + offset;
            frame.blurEnd = frame.frameTime + offset + open;
            break;
        }
        default: break;
    }
}

void PhysicalCameraSampler::loadLensProfile(QuilFrameData& frame) {
    // Cleared before the early returns, so a profile from an earlier frame does not go on bending
    // pixels.
    lensProfileLoaded = 0;
    if (states[0].distortionType != 2 || !states[0].lensFile) return;
    ErrorRecordRef error;
    distortion.init(error, states[0].lensFile);
    if (!error.empty()) {
        // The frame renders undistorted; the error repeats at every frame begin.
        QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
        if (sequence && sequence->progress) sequence->progress->reportError(error.get());
        return;
    }
    lensProfileLoaded = 1;
    distortion.setImageSize(frame.imgWidth, frame.imageHeight);
    // Each state gets coefficients for its own focal length, and stateAt blends them, so a zoom
    // during the shutter changes the distortion smoothly.
    for (int i = 0; i < states.count(); ++i) {
        distortion.selectFocalLength(states[i].focalLengthMM);
        distortion.getCoefficients(states[i].coefficients);
    }
}

void PhysicalCameraSampler::frameBegin(QuilRenderer* r) {
    renderer = r;
    QuilFrameData* frame = frameData();
    QuilSequenceData* sequence = sequenceData();
    if (!frame || !sequence) return;
    // Comes first: the blur interval, depth-of-field settings and lens profile below all read the
    // finished states.
    buildStates(*frame, *sequence);
    cameraType = getCameraType();

    // A state of its own at the exact frame time, since the table's first state may belong to the
    // start of the blur interval.
    CameraState scratch;
    const float fov = computeFov(frame->frameTime, scratch, r, true);
    // A negative result means the state makes no rays; the frame then keeps the field of view it
    // had.
    if (fov >= 0.0f) frame->fov = fov;
    frame->focalDistance = scratch.focusDistance;
    if (auto* info = static_cast<PhysicalCameraRecord*>(PluginBase::getInterface(frame, PhysicalCameraRecord::ID))) {
        const float toMM = getMetersScale() * 1000.0f;
        info->filmWidth = scratch.filmWidth * toMM;
        info->focalLength = scratch.focalLength * toMM;
        info->fNumber = scratch.fNumber;
    }
    if (sequence->motionBlur.on) setMotionBlurInterval(*frame, *sequence);
    if (sequence->dof.on) {
        const CameraState& s = states[0];
        frame->aperture = s.aperture;
        frame->bladeRotation = s.bladesRotation;
        sequence->dof.bladesOn = s.bladesNum != 0;
        sequence->dof.bladeCount = s.bladesNum;
        sequence->dof.anisotropy = s.anisotropy;
        sequence->dof.centerBias = s.centerBias;
    }
    if (getClippingSource() == 1) {
        clippingOn = 1;
        clipNear = getClipNear(frame->frameTime);
        clipFar = getClipFar(frame->frameTime);
    } else {
        clippingOn = frame->clippingOn;
        clipNear = frame->clipNear;
        clipFar = frame->clipFar;
    }
    loadLensProfile(*frame);
}

Color PhysicalCameraSampler::getExposureColor() {
    CameraState s;
    // Takes the start of the interval; with no usable state the exposure is neutral white.
    stateAt(0.0, s);
    return s.usable ? s.exposureColor : Color(1.0f, 1.0f, 1.0f);
}

int PhysicalCameraSampler::mapCameraPoint(const TracePoint& world, float position[2]) const {
    position[0] = position[1] = -1.0f;
    const QuilFrameData* frame = frameData();
    if (!frame) return 0;
    const Vector c = frame->worldToCamera.transformPoint(world).toVector();
    // Points in the lens plane or behind the camera have no image; position then stays at -1, -1.
    if (c.z >= 0.0f) return 0;
    CameraState s;
    stateAt(0.0, s);
    if (!s.usable) return 0;
    const float sv = s.lensShift, sh = s.horizontalShift;
    const float cv = std::sqrt(1.0f + sv * sv), ch = std::sqrt(1.0f + sh * sh);
    const float v = s.imageDistance;
    // Inverts computeLensRay for a ray through the lens centre: the divisor is the depth along the
    // tilted axis, and x and y become film positions before zoom.
    const float kappa = v / -(c.z + sv * c.y + sh * c.x);
    const float x = c.x * ch * kappa, y = c.y * cv * kappa;
    float sx = x * s.zoom / s.filmWidth, sy = y * s.zoom / s.filmWidth;
    const float k = s.distortion;
    if (s.distortionType == 0) {
        // Undoes the square-root depth of focusDepth: the film radius is the true slope divided by
        // sqrt(1 + k·slope²).
        const float m = std::sqrt(1.0f / (1.0f + k * (x * x + y * y) / (v * v)));
        sx *= m;
        sy *= m;
    } else if (s.distortionType == 1) {
        // The forward form of the cubic that solveCubicRadius inverts. With k = 0.1, sx = 0.5768
        // gives E of about 1.33 and comes back as 0.5, the film position that led to t = 1.153.
        const float E = (2.0f * sx) * (2.0f * sx) + (2.0f * sy) * (2.0f * sy);
        sx -= sx * E * k;
        sy -= sy * E * k;
    }
    const float Wp = float(frame->imgWidth), Hp = float(frame->imageHeight);
    const float px = (sx + s.horizontalOffset + 0.5f) * Wp;
    // sy is a fraction of the width, so it is converted to the height, and flipped because rows
    // count downwards. At 640 by 480 with square pixels, 0.1 puts the point 64 rows above the
    // middle, at 176.
    const float py = (0.5f - (sy + s.verticalOffset) * frame->pixelAspect * Wp / Hp) * Hp;
    if (!std::isfinite(px) || !std::isfinite(py)) return 0;
    position[0] = px;
    position[1] = py;
    return 1;
}

ScreenPosition PhysicalCameraSampler::mapPointToScreen(const TracePoint& p) {
    float position[2];
    // The result code can be dropped because a failed mapping leaves -1, -1 in position.
    mapCameraPoint(p, position);
    return ScreenPosition{position[0], position[1]};
}

int PhysicalCameraSampler::mapShadePointToScreen(QuilContext& rc, float position[2], float& weight) {
    position[0] = position[1] = -1.0f;
    QuilRenderer* r = rc.renderer ? rc.renderer : renderer;
    QuilFrameData* frame = r ? r->getFrameData() : nullptr;
    if (!frame) return 0;
    CameraState s;
    stateAt(rc.motionTime, s);
    double u = 0.0, w = 0.0;
    // Two samples are drawn from the generator only when the lens is really sampled; otherwise
    // zeros select the lens centre.
    if ((rc.rayFlags & lensSampleFlag) && r->getSequenceData()->dof.on) {
        u = rc.getDMCValue();
        w = rc.getDMCValue();
    }
    float lx, ly;
    lensPoint(u, w, s, lx, ly);
    const Vector c = frame->worldToCamera.transformPoint(rc.shadePoint).toVector();
    if (c.z >= 0.0f) return 0;
    const float D = s.focusDistance;
    // Follows the line from the lens point through the shade point to the focus plane, and that
    // crossing is what gets projected. With lx = 1, a point at x = 0 and depth 20 and D = 10, it
    // crosses at x = 0.5. A point on the focus plane stays where it is for every lens sample, so
    // only points off the plane spread.
    const TracePoint q(lx + (c.x - lx) * D / -c.z, ly + (c.y - ly) * D / -c.z, -D);
    weight = 1.0f;
    return mapCameraPoint(frame->cameraToWorld.transformPoint(q), position);
}

}  // namespace QUtils
