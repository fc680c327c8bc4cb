// The on-demand primitive of a particle system for one motion sample (static leaves) or one
// interval between consecutive samples (moving leaves). Its bounds are computed when it is made
// by setting every leaf up in a temporary, without allocating; when a ray first reaches
// them it expands into pooled disk or streak leaves, one per particle or multi count per
// particle, numbered from a range of primitive IDs taken on the first expansion. It fills the
// intersection record of hits on its leaves with the particle's number.
//
// Expansion and release are serialised by the raycaster; render threads only read.
#pragma once

#include "geometry/mesh/BaseShadeData.h"
#include "geometry/simple/particles/Disks.h"
#include "geometry/simple/particles/Streaks.h"
#include "geometry/simple/particles/plugin/GeomParticleSystem.h"
#include "geometry/simple/particles/plugin/ParticleData.h"
#include "geometry/simple/particles/plugin/ParticleShadeInstance.h"

class ParticleDynamicInstance;

namespace QUtils {

template <class Leaf>
struct ParticleLeafTraits;
template <>
struct ParticleLeafTraits<StaticDisk> {
    typedef StaticBox Box;
    enum { moving = 0, streak = 0 };
};
template <>
struct ParticleLeafTraits<MovingDisk> {
    typedef MovingBox Box;
    enum { moving = 1, streak = 0 };
};
template <>
struct ParticleLeafTraits<StaticStreak> {
    typedef StaticBox Box;
    enum { moving = 0, streak = 1 };
};
template <>
struct ParticleLeafTraits<MovingStreak> {
    typedef MovingBox Box;
    enum { moving = 1, streak = 1 };
};

template <class Leaf>
class ParticleTopPrimitive final : public DynamicPrimitive<typename ParticleLeafTraits<Leaf>::Box> {
public:
    typedef typename ParticleLeafTraits<Leaf>::Box Box;
    enum { moving = ParticleLeafTraits<Leaf>::moving, streak = ParticleLeafTraits<Leaf>::streak };

    ParticleTopPrimitive(ParticleDynamicInstance* instance, int intervalIndex);
    ~ParticleTopPrimitive();
    ParticleTopPrimitive(const ParticleTopPrimitive&) = delete;
    ParticleTopPrimitive& operator=(const ParticleTopPrimitive&) = delete;

    int isGenerator() override { return 1; }
    void setupHit(const RayRecord& ray, IntersectionData& record) override;
    PluginBase* getShadeData() override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance() override;
    QuilShadeData* getSurfaceShadeData() override { return shadeData.asQuilShadeData(); }
    uintptr_t getInstanceObject() override;
    void getBBox(Box& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, Box& lower, Box& upper) override;
    // Makes the leaves and hands them to the raycaster; the bytes they take.
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    // Takes the leaves back from the raycaster and returns them to their pool; the bytes freed.
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;

    int leafCount() const { return leaves.count; }
    const SubPrimitiveList<Leaf>& getLeaves() const { return leaves; }
    int getFirstLeafIndex() const { return firstLeafIndex; }
    // The particle number of a leaf index.
    int particleOfLeaf(int leafIndex) const;

private:
    struct End;  // one end of the interval as the build sees it
    // Walks the particles: bounds mode grows the bounds, create mode makes leaves.
    // Returns the running count of leaf numbers.
    int build(bool create);
    void addParticle(const End* ends, const int* index, int id, bool create, int& running);
    // Multipoints and multistreaks scatter copies seeded by the particle's id.
    bool seedsCopies() const { return *renderType == MultiPoints || *renderType == MultiStreak; }
    void makeLeaf(const End* ends, const Vector* positions, const Vector* velocities, bool create, int& running);
    void releaseLeaves(DynamicRaycaster* raycaster, int threadIndex);

    QuilRenderer* renderer;
    BaseShadeData shadeData;
    ParticleShadeInstance<0> staticShadeInstance;
    ParticleShadeInstance<1> movingShadeInstance;
    Box bounds;  // computed when made, read only after
    SubPrimitiveList<Leaf> leaves;
    int firstLeafIndex = -1;
    int runningCount = 0;
    int intervalIndex;
    ParticleDynamicInstance* instance;
    GeomParticleSystem* plugin;
    const int* renderType;
    const int* multiCount;
    ParticleSettings settings[2];
    float fractions[2] = {0.0f, 0.0f};
};

extern template class ParticleTopPrimitive<StaticDisk>;
extern template class ParticleTopPrimitive<MovingDisk>;
extern template class ParticleTopPrimitive<StaticStreak>;
extern template class ParticleTopPrimitive<MovingStreak>;

}  // namespace QUtils
