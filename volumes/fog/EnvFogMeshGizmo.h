// EnvFogMeshGizmo: a closed mesh that bounds an EnvironmentFog (EnvFogMeshGizmo.cpp).
#pragma once

#include <memory>

#include "framework/plugin/QuilPlugin.h"
#include "volumes/fog/FogGizmo.h"
#include "volumes/fog/GizmoMesh.h"

namespace QUtils {
class ProgressCallback;
class ThreadManager;
}  // namespace QUtils

namespace fog {

// The plug-ins of the list parameter "lights" at time 0, each as its "EXT_LIGHT" interface or
// null; null when the scene gave no "lights". The caller owns the table.
LightTable* readLightList(QUtils::QuilParameterList* params);

class EnvFogMeshGizmo : public QUtils::QuilPlugin, public EnvFogGizmoInterface {
public:
    explicit EnvFogMeshGizmo(QUtils::QuilPluginDesc* desc);
    ~EnvFogMeshGizmo() override;

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    void frameBegin(QUtils::QuilRenderer* renderer) override;
    void frameEnd(QUtils::QuilRenderer* renderer) override;

    int getIntervals(QUtils::QuilContext& rc, const QUtils::Vector& p, const QUtils::Vector& q,
                     GizmoInterval* records, int capacity) override;
    void getFadeDistance(const QUtils::Vector& p, float limit, float& distance) override;
    LightTable* getLights() override { return lights; }
    float getFadeOutRadius() override { return fadeOutRadius; }

private:
    void buildMesh(double time, QUtils::ProgressCallback* progress, QUtils::ThreadManager* threadManager,
                   int threadCount);

    QUtils::Transform transform{1};
    PluginBase* geometry = nullptr;
    std::unique_ptr<GizmoMesh> mesh;  // the current frame's triangles
    LightTable* lights = nullptr;
    float fadeOutRadius = 0.0f;
};

class EnvFogMeshGizmoDesc final : public UserPluginDesc<EnvFogMeshGizmo> {
public:
    EnvFogMeshGizmoDesc();
    Plugin* newPlugin(PluginBase* host) override;
};

}  // namespace fog
