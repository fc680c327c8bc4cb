// The scene node of a particle system rendered as points, multipoints, streaks or multistreaks:
// at every compile it registers one on-demand top primitive per motion sample (one sample) or
// per interval between consecutive samples, of disks or of streaks by the render type.
#pragma once

#include "framework/plugin/Table.h"
#include "geometry/mesh/BaseInstance.h"
#include "geometry/simple/particles/plugin/ParticleTopPrimitive.h"
#include "qutils/SceneCollector.h"

class GeomParticleSystem;

class ParticleDynamicInstance final : public QUtils::BaseInstance {
public:
    ParticleDynamicInstance(GeomParticleSystem* plugin, QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                            int nodeValue1, QUtils::InstanceRegistrar* registrar, PluginBase* lightList,
                            const QUtils::TraceTransform& baseTransform, int nodeValue2, const char* userAttributes,
                            int primaryVisible);
    ~ParticleDynamicInstance() override;

    // Nothing without the renderer's scene collector.
    void compileGeometry(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms,
                         const double* times, int count) override;
    int clearGeometry(QUtils::QuilRenderer* renderer) override;
    // Hits are shaded through the top primitives.
    PluginBase* getShadeData(QUtils::QuilContext&) override { return nullptr; }
    PluginBase* getShadeInstance(QUtils::QuilContext&) override { return nullptr; }

    QUtils::ParticleTopPrimitive<QUtils::StaticDisk>* staticDisks = nullptr;
    QUtils::Table<QUtils::ParticleTopPrimitive<QUtils::MovingDisk>*> movingDisks{100};
    QUtils::ParticleTopPrimitive<QUtils::StaticStreak>* staticStreaks = nullptr;
    QUtils::Table<QUtils::ParticleTopPrimitive<QUtils::MovingStreak>*> movingStreaks{100};
    GeomParticleSystem* plugin;

private:
    template <class StaticLeaf, class MovingLeaf>
    void registerPrimitives(QUtils::ParticleTopPrimitive<StaticLeaf>*& single,
                            QUtils::Table<QUtils::ParticleTopPrimitive<MovingLeaf>*>& intervals);
    // Takes every top primitive out of the collector and deletes it.
    void releasePrimitives();
    QUtils::SceneCollector* collector = nullptr;
};
