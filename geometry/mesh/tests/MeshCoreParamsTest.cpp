// Set-up from the core's own parameter values, as a mesh source hands them over: packed lists
// are shared without copying, keyed values are read at the mesh's time, and lists of lists are
// entered element by element.
#include <gtest/gtest.h>

#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshStore.h"
#include "qutils/ParamValue.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"

using QUtils::ParamItem;
using QUtils::QuilParamValue;
using QUtils::Vector;

namespace {

// params() hands out plain pointers to these members, so a source has to stay in place while a
// mesh reads from it.
struct CoreSource {
    QuilParamValue vertices{"vertices"}, faces{"faces"}, mapChannels{"map_channels"}, mtlIDs{"face_mtlIDs"},
        smoothDerivs{"smooth_derivs"};

    MeshParams params() {
        MeshParams p;
        p.vertices = &vertices;
        p.faces = &faces;
        p.map_channels = &mapChannels;
        p.face_mtlIDs = &mtlIDs;
        p.smooth_derivs = &smoothDerivs;
        p.name = "coreMesh";
        return p;
    }
};

TEST(MeshCoreParams, PackedListsAreSharedAndChannelsAreEntered) {
    CoreSource src;
    const ParamItem verts = ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    src.vertices.setValue(verts);
    src.faces.setValue(ParamItem::intList({0, 1, 2, 0, 2, 3}));
    src.mtlIDs.setValue(ParamItem::intList({3, 4}));
    // A single integer serves both channels: 2 is binary 10, so the channel at index 0 gets flat
    // frames and the one at index 1 smooth frames, as checked below.
    src.smoothDerivs.setValue(ParamItem::list({ParamItem::fromInt(2)}));
    src.mapChannels.setValue(ParamItem::list({
        ParamItem::list({ParamItem::fromInt(1), ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                         ParamItem::intList({0, 1, 2, 0, 2, 3})}),
        ParamItem::list({ParamItem::fromInt(2), ParamItem::vectorList({{5, 5, 0}}), ParamItem::intList({0, 0, 0, 0, 0, 0})}),
    }));
    QUtils::ProgressCallback log;
    MeshInfoTime mesh(src.params(), 0.0);
    mesh.setup(&log);
    EXPECT_TRUE(log.getMessages().empty());
    ASSERT_EQ(mesh.getNumVertices(), 4);
    ASSERT_EQ(mesh.getNumFaces(), 2);
    // The core's packed array itself, not a copy.
    QUtils::RefArray<Vector> stored = src.vertices.getVectorList(0.0);
    EXPECT_EQ(mesh.getVertices(), stored.data);
    ASSERT_EQ(mesh.getNumMapChannels(), 2);
    // Lookup goes from channel number to list position: number 2 sits at index 1. getMapChannel
    // takes the position, getUVW the number.
    EXPECT_EQ(mesh.findMapChannel(2), 1);
    EXPECT_EQ(mesh.getMapChannel(0)->smoothFrames, 0);
    EXPECT_EQ(mesh.getMapChannel(1)->smoothFrames, 1);
    QUtils::QuilContext rc;
    rc.faceIndex = 1;
    rc.bary = Vector(0.5f, 0.25f, 0.25f);
    // Face 1 uses UVW vertices 0, 2 and 3, so the point is 0.5 * (0,0) + 0.25 * (1,1) + 0.25 *
    // (0,1) = (0.25, 0.5). These weights are exact in binary, which allows an exact comparison.
    EXPECT_EQ(mesh.getUVW(rc, 1), Vector(0.25f, 0.5f, 0.0f));
    // All corners of channel 2 use its one vertex, so weights that sum to 1 return it unchanged.
    EXPECT_EQ(mesh.getUVW(rc, 2), Vector(5, 5, 0));
    EXPECT_EQ(mesh.getFaceMtlID(rc), 4);
}

TEST(MeshCoreParams, KeyedVerticesAndVectorFacesAreReadAtTheMeshTime) {
    CoreSource src;
    src.vertices.setKey(0.0, ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    src.vertices.setKey(1.0, ParamItem::vectorList({{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}));
    // One vector holds the three corner indices of a face; the fraction is cut off, not rounded,
    // so 2.9 becomes vertex 2.
    src.faces.setValue(ParamItem::vectorList({{0.0f, 1.0f, 2.9f}}));
    QUtils::ProgressCallback log;
    // Time 0.5 lies midway between the keys, so z blends from 0 and 2 to 1.
    MeshInfoTime mesh(src.params(), 0.5);
    mesh.setup(&log);
    EXPECT_TRUE(log.getMessages().empty());
    ASSERT_EQ(mesh.getNumFaces(), 1);
    EXPECT_EQ(mesh.getFaces()[2], 2);
    // The weights select the third corner alone.
    EXPECT_EQ(mesh.getSurfacePoint(0, Vector(0, 0, 1)), Vector(0, 1, 1));
    EXPECT_EQ(mesh.getBox().pmin, Vector(0, 0, 1));
}

}  // namespace
