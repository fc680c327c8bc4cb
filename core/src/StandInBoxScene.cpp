// The stand-in scene of the GI engine's end-to-end tests and benchmark.
#include "qutils/StandInBoxScene.h"

#include <cmath>

#include "qutils/LightManager.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"

namespace QUtils {

namespace {

constexpr float pi = 3.14159265f;
constexpr float twoPi = 6.2831855f;

// A cosine-weighted direction about unit n for numbers r1, r2; cos is its cosine with n.
Vector cosineDirection(const Vector& n, float r1, float r2, float& cosine) {
    // The z axis gives the first tangent. For an n nearly parallel to z, such as a floor normal,
    // that cross product is too short to normalize, so the x axis replaces it. n must have unit
    // length for a, b and n to form an orthonormal frame.
    Vector a = cross(n, Vector(0.0f, 0.0f, 1.0f));
    if (a.lengthSqr() < 1e-6f) a = cross(n, Vector(1.0f, 0.0f, 0.0f));
    a = normalize(a);
    const Vector b = cross(n, a);
    const float phi = twoPi * r2;
    // With sqrt(r1) as the cosine, directions get the density cos / pi. For r1 = 0.25 the cosine
    // is 0.5 and the sine sqrt(0.75) = 0.866, so the result is again a unit vector.
    const float sinTheta = std::sqrt(1.0f - r1);
    cosine = std::sqrt(r1);
    return a * (std::cos(phi) * sinTheta) + b * (std::sin(phi) * sinTheta) + n * cosine;
}

}  // namespace

// --- Diffuse BRDF ----------------------------------------------------------------------------

Color StandInDiffuseBRDF::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float,
                               int) {
    const float c = dot(sc.bumpedNormal, dir);
    // The 1 / pi of a diffuse surface is already in the colour that StandInRectEmitter::shadeLight
    // computes. lightColor is both input and output, so the product must be taken before it is
    // cleared.
    const Color result = c > 0.0f ? lightColor * albedo * c : Color();
    // Opaque: nothing passes to layers behind.
    lightColor = rawColor = Color();
    return result;
}

QuilContext* StandInDiffuseBRDF::getNewContext(QuilContext& sc, int& out, int) {
    out = 1;
    // The albedo alone is passed on: (albedo / pi) * cos divided by the density cos / pi of
    // setupContext's directions leaves just the albedo.
    return sc.newSpawnContext(2, albedo, QuilContext::RAY_GI, sc.bumpedNormal);
}

float StandInDiffuseBRDF::setupContext(const QuilContext& sc, QuilContext& newContext, float u, int) {
    float cosine;
    const Vector dir = cosineDirection(sc.bumpedNormal, u, newContext.getDMCValue(), cosine);
    newContext.setRay(sc.shadePoint, dir, dir, 0.0, 1e18);
    // The density cos / pi times 2 pi, so it is relative to uniform sampling of the hemisphere: a
    // cosine of 0.5 gives 1, the uniform density.
    newContext.rayProbability = 2.0f * cosine;
    return 1.0f;
}

// --- Rectangular emitter -----------------------------------------------------------------------

StandInRectEmitter::StandInRectEmitter(const Vector& corner, const Vector& e1, const Vector& e2, const Color& radiance)
    : corner(corner), e1(e1), e2(e2), normal(normalize(cross(e1, e2))), radiance(radiance),
      area(cross(e1, e2).length()) {}

int StandInRectEmitter::shade(QuilContext& rc) {
    // A ray running against the normal meets the front, which shines; the back is black.
    rc.mtlResult.color = dot(rc.rayDir, normal) < 0.0f ? radiance : Color();
    return 1;
}

PluginInterface* StandInRectEmitter::getInterface(InterfaceID id) {
    if (id == LightInterfaceIDs::Light) return static_cast<LightInterface*>(this);
    return Shadeable::getInterface(id);
}

int StandInRectEmitter::emitPhoton(QuilContext& sc, float scale) {
    // Separate statements fix the order in which the sample values are drawn: two for the point on
    // the rectangle, then two for the direction.
    const float s = sc.getDMCValue(), t = sc.getDMCValue();
    const float r1 = sc.getDMCValue(), r2 = sc.getDMCValue();
    float cosine;
    const Vector dir = cosineDirection(normal, r1, r2, cosine);
    sc.setRay(TracePoint(corner + e1 * s + e2 * t), dir, sc.motionTime, 0.0, 1e18, Color(1.0f, 1.0f, 1.0f));
    // The flux radiance * area * pi over 2 pi * pi. That divisor matches the two factors of 2 pi
    // and pi in the densities below, so photonPower * emissionWeight comes to radiance * scale.
    sc.photonPower = radiance * (area * pi / (2.0f * pi * pi) * scale);
    sc.originNormal = normal;
    // The point density 1 / area and the direction density cos / pi, each times 2 pi.
    // getEmissionPdf and getPhotonPdf compute the same two values and must change together with
    // these.
    sc.emissionWeight = twoPi / area;
    sc.emissionSolidAngle = 2.0f * cosine;
    return 1;
}

// Gives the densities of emitPhoton for the ray already in sc. The absolute value makes the result
// the same whether rayDir leaves the emitter or runs towards it.
void StandInRectEmitter::getEmissionPdf(const QuilContext& sc, float* areaPdf, float* dirPdf) {
    *areaPdf = twoPi / area;
    *dirPdf = 2.0f * std::fabs(dot(normal, sc.rayDir));
}

void StandInRectEmitter::getDirectPdf(const QuilContext&, const Vector& dir, float* pdf) {
    *pdf = 2.0f * std::fabs(dot(normal, dir));
}

// Makes the shadow context only; lightDirection picks the point on the emitter and sets the ray.
// sampleHandle may be null.
QuilContext* StandInRectEmitter::sampleLight(QuilContext& sc, BRDFSampler*, int* sampleHandle, unsigned*) {
    if (sampleHandle) *sampleHandle = 0;
    return sc.newSpawnContext(2, Color(1.0f, 1.0f, 1.0f), QuilContext::RAY_SHADOW, normal);
}

float StandInRectEmitter::lightDirection(QuilContext& sc, QuilContext& spawned, float u) {
    // u and one further sample value spread the points evenly over the rectangle, which is the
    // density 1 / area that solidAngleFactor converts.
    const Vector point = corner + e1 * u + e2 * spawned.getDMCValue();
    const TracePoint span = TracePoint(point) - sc.shadePoint;
    // The emitter lights only its front.
    if (dot(span, TracePoint(normal)) >= 0.0) return 0.0f;
    const Vector s = span.toVector();
    // The span reaches right to the light point, so the limits are fractions of it: they keep the
    // shadow ray clear of the surface it starts on and of the emitter itself. shadeLight relies on
    // this span for the distance and the light point.
    spawned.setRay(sc.shadePoint, normalize(s), s, 1e-6, 0.999999);
    return 1.0f;
}

void StandInRectEmitter::shadeLight(QuilContext& spawned, LightResult& result) {
    const double distanceSqr = double(spawned.raySpan.lengthSqr());
    const float cosLight = std::fabs(dot(normal, spawned.rayDir));
    // radiance * area * cos / (pi * distance squared). From the middle of the floor straight up,
    // the distance is 1.98 and the cosine 1, so 4 * 0.64 / (pi * 3.9204) = 0.208.
    result.unshadowed = radiance * float(double(area * cosLight) / (double(pi) * distanceSqr));
    // Reads shadowOpacity channel by channel, so the shadow must be known by now; an opacity of 1
    // leaves that channel black.
    result.shaded = result.unshadowed * (Color(1.0f, 1.0f, 1.0f) - spawned.shadowOpacity);
    result.weight = solidAngleFactor(distanceSqr, cosLight);
    result.flags = 3;
    result.lightPoint = (spawned.rayOrigin + spawned.raySpan).toVector();
    result.zero = Vector();
    result.highlightDir = spawned.rayDir;
    spawned.originNormal = normal;
}

float StandInRectEmitter::solidAngleFactor(double distanceSqr, float cosLight) const {
    // Seen edge-on the emitter covers almost no solid angle, and the division below would blow up.
    if (cosLight < 1e-6f) return LIGHT_UNBOUNDED;
    // Turns the density 1 / area into one per solid angle, times 2 pi like the other densities
    // here. The floor example of shadeLight gives 2 pi * 3.9204 / 0.64 = 38.5.
    return float(double(twoPi) * distanceSqr / double(area * cosLight));
}

float StandInRectEmitter::getSolidAngleFactor(const QuilContext& sc, const Vector& dir) {
    // Where the ray from the shading point along dir meets the emitter's plane, if inside it.
    const float facing = dot(normal, dir);
    if (facing == 0.0f) return 0.0f;
    // dir must have unit length, since t serves as the distance below. From (0, 0, -1) straight
    // up, facing is -1 and the dot product -1.98, so t = 1.98.
    const double t = dot(TracePoint(corner) - sc.shadePoint, TracePoint(normal)) / double(facing);
    if (t <= 0.0) return 0.0f;
    const Vector local = (sc.shadePoint + TracePoint(dir) * t).toVector() - corner;
    // Projecting on each edge separately gives the position in the rectangle only because e1 and
    // e2 are perpendicular. The upward ray above gets s = u = 0.5, the centre.
    const float s = dot(local, e1) / e1.lengthSqr(), u = dot(local, e2) / e2.lengthSqr();
    if (s < 0.0f || s > 1.0f || u < 0.0f || u > 1.0f) return 0.0f;
    return solidAngleFactor(t * t, std::fabs(facing));
}

float StandInRectEmitter::getSolidAngleFactor(const QuilContext& sc, const Vector& dir, const QuilContext& start) {
    // Here start already holds the point on the emitter, so its distance and geometric normal are
    // used without searching for a hit.
    const double distanceSqr = (start.shadePoint - sc.shadePoint).lengthSqr();
    return solidAngleFactor(distanceSqr, std::fabs(dot(start.geomNormal, dir)));
}

void StandInRectEmitter::getPhotonPdf(const QuilContext& sc, float* weight, float* pdf) {
    *weight = twoPi / area;
    *pdf = 2.0f * std::fabs(dot(normal, sc.rayDir));
}

// --- Pinhole camera ----------------------------------------------------------------------------

float StandInPinholeCamera::pixelSize() const {
    // The side of a pixel on the image plane at distance 1. fov spans the width, and pixels are
    // square, so rows use the same size. With 80 degrees and 100 pixels it is 1.678 / 100 =
    // 0.0168.
    return 2.0f * std::tan(frame.fov * 0.5f) / float(frame.region.width);
}

int StandInPinholeCamera::generateRay(double px, double py, double, float, float, CameraRay& ray, Color*) {
    const float s = pixelSize();
    // The camera looks along its -z axis, and py grows downwards while y grows upwards, hence the
    // swapped subtraction. The image centre gives (0, 0, -1).
    const Vector v((float(px) - 0.5f * float(frame.region.width)) * s, (0.5f * float(frame.region.height) - float(py)) * s,
                   -1.0f);
    const float length = v.length();
    const Vector d = v / length;
    // Derivatives of the unit direction d = v / |v| along the image axes.
    const Vector dvdx(s, 0.0f, 0.0f), dvdy(0.0f, -s, 0.0f);
    // Normalizing removes the part of the change that lies along d, and the rest shrinks with the
    // length of v.
    const Vector dx = (dvdx - d * dot(d, dvdx)) / length, dy = (dvdy - d * dot(d, dvdy)) / length;
    const Matrix& m = frame.cameraToWorld.m;
    ray.origin = frame.cameraToWorld.offs;
    ray.dir = normalize(m * d);
    ray.nearDist = 0.0;
    ray.farDist = 1e18;
    const Vector wx = m * dx, wy = m * dy;
    // The first six derivatives belong to the origin, which is the same for every pixel of a
    // pinhole; the direction's follow, x before y.
    for (int i = 0; i < 6; i++) ray.derivs[i] = 0.0f;
    for (int i = 0; i < 3; i++) {
        ray.derivs[6 + i] = wx[i];
        ray.derivs[9 + i] = wy[i];
    }
    return 1;
}

int StandInPinholeCamera::generateRays(CameraRayPacket& packet) {
    int all = 1;
    for (int i = 0; i < packet.count; i++) {
        CameraRay ray;
        if (!generateRay(packet.imageX[i], packet.imageY[i], packet.times[i], packet.lensU[i], packet.lensV[i], ray,
                         nullptr)) {
            // A failed ray leaves its slots of the packet unwritten, and the remaining rays are
            // still made.
            all = 0;
            continue;
        }
        for (int k = 0; k < 3; k++) {
            packet.origin[i][k] = float(ray.origin[k]);
            packet.dir[i][k] = ray.dir[k];
        }
        for (int k = 0; k < 12; k++) packet.derivs[i][k] = ray.derivs[k];
        packet.nearDist[i] = ray.nearDist;
        packet.farDist[i] = ray.farDist;
    }
    return all;
}

bool StandInPinholeCamera::project(const TracePoint& p, float position[2]) const {
    const Matrix& m = frame.cameraToWorld.m;
    const TracePoint rel = p - frame.cameraToWorld.offs;
    // The camera's axes are orthonormal: camera coordinates are the projections on them.
    const double x = dot(rel, TracePoint(m.f[0])), y = dot(rel, TracePoint(m.f[1])), z = dot(rel, TracePoint(m.f[2]));
    // A point level with the camera or behind it has no image, and position stays unwritten.
    if (z >= 0.0) return false;
    const double s = pixelSize();
    // Undoes generateRay, so both must use the same pixel size and signs. In an image 100 pixels
    // wide, x = 0.5 at z = -1 lands at 50 + 0.5 / 0.0168 = 79.8.
    position[0] = float(0.5 * frame.region.width + x / -z / s);
    position[1] = float(0.5 * frame.region.height - y / -z / s);
    return true;
}

int StandInPinholeCamera::mapShadePointToScreen(QuilContext& rc, float position[2], float& weight) {
    weight = 1.0f;
    return project(rc.shadePoint, position) ? 1 : 0;
}

ScreenPosition StandInPinholeCamera::mapPointToScreen(const TracePoint& p) {
    float position[2] = {0.0f, 0.0f};
    if (!project(p, position)) return ScreenPosition{0.0f, 0.0f};
    return ScreenPosition{position[0], position[1]};
}

// --- The box -----------------------------------------------------------------------------------

StandInBoxScene::StandInBoxScene()
    : emitter(Vector(-0.4f, -0.4f, 0.98f), Vector(0.0f, 0.8f, 0.0f), Vector(0.8f, 0.0f, 0.0f), Color(4.0f, 4.0f, 4.0f)) {
    const Color grey(0.6f, 0.6f, 0.6f), red(0.6f, 0.15f, 0.15f), green(0.15f, 0.6f, 0.15f);
    struct Wall {
        Vector corner, e1, e2;
        Color albedo;
    };
    // The order of the two edges matters: cross(e1, e2) must point into the box. For the floor it
    // is (0, 0, 4), for the ceiling (0, 0, -4).
    const Wall box[] = {
        {Vector(-1, -1, -1), Vector(2, 0, 0), Vector(0, 2, 0), grey},   // floor
        {Vector(-1, -1, 1), Vector(0, 2, 0), Vector(2, 0, 0), grey},    // ceiling
        {Vector(-1, -1, -1), Vector(0, 2, 0), Vector(0, 0, 2), red},    // left
        {Vector(1, -1, -1), Vector(0, 0, 2), Vector(0, 2, 0), green},   // right
        {Vector(-1, 1, -1), Vector(2, 0, 0), Vector(0, 0, 2), grey},    // back
        {Vector(-1, -1, -1), Vector(0, 0, 2), Vector(2, 0, 0), grey}};  // front
    for (const Wall& w : box) {
        walls.push_back(new StandInDiffuse(w.albedo));
        addQuad(w.corner, w.e1, w.e2, walls.back(), w.albedo);
    }
    // The emitter hangs 0.02 below the ceiling so that the two don't coincide, and its edge order
    // makes it face down. It is a member of the scene, so it stays out of walls, whose entries the
    // destructor deletes.
    addQuad(emitter.corner, emitter.e1, emitter.e2, &emitter, Color(), emitter.radiance);
}

// attach hands the sampler, the occluder and the emitter to the renderer as plain pointers, so the
// scene must outlive their use there.
StandInBoxScene::~StandInBoxScene() {
    for (StandInDiffuse* w : walls) delete w;
    delete cameraSampler;
    delete occluder;
}

void StandInBoxScene::addQuad(const Vector& corner, const Vector& e1, const Vector& e2, PluginBase* shade,
                              const Color& albedo, const Color& emission) {
    quadList.push_back(Quad{corner, e1, e2, normalize(cross(e1, e2)), shade, albedo, emission});
}

void StandInBoxScene::attach(StandInRenderer& core, DefaultGlobalLightManager* lights, int width, int height) {
    SceneCollector& collector = core.collector;
    // Takes ID 0 out of use first, so that no face of the box gets it.
    if (collector.nextFaceID == 0) collector.allocateFaceIDs(1);
    firstFaceID = collector.allocateFaceIDs(2 * int(quadList.size()));
    for (size_t i = 0; i < quadList.size(); i++) {
        const Quad& q = quadList[i];
        // Each quad is split along its diagonal from corner; both halves wind the same way round
        // as cross(e1, e2).
        const Vector a[3] = {q.corner, q.corner + q.e1, q.corner + q.e1 + q.e2};
        const Vector b[3] = {q.corner, q.corner + q.e1 + q.e2, q.corner + q.e2};
        collector.addStaticTriangle(this, firstFaceID + 2 * int(i), a);
        collector.addStaticTriangle(this, firstFaceID + 2 * int(i) + 1, b);
    }
    QuilFrameData& frame = core.frame;
    frame.region = {0, 0, width, height};
    frame.imgWidth = width;
    frame.imageHeight = height;
    frame.fov = 80.0f * pi / 180.0f;
    // The rows of f are the camera's axes in the world: x to the right, world z up, and -y
    // backwards, so the camera looks along +y from just inside the front wall.
    Matrix axes(1.0f);
    axes.f[0] = Vector(1.0f, 0.0f, 0.0f);
    axes.f[1] = Vector(0.0f, 0.0f, 1.0f);
    axes.f[2] = Vector(0.0f, -1.0f, 0.0f);
    frame.cameraToWorld = TraceTransform(axes, TracePoint(0.0, -0.9, 0.0));
    frame.worldToCamera = frame.cameraToWorld;
    frame.worldToCamera.makeInverse();
    frame.cameraPos = frame.cameraToWorld.offs;
    if (!cameraSampler) cameraSampler = new StandInPinholeCamera(frame);
    core.sequence.cameraSampler = cameraSampler;
    if (!occluder) occluder = new CollectorOccluder(collector);
    for (int t = 0; t < core.getNumRenderThreads(); t++)
        if (QuilContext* c = core.getShadeContext(t)) c->occluder = occluder;
    // Without a light manager the emitter is still hit by rays, as its quad is among the
    // triangles.
    if (lights) lights->addSceneLight(&emitter);
}

void StandInBoxScene::setupHit(const RayHit& ray, HitInfo& info) {
    // Reverses the numbering of attach, two faces to a quad: with firstFaceID 1, faces 13 and 14
    // both give quad 6, the emitter. An index past the last quad leaves info as it was.
    const int quad = (ray.faceIndex - firstFaceID) / 2;
    if (quad < 0 || quad >= int(quadList.size())) return;
    const Quad& q = quadList[quad];
    info.primitive = this;
    info.shadeData = q.shade;
    info.hitID = ray.hitID;
    info.distance = ray.hitDistance;
    info.point = ray.origin + TracePoint(ray.dir) * ray.hitDistance;
    info.normal = info.geomNormal = q.normal;
    info.faceIndex = ray.faceIndex;
    for (int k = 0; k < 3; k++) info.bary[k] = ray.hitBary[k];
    // The triangle is optional; without it p0 and the edges keep their earlier values.
    if (ray.hitTriangle) {
        info.p0 = ray.hitTriangle->start[0];
        info.edge1 = ray.hitTriangle->start[1] - ray.hitTriangle->start[0];
        info.edge2 = ray.hitTriangle->start[2] - ray.hitTriangle->start[0];
    }
}

}  // namespace QUtils
