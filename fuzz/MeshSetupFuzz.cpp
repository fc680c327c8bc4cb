// Mesh set-up from parameter values built from the input: counts, indices out of range,
// NaN and infinite numbers, faces as ints, vectors or loose numbers, short or missing lists
// of map channels, and welding; then the queries that render threads make of a set-up mesh.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshStore.h"
#include "qutils/IntersectionData.h"
#include "qutils/ParamValue.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/RayRecord.h"

using QUtils::ParamItem;
using QUtils::Vector;

namespace {

// Reads the fuzz bytes front to back without copying them, so the buffer must outlive it. Past the
// end byte() gives 0, which makes later counts 0, numbers 0.0 and indices 0, so a short input
// still yields a complete set of parameters.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // The result runs from 0 to limit inclusive: with limit 48, byte 48 gives 48 and byte 49 gives
    // 0.
    int count(int limit) { return byte() % (limit + 1); }

    // Bytes below 64 wrap around the 14 special values, so 8 and 22 both give NaN. The rest give
    // quarter steps from -24 (byte 64) to 23.75 (byte 255).
    float number() {
        static const float special[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 1e-30f, 1e30f, -1e30f,
                                        std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(), 3e9f, -3e9f, 0.001f};
        const uint8_t b = byte();
        if (b < 64) return special[b % (sizeof special / sizeof special[0])];
        return float(int(b) - 160) * 0.25f;
    }
    // Bytes 250 to 253 give the smallest int, 254 gives -1 and 255 the largest int. The others
    // overshoot the list by up to two: with 4 vertices they give 0 to 5, of which 4 and 5 are out
    // of range.
    int index(int vertices) {
        const uint8_t b = byte();
        if (b >= 250) return b == 255 ? std::numeric_limits<int>::max() : (b == 254 ? -1 : std::numeric_limits<int>::min());
        return vertices > 0 ? b % (vertices + 2) : b;
    }
    Vector vector() {
        // x and y are read before the constructor call because C++ leaves the order of argument
        // evaluation open; three reads inside the call could assign the same bytes to different
        // components under another compiler.
        const float x = number(), y = number();
        return Vector(x, y, number());
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

std::vector<Vector> vectors(Input& in, int limit) {
    std::vector<Vector> v(static_cast<size_t>(in.count(limit)));
    for (Vector& p : v) p = in.vector();
    return v;
}

// Face indices as an int list, one vector per face, or loose numbers (read one by one).
ParamItem faceList(Input& in, int vertices) {
    const int n = in.count(48);
    switch (in.byte() % 3) {
        case 0: {
            std::vector<int> ints(static_cast<size_t>(n));
            for (int& i : ints) i = in.index(vertices);
            return ParamItem::intList(ints);
        }
        case 1: {
            std::vector<Vector> faces(static_cast<size_t>(n / 3));
            // The middle corner comes from number(), so it can be fractional, NaN or infinite. The
            // largest int rounds up to 2^31 as a float, one more than an int can hold.
            for (Vector& f : faces) f = Vector(float(in.index(vertices)), in.number(), float(in.index(vertices)));
            return ParamItem::vectorList(faces);
        }
        default: {
            std::vector<ParamItem> items;
            // The factor 1e10 takes even plain values out of int range (0.5 becomes 5e9).
            // Multiplying as double keeps 1e30 finite at 1e40, which is too large for a float.
            for (int i = 0; i < n; ++i)
                items.push_back(in.byte() & 1 ? ParamItem::fromDouble(double(in.number()) * 1e10)
                                              : ParamItem::fromInt(in.index(vertices)));
            return ParamItem::list(items);
        }
    }
}

ParamItem numberList(Input& in, int limit) {
    std::vector<ParamItem> items;
    for (int n = in.count(limit); n > 0; --n) items.push_back(ParamItem::fromDouble(double(in.number()) * 1e10));
    return ParamItem::list(items);
}

// Map channels: [number, vertices, faces], with elements left out or of the wrong kind.
ParamItem channels(Input& in, int vertices) {
    std::vector<ParamItem> list;
    for (int c = in.count(3); c > 0; --c) {
        std::vector<ParamItem> channel;
        // Parts are only dropped from the end: 2 leaves a number and vertices without faces.
        const int parts = in.count(3);
        if (parts > 0) channel.push_back(in.byte() & 1 ? ParamItem::fromDouble(double(in.number()) * 1e10)
                                                       : ParamItem::fromInt(int(in.byte()) - 2));
        if (parts > 1) channel.push_back(ParamItem::vectorList(vectors(in, 12)));
        // Indices are drawn against the mesh's vertex count, not this channel's own list of at
        // most 12, so they can point past its end.
        if (parts > 2) channel.push_back(faceList(in, vertices));
        list.push_back(in.byte() % 8 == 0 ? ParamItem::fromInt(1) : ParamItem::list(channel));
    }
    return ParamItem::list(list);
}

// Owns the parameter values that params points to, so it must outlive every use of params, and a
// copy's params would still point into the original.
struct Source {
    QUtils::QuilParamValue vertices{"vertices"}, faces{"faces"}, normals{"normals"}, faceNormals{"faceNormals"},
        mapChannels{"map_channels"}, edgeVisibility{"edge_visibility"}, smoothDerivs{"smooth_derivs"},
        mtlIDs{"face_mtlIDs"}, weld{"weld_threshold"}, smoothUV{"smooth_uv_borders"};
    MeshParams params;

    explicit Source(Input& in) {
        // Each bit decides whether one optional parameter is passed; 5, for example, passes
        // normals and map_channels. All values are built regardless, so changing a bit doesn't
        // shift the meaning of the bytes that follow.
        const uint8_t present = in.byte();
        const std::vector<Vector> points = vectors(in, 24);
        const int nv = int(points.size());
        vertices.setValue(ParamItem::vectorList(points));
        faces.setValue(faceList(in, nv));
        normals.setValue(ParamItem::vectorList(vectors(in, 12)));
        faceNormals.setValue(faceList(in, 12));
        mapChannels.setValue(channels(in, nv));
        // The multiplication repeats the byte in all four bytes of the int, 0x12 giving
        // 0x12121212; it is done unsigned so that large bytes cannot overflow a signed int.
        edgeVisibility.setValue(in.byte() & 1 ? numberList(in, 6) : ParamItem::intList({int(uint32_t(in.byte()) * 0x01010101u)}));
        smoothDerivs.setValue(in.byte() & 1 ? numberList(in, 4) : ParamItem::fromBool(in.byte() & 1));
        mtlIDs.setValue(numberList(in, 16));
        weld.setValue(ParamItem::fromFloat(in.number()));
        smoothUV.setValue(ParamItem::fromDouble(double(in.number())));
        params.vertices = &vertices;
        params.faces = &faces;
        params.normals = present & 1 ? &normals : nullptr;
        params.faceNormals = present & 2 ? &faceNormals : nullptr;
        params.map_channels = present & 4 ? &mapChannels : nullptr;
        params.edge_visibility = present & 8 ? &edgeVisibility : nullptr;
        params.smooth_derivs = present & 16 ? &smoothDerivs : nullptr;
        params.face_mtlIDs = present & 32 ? &mtlIDs : nullptr;
        params.weld_threshold = present & 64 ? &weld : nullptr;
        params.smooth_uv_borders = present & 128 ? &smoothUV : nullptr;
        params.name = "fuzzed";
    }
};

// Compares no results: a fault shows only as a crash, a hang or a sanitizer report.
void query(MeshInfoTime& mesh, Input& in) {
    const Vector bary(0.25f, 0.25f, 0.5f);
    QUtils::QuilContext rc;
    rc.bary = bary;
    // Starts one before the first face and ends one past the last, so each query also meets an
    // invalid index on either side, even on a mesh with no faces.
    for (int f = -1; f <= mesh.getNumFaces(); ++f) {
        mesh.getFaceNormal(f);
        mesh.getSmoothNormal(f, bary);
        mesh.getSurfacePoint(f, bary);
        for (int k = 0; k < 3; ++k) mesh.getCornerNormal(f, k, 1);
        mesh.getNormalDerivative(f, Vector(1, 0, 0), QUtils::Matrix(1.0f));
        mesh.getEdgeVisibility(f);
        for (int e = -1; e <= 3; ++e) mesh.isEdgeVisible(f, e);
        rc.faceIndex = f;
        mesh.getFaceMtlID(rc);
        for (int c = 0; c < mesh.getNumMapChannels(); ++c) mesh.getUVW(rc, c);
    }
    for (int c = 0; c < mesh.getNumMapChannels(); ++c) {
        QUtils::IntersectionData record;
        mesh.getSurfaceAtUVW(Vector(0.25f, 0.25f, 0), c, record, QUtils::TraceTransform(1), QUtils::Matrix(1.0f), 1e18f);
    }
    // The face tree is costly to set up: built for a quarter of the inputs.
    if (in.byte() % 4 != 0) return;
    // An exhausted input reads 0 above and therefore gets here too; its rays then all start at (0,
    // 0, 10) and point straight down.
    mesh.buildFaceTree(nullptr);
    for (int r = 0; r < 4; ++r) {
        QUtils::RayRecord ray;
        ray.origin = QUtils::TracePoint(in.number(), in.number(), 10.0);
        ray.dir = Vector(in.number() * 0.01f, in.number() * 0.01f, -1.0f);
        mesh.intersectRay(ray, 0);
    }
    mesh.releaseFaceTree();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    Source source(in);
    // Declared after source, so the mesh is destroyed before the values its parameters point to.
    MeshInfoTime mesh(source.params, 0.0);
    QUtils::ProgressCallback log;
    mesh.setup(&log);
    query(mesh, in);
    return 0;
}
