// "UVWGenObjectBBox" over hits with and without an object transform and surface information, and
// "MtlObjBBox": the render-wide box cache it publishes into and its hand-over to the base material.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/TexMaxScene.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"
#include "maxcompat/textures/MtlObjBBoxCache.h"
#include "qutils/ShadeInterfaces.h"

using namespace QUtils;

namespace {

// A shade instance whose object space is world * 2 + (1, 0, 0).
class ScaledInstance : public QuilShadeInstance, public ObjectShadeInstance {
public:
    // The cast picks the ObjectShadeInstance base subobject. With two bases its address can differ
    // from this, and the registered pointer is what a caller casts back.
    ScaledInstance() { addInterface(static_cast<ObjectShadeInstance*>(this), 0); }
    PluginBase* getPlugin() override { return nullptr; }
    Vector getObjectPoint(QuilContext&) override { return Vector(); }
    Vector worldToObjectVector(QuilContext&, const Vector& v) override { return v * 2.0f; }
    // Points are doubled and then shifted, while vectors are only doubled. The test hit (0.5,
    // 0.25, 0.7) therefore becomes (2, 0.5, 1.4), and a world axis becomes a vector of length 2.
    Vector worldToObjectPoint(QuilContext&, const Vector& p) override { return p * 2.0f + Vector(1, 0, 0); }
    // Identity, not the inverse of the doubling above; the expected values below use only the
    // world-to-object direction.
    Vector objectToWorldVector(QuilContext&, const Vector& v) override { return v; }
    Vector objectToWorldPoint(QuilContext&, const Vector& p) override { return p; }
    Vector getVelocity(QuilContext&) override { return Vector(); }
    TracePoint getWorldPoint(QuilContext& rc) override { return rc.shadePoint; }
};

// Shade data with the object's bounding box, or (without a box) no surface information at all.
class BoxShadeData : public QuilShadeData, public SurfaceInfoInterface {
public:
    // Copies the box, so the caller's StaticBox need not outlive this object. A null pointer
    // leaves a default-constructed box.
    explicit BoxShadeData(const StaticBox* box) : box(box ? *box : StaticBox()) {
        // Here box is the constructor's parameter, which hides the member of that name, so this
        // tests the pointer. Without the interface registered, a lookup for surface information
        // finds nothing, which is how the no-surface case is made.
        if (box) addInterface(static_cast<SurfaceInfoInterface*>(this), 0);
    }
    int getMaterialID(const QuilContext&) override { return 0; }
    int getSecondFaceValue(const QuilContext&) override { return 0; }
    StaticBox getBoundingBox(const QuilContext&) override { return box; }

private:
    StaticBox box;
};

UVWGenInterface* uvwOf(Plugin* p) {
    return static_cast<UVWGenInterface*>(p->getInterface(TextureInterfaceIDs::UVWGen));
}

TEST(ObjectBBox, Listings) {
    EXPECT_EQ(descdumpListing("UVWGenObjectBBox"), "Parameters for plugin 'UVWGenObjectBBox'\n" + uvwGenRowsListing());
    EXPECT_EQ(descdumpListing("MtlObjBBox"),
              "Parameters for plugin 'MtlObjBBox'\n"
              "  base_mtl: plugin, Base material\n"
              "  bbox_min: vector = Vector(0, 0, 0), Min. coordinates for object bounding box\n"
              "  bbox_max: vector = Vector(0, 0, 0), Max. coordinates for object bounding box\n");
}

// The expected uvw is (object point - box min) / box size per axis, and the basis is the
// object-space axis divided by that size. For the shifted box of size (2, 4, 2) without an
// instance, x gives (0.5 + 1) / 2 = 0.75 and y gives (0.25 + 1) / 4 = 0.3125. An axis of size 0
// gives 0 in both, and without surface information the object point passes through undivided.
TEST(UVWGenObjectBBox, ObjectPointNormalisedByTheBox) {
    ScaledInstance instance;
    const StaticBox flatZ(Vector(0, 0, 0), Vector(4, 2, 0)), shifted(Vector(-1, -1, -1), Vector(1, 3, 1));
    BoxShadeData flatData(&flatZ), shiftedData(&shifted), noSurface(nullptr);
    const TracePoint hit(0.5, 0.25, 0.7);
    struct Case {
        PluginBase* instance;
        PluginBase* data;
        Vector uvw;
        Matrix basis;  // columns: along world x, y, z
    } const cases[] = {
        // object point (2, 0.5, 1.4) in a box of size (4, 2, 0): z is flat
        {&instance, &flatData, {0.5f, 0.25f, 0.0f}, Matrix(Vector(0.5f, 0, 0), Vector(0, 1, 0), Vector(0, 0, 0))},
        {nullptr, nullptr, {0.5f, 0.25f, 0.7f}, Matrix(1.0f)},
        {&instance, &noSurface, {2.0f, 0.5f, 1.4f}, Matrix(2.0f)},
        {nullptr, &shiftedData, {0.75f, 0.3125f, 0.85f}, Matrix(Vector(0.5f, 0, 0), Vector(0, 0.25f, 0), Vector(0, 0, 0.5f))},
    };
    TexMaxScene scene;
    Plugin* gen = scene.create("UVWGenObjectBBox");
    scene.begin();
    for (const Case& c : cases) {
        QuilContext& rc = scene.context();
        rc.shadePoint = hit;
        rc.shadeInstance = c.instance;
        rc.shadeData = c.data;
        // Starts false, so the check below proves that the call itself reported a valid transform.
        bool valid = false;
        const Transform t = uvwOf(gen)->getUVWTransform(rc, &valid);
        EXPECT_TRUE(valid);
        expectVectorNear(t.offs, c.uvw);
        for (int i = 0; i < 3; ++i) expectVectorNear(t.m[i], c.basis[i]);
        // The context belongs to the scene and would otherwise go on pointing at this test's local
        // objects after the case is done.
        rc.shadeInstance = rc.shadeData = nullptr;
    }
}

// Null when the renderer holds no cache, which the tests use to see that it has been removed. Look
// it up again after a render end instead of keeping the old pointer.
MtlObjBBoxCache* cacheOf(TexMaxScene& scene) {
    return static_cast<MtlObjBBoxCache*>(scene.host.getRenderer().getInterface(MtlObjBBoxCache::interfaceID));
}

MaterialInterface* materialOf(Plugin* p) { return static_cast<MaterialInterface*>(p->getInterface(InterfaceIDs::Material)); }
BSDFInterface* bsdfOf(Plugin* p) { return static_cast<BSDFInterface*>(p->getInterface(InterfaceIDs::BSDF)); }
MaterialRecord* recordOf(Plugin* p) { return static_cast<MaterialRecord*>(p->getInterface(materialRecordID)); }

// A null base leaves base_mtl unconnected, which gives the material without anything to hand over
// to.
Plugin* boxMaterial(TexMaxScene& scene, Plugin* base, const Vector& lo, const Vector& hi) {
    Plugin* p = scene.create("MtlObjBBox");
    if (base) scene.connect(p, "base_mtl", base);
    scene.setVector(p, "bbox_min", lo);
    scene.setVector(p, "bbox_max", hi);
    return p;
}

// Compares exactly, because the box is expected to arrive as it was set, with no arithmetic on the
// way.
void expectEntry(const ObjectBoxEntry& e, uint32_t stamp, const Vector& lo, const Vector& hi) {
    EXPECT_EQ(e.stamp, stamp);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e.min[i], lo[i]);
        EXPECT_EQ(e.max[i], hi[i]);
    }
}

// The first material's render begin makes the cache; the second writes into it; only the first
// empties it at frame begin and removes it at render end.
TEST(MtlObjBBox, MaterialsOfARenderShareTheFirstOnesCache) {
    TexMaxScene scene;
    Plugin* base = scene.create("TexMaxFixtureMaterial");
    // Creation order matters: the expectations below need this material to begin the render before
    // the other one.
    Plugin* owner = boxMaterial(scene, base, {0, 0, 0}, {1, 1, 1});
    Plugin* other = boxMaterial(scene, base, {-1, -2, -3}, {4, 5, 6});
    scene.begin();
    MtlObjBBoxCache* cache = cacheOf(scene);
    ASSERT_NE(cache, nullptr);
    EXPECT_STREQ(cache->getInterfaceName(), "EXT_MTL_OBJ_BBOX_CACHE");
    EXPECT_EQ(cache->getPlugin(), nullptr);
    EXPECT_EQ(cache->threadCount(), 2);

    QuilContext& rc = scene.context();
    // The 7 is the base fixture's own result, so it shows that the wrapper returns what the base
    // returned.
    EXPECT_EQ(materialOf(other)->shade(rc), 7);
    EXPECT_EQ(recordOf(base)->shadeCalls, 1);
    // The stamp ties an entry to one shading. The entry found holds the box of the second material
    // although the first one made the cache.
    const ObjectBoxEntry* entry = cache->lookup(0, 0, rc.shadeStamp);
    ASSERT_NE(entry, nullptr);
    expectEntry(*entry, rc.shadeStamp, {-1, -2, -3}, {4, 5, 6});

    QuilRenderer* renderer = &scene.host.getRenderer();
    getQuilPluginInterface(other)->frameBegin(renderer);
    EXPECT_NE(cache->lookup(0, 0, rc.shadeStamp), nullptr) << "only the owner empties the cache";
    getQuilPluginInterface(owner)->frameBegin(renderer);
    EXPECT_EQ(cache->lookup(0, 0, rc.shadeStamp), nullptr);

    // The non-owner has to end first. After the owner's render end the cache is gone, and this
    // call could no longer show that it leaves the cache alone.
    getQuilPluginInterface(other)->renderEnd(renderer);
    EXPECT_EQ(cacheOf(scene), cache) << "only the owner removes the cache";
    getQuilPluginInterface(owner)->renderEnd(renderer);
    EXPECT_EQ(cacheOf(scene), nullptr);
    getQuilPluginInterface(owner)->renderBegin(renderer);
    // Only non-null is checked, since a new cache may well be allocated at the old address.
    EXPECT_NE(cacheOf(scene), nullptr) << "a new render makes a new cache";
}

// A cache index beyond the thread's table grows it, with stamp 0 on the entries skipped over; a
// thread index the cache has no table for publishes nothing.
TEST(MtlObjBBox, PublishingGrowsTheThreadsTableAndSkipsUnknownThreads) {
    TexMaxScene scene;
    Plugin* base = scene.create("TexMaxFixtureMaterial");
    // Min and max are equal on purpose: a box without extent is published like any other.
    Plugin* mtl = boxMaterial(scene, base, {1, 2, 3}, {1, 2, 3});
    scene.begin();
    MtlObjBBoxCache* cache = cacheOf(scene);
    ASSERT_NE(cache, nullptr);

    QuilContext& rc = *scene.host.getRenderer().getShadeContext(1);
    // Index 40 needs a table of 41 entries, with 0 to 39 never written by a shading.
    rc.shadeIndex = 40;
    rc.shadeStamp = 77;
    // Creating a BSDF publishes the box just as shading does.
    EXPECT_NE(bsdfOf(mtl)->newBSDF(rc, 3), nullptr);
    const Table<ObjectBoxEntry>* table = cache->table(1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->count(), 41);
    EXPECT_EQ(table->capacity() % ShadeCache<ObjectBoxEntry>::growthStep, 0);
    for (int i = 0; i < 40; ++i) EXPECT_EQ((*table)[i].stamp, 0u) << i;
    expectEntry((*table)[40], 77, {1, 2, 3}, {1, 2, 3});
    EXPECT_EQ(cache->table(0)->count(), 0);

    // A copy, so changing the thread index leaves the renderer's own context untouched. The cache
    // has tables for threads 0 and 1, which makes 2 the first index past the end and -1 the one
    // below the start.
    QuilContext stranger = rc;
    stranger.threadIndex = 2;
    EXPECT_EQ(materialOf(mtl)->shade(stranger), 7) << "still shaded, nothing published";
    stranger.threadIndex = -1;
    EXPECT_EQ(materialOf(mtl)->shade(stranger), 7);
    EXPECT_EQ(cache->table(0)->count(), 0);
    EXPECT_EQ(cache->table(1)->count(), 41);
    // rc refers to the renderer's context, so the index changed above is put back.
    rc.shadeIndex = 0;
}

TEST(MtlObjBBox, HandsShadingAndBSDFsToTheBaseMaterial) {
    TexMaxScene scene;
    Plugin* base = scene.create("TexMaxFixtureMaterial");
    Plugin* noBSDF = scene.create("TexMaxFixtureMaterial");
    // Makes the fixture return no BSDF, so that the wrapper has a base material but nothing to
    // pass on.
    scene.setInt(noBSDF, "bsdf", 0);
    Plugin* wrapped = boxMaterial(scene, base, {0, 0, 0}, {1, 1, 1});
    Plugin* wrappedNoBSDF = boxMaterial(scene, noBSDF, {0, 0, 0}, {1, 1, 1});
    Plugin* alone = boxMaterial(scene, nullptr, {0, 0, 0}, {1, 1, 1});
    scene.begin();
    MtlObjBBoxCache* cache = cacheOf(scene);
    ASSERT_NE(cache, nullptr);

    QuilContext& rc = scene.context();
    BSDFSampler* bsdf = bsdfOf(wrapped)->newBSDF(rc, 5);
    EXPECT_EQ(static_cast<void*>(bsdf), recordOf(base)->bsdfToken());
    EXPECT_EQ(recordOf(base)->lastFlags, 5);
    EXPECT_NE(cache->lookup(0, 0, rc.shadeStamp), nullptr);
    bsdfOf(wrapped)->deleteBSDF(rc, bsdf);
    EXPECT_EQ(recordOf(base)->deleteBSDFCalls, 1);
    EXPECT_EQ(recordOf(base)->lastDeleted, static_cast<void*>(bsdf));

    // Without a wrapped BSDF: null, nothing published, nothing deleted.
    QuilContext& second = scene.context();
    // The null lookup that follows relies on this context having another stamp than the entry
    // published above.
    EXPECT_EQ(bsdfOf(wrappedNoBSDF)->newBSDF(second, 1), nullptr);
    EXPECT_EQ(cache->lookup(0, 0, second.shadeStamp), nullptr);
    // There is no base to forward to, so the delete count of the other material's base stays at 1.
    bsdfOf(alone)->deleteBSDF(second, bsdf);
    EXPECT_EQ(recordOf(base)->deleteBSDFCalls, 1);

    // Without a base material: the fixed result colours and 0, nothing published.
    second.mtlResult.transparency = Color(0.5f, 0.5f, 0.5f);
    // Non-default colours are put in first, so the checks below can tell a result that was written
    // from one left alone.
    second.mtlResult.color = Color(0.3f, 0.3f, 0.3f);
    EXPECT_EQ(materialOf(alone)->shade(second), 0);
    EXPECT_EQ(second.mtlResult.color, Color(0, 0, 0));
    EXPECT_EQ(second.mtlResult.alpha, Color(0, 0, 0));
    EXPECT_EQ(second.mtlResult.transparency, Color(1, 1, 1));
    EXPECT_EQ(second.mtlResult.alphaTransparency, Color(0, 0, 0));
    EXPECT_EQ(cache->lookup(0, 0, second.shadeStamp), nullptr);
    EXPECT_EQ(bsdfOf(alone)->newBSDF(second, 1), nullptr);
}

}  // namespace
