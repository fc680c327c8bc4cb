/*
 * Works out the UVW frame that textures see at a hit on a smoothed mesh, and builds the shading
 * templates for the static (0) and moving (1) kinds.
 */
#include "geometry/displaced/DisplacedShadeData.h"

#include "qutils/QuilContext.h"

namespace QUtils {

template <int Moving>
Transform BaseSmoothedMeshShadeData<Moving>::getUVWTransform(const QuilContext& rc, int channel) {
    BaseMeshInstance* inst = static_cast<BaseMeshInstance*>(this->instance);
    MeshInfo* mesh = inst->sampleMeshes[this->getSampleIndex()];
    const int position = mesh->findMapChannel(channel);
    if (position < 0) return Transform(Matrix(1.0f), Vector());
    // The base class takes the channel number, while the provider takes the channel's position in
    // the mesh.
    if (!provider) return BaseMeshShadeData<Moving>::getUVWTransform(rc, channel);
    Vector uvw, frame[3];
    const float bary[3] = {rc.bary.x, rc.bary.y, rc.bary.z};
    provider->getSurfacePoint(uvw, frame, rc.faceIndex, bary, position, mesh->getMapChannelVertexFlags(position), 0);
    return Transform(Matrix(frame[0], frame[1], frame[2]), uvw);
}

template class BaseDisplacedMeshShadeInstance<0>;
template class BaseDisplacedMeshShadeInstance<1>;
template class BaseSmoothedMeshShadeData<0>;
template class BaseSmoothedMeshShadeData<1>;

}  // namespace QUtils
