// The scene's triangle-mesh geometry source. It hands out its mesh for a given time (shared by
// every user asking for the same time, freed with the last release) and one MeshInstance per
// scene node that uses it. As the scene object it stands for, it reports its object key through
// "EXT_GEOM_GEN" (the low 32 bits of its instance ID), the key its hits' shade data report too;
// its geometry reaches the scene through its instances, so that interface compiles nothing.
#pragma once

#include "framework/plugin/Table.h"
#include "geometry/mesh/MeshInfo.h"
#include "geometry/mesh/MeshStore.h"
#include "geometry/mesh/MovingMeshInfo.h"
#include "qutils/ShadeInterfaces.h"
#include "qutils/StaticGeometry.h"

class GeomStaticMesh : public QUtils::QuilStaticGeomSource,
                       public MeshInfoInterface,
                       public QUtils::PrimaryVisibilityInterface,
                       public QUtils::GeomGenInterface {
public:
    explicit GeomStaticMesh(QUtils::QuilPluginDesc* desc);
    ~GeomStaticMesh() override;

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    MeshInfo* getMeshInfo(double time) override;
    void releaseMeshInfo(MeshInfo* mesh) override;
    int getPrimaryVisibility() override { return primaryVisibility; }
    QUtils::QuilStaticGeometry* newInstance(QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                                            int nodeValue1, QUtils::InstanceRegistrar* registrar,
                                            PluginBase* lightList, const QUtils::TraceTransform& baseTransform,
                                            int nodeValue2, const char* userAttributes,
                                            int primaryVisible) override;
    void deleteInstance(QUtils::QuilStaticGeometry* instance) override;

    void compileGeometry(QUtils::QuilRenderer*) override {}
    void clearGeometry(QUtils::QuilRenderer*) override {}
    int getObjectKey(QUtils::QuilContext&) override { return int(uint32_t(getInstanceID())); }
    int getGeometryFlags(QUtils::QuilContext&) override { return 0; }

    int getDynamicGeometry() const { return dynamicGeometry; }
    int getEnvironmentGeometry() const { return environmentGeometry; }

    // The pair of this mesh at t0 and t1, shared with other users of the same interval; every
    // get is paired with one release (frame set-up and clean-up only).
    MovingMeshInfoReference* getMovingMeshInfo(double t0, double t1) { return movingMeshCache.get(this, t0, t1); }
    void releaseMovingMeshInfo(MovingMeshInfoReference* mesh) { movingMeshCache.release(this, mesh); }

private:
    MeshInfoTime* buildMesh(double time);

    // Meshes by time; released entries stay as null holes that new meshes fill first.
    QUtils::Table<MeshInfoTime*> meshCache{100};
    // Moving mesh pairs by time interval.
    MovingMeshCache movingMeshCache;
    int primaryVisibility = 1;
    int dynamicGeometry = 0;
    int environmentGeometry = 0;
};
