/*
 * Colours a hit from a Ptex file by finding the Ptex face under it and the (u, v) inside that
 * face. Frame begin opens the file, gets a filter and ties the exporter's lists to a mesh; ready
 * turns true only after every step has passed, and until then getTexColor answers white. For a
 * hit, getTexColor tries the cache, then lookup rebuilds the point, faceFrame chooses the face
 * with an origin and two edges, solveInPlane gives the coordinates, and mapChannels turns the
 * filtered channels into a colour. Frame end, the next frame begin and the destructor all go
 * through releaseFrame.
 */
#include "textures/single/ptex/TexPtex.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "qutils/ObjectShadeInstance.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "textures/single/common/FrameLists.h"
#include "textures/single/common/OneTextureLibrary.h"

using namespace QUtils;

namespace {

class TexPtexParams : public QuilParameterListDesc {
public:
    TexPtexParams() {
        addParamString("ptex_file", "", PARAM_SINGLE, "The Ptex texture file");
        addParamInt("filter_type", 0, PARAM_SINGLE, "Type of filter used for the texture");
        addParamFloat("width", 1.0f, PARAM_SINGLE, "width parameter used for filtering");
        addParamFloat("blur", 0.0f, PARAM_SINGLE, "blur parameter used for filtering");
        addParamFloat("sharpness", 0.0f, PARAM_SINGLE, "Sharpness parameter for the general bicubic filter");
        addParamBool("lerp", false, PARAM_SINGLE, "Interpolation between mipmap levels");
        addParamBool("reverse_vertices", false, PARAM_SINGLE, "Reverses the order of vertices");
        addParamInt("r_channel", 0, PARAM_SINGLE, "The index of the channel which will be used as a red channel.");
        addParamInt("g_channel", 1, PARAM_SINGLE, "The index of the channel which will be used as a green channel.");
        addParamInt("b_channel", 2, PARAM_SINGLE, "The index of the channel which will be used as a blue channel.");
        // Read only with alpha_type 1 and auto_alpha off; -1 selects no channel, so the alpha
        // stays the luminance.
        addParamInt("a_channel", -1, PARAM_SINGLE, "The index of the channel which will be used as a alpha channel.");
        addParamBool("auto_color", true, PARAM_SINGLE, "Use automatic color channel selection.");
        addParamBool("auto_alpha", true, PARAM_SINGLE, "Use automatic alpha channel selection.");
        // 0 gives alpha 0, 1 takes a channel, and other values, the default -1 included, use the
        // luminance of the colour.
        addParamInt("alpha_type", -1, PARAM_SINGLE, "Where to take the alpha from.");
        addParam("vertices", TYPE_VECTOR, PARAM_LIST);
        addParam("origFaces", TYPE_INT, PARAM_LIST);
        addParam("faces", TYPE_INT, PARAM_LIST);
        addParam("origFacesDegree", TYPE_INT, PARAM_LIST);
        addOutputParamTexture("color", "The final texture color");
    }
};

constexpr float kMinDeterminant = 1e-6f;


void sub(const double a[3], const double b[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

void fromVector(const Vector& p, double out[3])
{
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// Solves d = s e1 + t e2 in the first coordinate plane (xy, yz, zx) whose determinant is clear
// of zero; false when none is.
bool solveInPlane(const double e1[3], const double e2[3], const double d[3], double& s, double& t)
{
    // The plane's third coordinate is ignored, so a point slightly off the face is projected along
    // that axis. With e1 = (2, 0, 0), e2 = (0, 4, 0) and d = (1, 1, 0) the xy determinant is 8, s
    // = 4 / 8 = 0.5 and t = 2 / 8 = 0.25. A face standing upright on the xy plane has determinant
    // 0 there and is solved in yz or zx.
    for (int plane = 0; plane < 3; ++plane) {
        const int i = plane, j = (plane + 1) % 3;
        const double det = e1[i] * e2[j] - e1[j] * e2[i];
        if (std::fabs(det) > kMinDeterminant) {
            s = (e2[j] * d[i] - d[j] * e2[i]) / det;
            t = (e1[i] * d[j] - e1[j] * d[i]) / det;
            return true;
        }
    }
    return false;
}

// Points on an edge count as inside; a triangle with no usable plane contains no point.
bool insideTriangle(const double a[3], const double b[3], const double c[3], const double p[3])
{
    double e1[3], e2[3], d[3], s, t;
    sub(b, a, e1);
    sub(c, a, e2);
    sub(p, a, d);
    return solveInPlane(e1, e2, d, s, t) && s >= 0 && t >= 0 && s + t <= 1;
}

float luminance(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

}  // namespace

// Ties the single-valued parameters to fields, which the other methods read directly. The list
// parameters are not cached here; setUpFrame fetches them at the frame's time.
TexPtex::TexPtex(QuilPluginDesc* desc) : QuilTexture(desc), filterLock(2000) {
    if (QuilParameterList* params = getParameterList()) {
        params->setParamCache("ptex_file", &ptex_file);
        params->setParamCache("filter_type", &filter_type);
        params->setParamCache("width", &width);
        params->setParamCache("blur", &blur);
        params->setParamCache("sharpness", &sharpness);
        params->setParamCache("lerp", &lerp);
        params->setParamCache("reverse_vertices", &reverse_vertices);
        params->setParamCache("r_channel", &r_channel);
        params->setParamCache("g_channel", &g_channel);
        params->setParamCache("b_channel", &b_channel);
        params->setParamCache("a_channel", &a_channel);
        params->setParamCache("auto_color", &auto_color);
        params->setParamCache("auto_alpha", &auto_alpha);
        params->setParamCache("alpha_type", &alpha_type);
        params->setOutputParamCache("color", static_cast<TextureInterface*>(this));
    }
}

TexPtex::~TexPtex() { releaseFrame(); }

// Fixed bounds, given without consulting the file, so they do not depend on a frame being set up.
void TexPtex::getTexColorBounds(AColor& min, AColor& max) {
    min = AColor(0.0f, 0.0f, 0.0f, 0.0f);
    max = AColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void TexPtex::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    // The cache is built once; later frames only clear its stamps, so that colours from an earlier
    // frame are not taken for current ones.
    if (!cache.exists())
        cache.build(renderer);
    else
        cache.clearStamps();
    // Frees what an earlier frame may still hold, since setUpFrame overwrites the pointers without
    // releasing them.
    releaseFrame();
    if (!setUpFrame(renderer))
        ready = false;
}

// Stops at the first failure and leaves what it has already acquired in the fields; releaseFrame
// copes with such a partial state. Setting ready comes last, so a half-built frame is not used for
// shading.
bool TexPtex::setUpFrame(QuilRenderer* renderer) {
    std::string error;  // a failed open is not reported
    texture = quilptex::PtexTexture::open(ptex_file, error);
    if (!texture)
        return false;
    quilptex::PtexFilter::Options opts;
    opts.filter = filter_type;
    opts.lerp = lerp != 0;
    opts.sharpness = sharpness;
    filter = quilptex::PtexFilter::getFilter(texture, opts);
    if (!filter)
        return false;
    if (texture->meshType() == 1)
        mesh = new OrigPolyMesh;
    else
        mesh = new OrigTriMesh;

    const double t = frameTimeOf(renderer);
    QuilPluginParameter* verticesParam = findListParam(*this, "vertices");
    QuilPluginParameter* origFacesParam = findListParam(*this, "origFaces");
    QuilPluginParameter* degreesParam = findListParam(*this, "origFacesDegree");
    QuilPluginParameter* facesParam = findListParam(*this, "faces");
    if (!verticesParam || !origFacesParam || !degreesParam || !facesParam)
        return false;
    vertexList = verticesParam->getVectorList(t);
    origFaceList = origFacesParam->getIntList(t);
    if (!vertexList.data || !origFaceList.data)
        return false;
    mesh->vertices = vertexList.data;
    mesh->origFaces = origFaceList.data;
    if (!mesh->readDegrees(t, degreesParam))
        return false;
    // The length of the degree list is the face count for triangle files too, where validate then
    // expects three indices per face.
    mesh->numFaces = listCount(degreesParam, t);
    faceList = facesParam->getIntList(t);
    if (!faceList.data)
        return false;
    faces = faceList.data;
    mesh->reverse = reverse_vertices != 0;
    // The lists come from the exporter and the file from anywhere: check them against each
    // other before building anything that indexes with them.
    if (!mesh->validate(vertexList.count, origFaceList.count, texture->numFaces()))
        return false;
    mesh->build();
    // Has to follow build, which sets the triangle count that the render list is compared with.
    if (!validFrame())
        return false;
    ready = true;
    return true;
}

bool TexPtex::validFrame() const {
    // faceFrame reads three entries of faces per triangle, so two quads, cut into 4 triangles,
    // need exactly 12.
    if (faceList.count != 3 * mesh->numTriangles)
        return false;
    for (int i = 0; i < faceList.count; ++i)
        if (faces[i] < 0 || faces[i] >= vertexList.count)
            return false;
    return true;
}

void TexPtex::frameEnd(QuilRenderer*) { releaseFrame(); }

// Can run repeatedly or after a failed setup, as each pointer is tested or deletable when null and
// then cleared. The filter goes before the texture it was made from, and the mesh before the lists
// its pointers refer to.
void TexPtex::releaseFrame() {
    ready = false;
    if (filter)
        filter->release();
    filter = nullptr;
    if (texture)
        texture->release();
    texture = nullptr;
    delete mesh;
    mesh = nullptr;
    faces = nullptr;
    vertexList = RefArray<Vector>();
    origFaceList = RefArray<int>();
    faceList = RefArray<int>();
}

// Finds the Ptex face under point p and describes it by an origin, two edges and a number of
// quarter turns; lookup solves p in that frame and rotate turns the answer into the face's own (u,
// v).
bool TexPtex::faceFrame(int m, const double p[3], FaceFrame& frame) const {
    double q[4][3];
    if (texture->meshType() != 1) {
        for (int c = 0; c < 3; ++c)
            fromVector(mesh->getVertex(m, c), q[c]);
        std::copy(q[0], q[0] + 3, frame.origin);
        sub(q[1], q[0], frame.edge1);
        sub(q[2], q[0], frame.edge2);
        frame.ptexFace = m;
        frame.rotation = 0;
        return true;
    }
    const OrigFace* face = mesh->getFace(m);
    const int degree = mesh->getDegree(m);
    if (degree == 4) {
        // The corner the triangle lacks is opposite the quad's frame origin.
        int unmarked = -1;
        // For a quad cut into corners 0, 1, 2 the missing corner is 3, so the origin is corner 1
        // with edges to 2 and 0. Rotation 1 then gives u = 1 - t and v = s: corner 1 lands on (1,
        // 0), corner 2 on (1, 1) and corner 0 on (0, 0).
        for (int i = 0; i < 4 && unmarked < 0; ++i) {
            const int index = face->vertexIndices[i];
            if (index != faces[3 * m] && index != faces[3 * m + 1] && index != faces[3 * m + 2])
                unmarked = i;
        }
        if (unmarked < 0)
            return false;  // all four corners in one triangle: no quad frame
        // The index found is a position in the stored list, while getVertex takes corners in the
        // possibly reversed order. Reversal being its own inverse, getVertex(m, a) gets back to
        // the stored corner opposite the missing one.
        const int a = mesh->adjustCorner(m, (unmarked + 2) % 4);
        fromVector(mesh->getVertex(m, a), frame.origin);
        fromVector(mesh->getVertex(m, (a + 1) % 4), q[1]);
        fromVector(mesh->getVertex(m, (a + 3) % 4), q[3]);
        sub(q[1], frame.origin, frame.edge1);
        sub(q[3], frame.origin, frame.edge2);
        frame.ptexFace = face->firstPtexFace;
        frame.rotation = a;
        return true;
    }
    // Other polygons: one Ptex sub-face per corner, the sub-quad from the corner over the two
    // edge midpoints to the centroid; the last corner's serves when no other holds the hit.
    double centroid[3];
    fromVector(*face->centroid, centroid);
    for (int c = 0; c < degree; ++c) {
        double corner[3], next[3], prev[3];
        fromVector(mesh->getVertex(m, c), corner);
        fromVector(mesh->getVertex(m, (c + 1) % degree), next);
        fromVector(mesh->getVertex(m, (c + degree - 1) % degree), prev);
        for (int i = 0; i < 3; ++i) {
            q[0][i] = corner[i];
            q[1][i] = (corner[i] + next[i]) * 0.5;
            q[2][i] = centroid[i];
            q[3][i] = (corner[i] + prev[i]) * 0.5;
        }
        // The sub-quad is tested as two triangles sharing the diagonal from corner to centroid.
        // This result is kept because it also selects the origin: the corner for the first half,
        // otherwise the centroid, including when the last corner is taken without a match.
        const bool first = insideTriangle(q[0], q[1], q[2], p);
        if (c == degree - 1 || first || insideTriangle(q[2], q[3], q[0], p)) {
            const int k = first ? 0 : 2;
            std::copy(q[k], q[k] + 3, frame.origin);
            sub(q[(k + 1) % 4], frame.origin, frame.edge1);
            sub(q[(k + 3) % 4], frame.origin, frame.edge2);
            // With firstPtexFace 7, a hit in the sub-quad of corner 2 reads Ptex face 9. Rotation
            // 0 puts the corner at (0, 0) and rotation 2 puts the centroid at (1, 1).
            frame.ptexFace = face->firstPtexFace + c;
            frame.rotation = k;
            return true;
        }
    }
    return false;
}

// Rotates face coordinates (and, without the offsets, their derivatives) into the Ptex face's
// frame by quarter turns.
static void rotate(int k, double s, double t, double& u, double& v, bool offsets) {
    // A derivative is a difference, so the constant 1 of a turn drops out. For k = 1, the point
    // (0.25, 0.5) becomes (0.5, 0.25), but the derivative (0.25, 0.5) becomes (-0.5, 0.25).
    const double one = offsets ? 1.0 : 0.0;
    switch (k & 3) {
    case 0: u = s; v = t; break;
    case 1: u = one - t; v = s; break;
    case 2: u = one - s; v = one - t; break;
    default: u = t; v = one - s; break;
    }
}

bool TexPtex::lookup(QuilContext& rc, AColor& result) {
    double p[3];
    // Rebuilds the hit point in double precision from the triangle's origin, its edges and the
    // last two barycentric weights.
    for (int i = 0; i < 3; ++i)
        p[i] = rc.hitTriangleOrigin[i] + double(rc.hitTriangleEdge1[i]) * rc.bary[1] +
               double(rc.hitTriangleEdge2[i]) * rc.bary[2];
    // Face frames are built from the mesh's own vertices, so a hit on an instance has to be taken
    // back to object space before it is compared with them.
    if (rc.shadeInstance) {
        auto* instance = static_cast<ObjectShadeInstance*>(
            PluginBase::getInterface(rc.shadeInstance, ObjectShadeInstanceID));
        if (instance)
            fromVector(instance->worldToObjectPoint(rc, Vector(float(p[0]), float(p[1]), float(p[2]))), p);
    }
    const int m = rc.faceIndex;
    // The triangle index goes straight into the mesh tables and the render list, none of which
    // check it.
    if (m < 0 || m >= mesh->numTriangles)
        return false;
    FaceFrame frame;
    if (!faceFrame(m, p, frame))
        return false;
    double d[3], s, t;
    sub(p, frame.origin, d);
    if (!solveInPlane(frame.edge1, frame.edge2, d, s, t))
        return false;  // degenerate face frame: no (u, v)
    // Filter type 0 keeps zero derivatives; the other types need the pixel's extent in face
    // coordinates.
    double ds[2] = {0, 0}, dt[2] = {0, 0};
    if (filter_type != 0) {
        const double* e1 = frame.edge1;
        const double* e2 = frame.edge2;
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        const Vector* diffs[2] = {&rc.dPdx, &rc.dPdy};
        for (int k = 0; k < 2; ++k) {
            double w[3];
            fromVector(*diffs[k], w);
            // Removes the part of the derivative along the face normal, which solveInPlane would
            // otherwise fold into s and t when it drops a coordinate. As n is not of unit length,
            // the division is by n·n: with n = (0, 0, 2) and w = (1, 0, 3), along = 6 / 4 = 1.5
            // and w becomes (1, 0, 0).
            const double along = nn > 0 ? (w[0] * n[0] + w[1] * n[1] + w[2] * n[2]) / nn : 0.0;
            for (int i = 0; i < 3; ++i)
                w[i] -= along * n[i];
            if (!solveInPlane(e1, e2, w, ds[k], dt[k]))
                ds[k] = dt[k] = 0;
        }
    }
    double u = s, v = t, du[2] = {ds[0], ds[1]}, dv[2] = {dt[0], dt[1]};
    // Triangle files use s and t as they are; only quad-type files need the turn.
    if (texture->meshType() == 1) {
        rotate(frame.rotation, s, t, u, v, true);
        for (int k = 0; k < 2; ++k)
            rotate(frame.rotation, ds[k], dt[k], du[k], dv[k], false);
    }
    const int n = texture->numChannels();
    float channels[64];
    {
        // The frame's single filter serves every hit, so evaluations take turns; the block ends
        // the lock before the channels are mapped.
        os::SectionGuard hold(filterLock);
        if (!filter->eval(channels, 0, n, frame.ptexFace, float(u), float(v), float(du[0]), float(dv[0]),
                          float(du[1]), float(dv[1]), width, blur))
            return false;
    }
    result = mapChannels(channels, n);
    return true;
}

AColor TexPtex::mapChannels(const float* c, int n) const {
    Color color(1.0f, 1.0f, 1.0f);
    const int alphaChannel = texture->alphaChannel();
    if (auto_color) {
        const int a = alphaChannel;
        // Without an alpha channel, three channels are the colour and any other count repeats
        // channel 0 as grey. With one, four channels need it first or last, and two channels give
        // the remaining one as grey; other layouts are black.
        if (a < 0) {
            color = n == 3 ? Color(c[0], c[1], c[2]) : Color(c[0], c[0], c[0]);
        } else if (n == 4) {
            color = a == 0 ? Color(c[1], c[2], c[3]) : a == 3 ? Color(c[0], c[1], c[2]) : Color(0.0f, 0.0f, 0.0f);
        } else if (n == 2 && (a == 0 || a == 1)) {
            color = Color(c[1 - a], c[1 - a], c[1 - a]);
        } else {
            color = Color(0.0f, 0.0f, 0.0f);
        }
    } else {
        const int picks[3] = {r_channel, g_channel, b_channel};
        // A pick outside the file's channels leaves its component at 1: picks 0, 1, 2 on a
        // two-channel file give (c[0], c[1], 1).
        for (int i = 0; i < 3; ++i)
            if (picks[i] >= 0 && picks[i] < n)
                color[i] = c[picks[i]];
    }
    // Set first as the fallback, so it remains when alpha_type 1 names a channel the file does not
    // have.
    float alpha = luminance(color);
    if (alpha_type == 0) {
        alpha = 0.0f;
    } else if (alpha_type == 1) {
        const int a = auto_alpha ? alphaChannel : a_channel;
        if (a >= 0 && a < n)
            alpha = c[a];
    }
    return AColor(color, alpha);
}

AColor TexPtex::getTexColor(QuilContext& rc) {
    AColor result(1.0f, 1.0f, 1.0f, 1.0f);
    if (!texture || !ready)
        return result;
    // Rays with this flag neither read nor fill the cache.
    const bool cached = !(rc.rayFlags & QuilContext::RAY_NO_CACHE);
    if (cached)
        if (const CacheEntry* entry = cache.lookup(rc.threadIndex, rc.shadeIndex, rc.shadeStamp))
            return entry->color;
    if (!lookup(rc, result))
        return AColor(1.0f, 1.0f, 1.0f, 1.0f);  // no Ptex face for this hit: white, not cached
    if (cached)
        if (CacheEntry* entry = cache.slot(rc.threadIndex, rc.shadeIndex)) {
            // The stamp marks which shade the colour belongs to; a later call with the same
            // thread, index and stamp can then skip the lookup.
            entry->stamp = rc.shadeStamp;
            entry->color = result;
        }
    return result;
}

namespace {
// Its constructor fills in the parameter list, which the library entry below hands out with the
// plugin.
TexPtexParams texPtexParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexPtex, 20100607000ULL, "Ptex texture for Quil", texPtexParams,
                         {TextureInterfaceIDs::Texture})
