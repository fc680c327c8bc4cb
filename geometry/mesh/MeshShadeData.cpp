/*
 * Answers map-channel queries for a single shaded point by reading the mesh's channels through a
 * list search by channel number. A caller first obtains the MappedSurface side through
 * getInterface, where outer can answer in its place, then asks for coordinates, weight or frame.
 * An absent channel yields neutral values rather than an error.
 */
#include "geometry/mesh/MeshShadeData.h"

#include "geometry/mesh/MapChannel.h"

using QUtils::Vector;

namespace {

// Inverse through the adjugate and the determinant, in double precision; a singular matrix
// has no inverse and gives zeros.
void invertDouble(const QUtils::Matrix& m, double inv[3][3]) {
    double a[3][3];  // a[row][column]
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r][c] = m.f[c][r];
    // The cyclic index order already carries the cofactor signs. The transposition comes in the
    // last loop, which reads cof[c][r]: for a diagonal of 2, 4, 5, cof[0][0] is 20 and det 40,
    // giving 0.5.
    const double cof[3][3] = {
        {a[1][1] * a[2][2] - a[1][2] * a[2][1], a[1][2] * a[2][0] - a[1][0] * a[2][2], a[1][0] * a[2][1] - a[1][1] * a[2][0]},
        {a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1]},
        {a[0][1] * a[1][2] - a[0][2] * a[1][1], a[0][2] * a[1][0] - a[0][0] * a[1][2], a[0][0] * a[1][1] - a[0][1] * a[1][0]}};
    const double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inv[r][c] = det != 0.0 ? cof[c][r] / det : 0.0;
}

}  // namespace

PluginInterface* MeshShadeData::getInterface(InterfaceID id) {
    if (outer) {
        if (PluginInterface* answer = outer->getInterface(id))
            return answer;
    }
    if (id == QUtils::MappedSurfaceID)
        return static_cast<QUtils::MappedSurface*>(this);
    return nullptr;
}

MapChannel* MeshShadeData::findChannel(int channel) const {
    const int count = mesh->getNumMapChannels();
    // Null entries are skipped, and the first match wins when channel numbers repeat.
    for (int i = 0; i < count; ++i) {
        MapChannel* c = mesh->getMapChannel(i);
        if (c && c->channel == channel)
            return c;
    }
    return nullptr;
}

QUtils::Transform MeshShadeData::getUVWTransform(const QUtils::QuilContext& rc, int channel) {
    MapChannel* c = findChannel(channel);
    if (!c)
        return QUtils::Transform(QUtils::Matrix(1.0f), Vector());
    Vector frame[4];
    c->getUVWTransform(rc, frame, mesh);
    double inv[3][3];
    invertDouble(transform->m, inv);
    QUtils::Matrix result;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) {
            // Row r of the frame, whose columns are frame[0] to frame[2], times column col of the
            // inverse. The sum stays in double until the final store. A singular instance matrix
            // leaves a zero matrix, with the offset intact.
            const double sum = double(frame[0][r]) * inv[0][col] + double(frame[1][r]) * inv[1][col] +
                               double(frame[2][r]) * inv[2][col];
            result.f[col][r] = static_cast<float>(sum);
        }
    return QUtils::Transform(result, frame[3]);
}

Vector MeshShadeData::getUVW(const QUtils::QuilContext& rc, int channel) {
    Vector uvw;
    if (MapChannel* c = findChannel(channel))
        c->getUVW(uvw, rc);
    return uvw;
}

float MeshShadeData::getUVWWeight(const QUtils::QuilContext& rc, int channel) {
    MapChannel* c = findChannel(channel);
    return c ? c->getUVWWeight(rc) : 1.0f;
}
