// The particle system geometry source. Particles come from list parameters (positions,
// velocities, radii, ids and per-particle shading channels) read at any time on request; the
// plug-in itself only corrects its render type and multi count at frame begin, makes the right
// instance for each scene node (on-demand disks and streaks, or mesh copies), and forwards the
// instanced mesh's "EXT_MESH_INFO" so that the mesh-instance base reaches the mesh through it.
//
// Reading operations look every parameter up by name on each call and take no lock: they run on
// the compile thread and on render threads while nothing changes the parameters.
#pragma once

#include "geometry/mesh/MeshInfo.h"
#include "geometry/simple/particles/plugin/ParticleData.h"
#include "qutils/StaticGeometry.h"

namespace QUtils {
class QuilRenderer;
}

// Render types after frame begin.
enum ParticleRenderType {
    MultiPoints = 3,
    MultiStreak = 4,
    Points = 6,
    Spheres = 7,
    Sprites = 8,
    Streak = 9,
};

class GeomParticleSystem final : public QUtils::QuilStaticGeomSource, public MeshInfoInterface {
public:
    explicit GeomParticleSystem(QUtils::QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    void frameBegin(QUtils::QuilRenderer* renderer) override;
    QUtils::QuilStaticGeometry* newInstance(QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                                            int nodeValue1, QUtils::InstanceRegistrar* registrar,
                                            PluginBase* lightList, const QUtils::TraceTransform& baseTransform,
                                            int nodeValue2, const char* userAttributes,
                                            int primaryVisible) override;
    void deleteInstance(QUtils::QuilStaticGeometry* instance) override;

    // The instanced mesh's, through this plug-in.
    MeshInfo* getMeshInfo(double time) override;
    void releaseMeshInfo(MeshInfo* mesh) override;

    int getRenderType() const { return render_type; }
    // Missing settings read 1 (the twist 0).
    ParticleSettings getParticleSettings(double time);
    // Fills the members whose ParticleSnapshotParts bit is set; the others stay.
    void readParticleSnapshot(ParticleSnapshot& snapshot, double time, int parts);
    void readPositions(QUtils::RefArray<QUtils::Vector>& array, double time);
    void readVelocities(QUtils::RefArray<QUtils::Vector>& array, double time);
    void readRadii(QUtils::RefArray<float>& array, double time);
    void readIds(QUtils::RefArray<int>& array, double time);
    void readParticleData(ParticleData& data, double time);
    // Orientation and scale of a sprite at a fraction of the frame's blur interval: the camera's
    // axes at that time, turned by the twist about the viewing axis, scaled by half the sprite
    // width and height.
    QUtils::Matrix getSpriteMatrix(float timeFraction);

    QUtils::QuilRenderer* getRenderer() const { return renderer; }

    PluginBase* mesh = nullptr;
    QUtils::QuilRenderer* renderer = nullptr;
    MeshInfoInterface* meshInfo = nullptr;
    int primary_visibility = 1;
    int render_type = Spheres;
    int multi_count = 1;

private:
    // The parameter's first element at the time, or fallback when there is no value.
    float firstFloat(const char* name, double time, float fallback);
};
