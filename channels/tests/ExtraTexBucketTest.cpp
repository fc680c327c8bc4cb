// The extra-texture channel shading hits through the sequence's intersection shader, and the
// bucket channel's settings interface.
#include "ChannelScene.h"
#include "channels/color/DRBucketChannelCallback.h"
#include "qutils/TextureInterfaces.h"

namespace {

using namespace channeltest;

// A colour texture that records each evaluation.
class RecordingTexture : public PluginBase, public TextureInterface {
public:
    // Neither the tag nor the order list is copied, so both must outlive the texture. A null order
    // switches the recording off.
    RecordingTexture(const char* tag, const Color& color, std::vector<std::string>* order) : tag(tag), color(color), order(order) {}
    // The cast picks the TextureInterface base of this object, which has two bases and so two
    // possible addresses; other IDs fall through to the plug-in's own list.
    PluginInterface* getInterface(InterfaceID id) override {
        return id == getInterfaceID() ? static_cast<TextureInterface*>(this) : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    // The alpha of 0.5 is deliberately not 1: the chaining test expects full-strength colours, so
    // scaling by the texture's alpha would show up as 0.5.
    AColor getTexColor(QuilContext&) override {
        if (order) order->push_back(tag);
        return AColor(color, 0.5f);
    }
    void getTexColorBounds(AColor& min, AColor& max) override { min = max = AColor(color, 0.5f); }

    const char* tag;
    Color color;
    std::vector<std::string>* order;
};

// The expected value is texture times (1 - transparency) per component, with negative weights held
// at 0. For white under (0.25, 1, 2) the weights are 0.75, 0 and -1, which gives (0.75, 0, 0).
TEST(ExtraTex, WritesTheTextureWeightedByOpacity) {
    const struct Case {
        const char* what;
        bool setTexture;
        AColor texture;
        Color transparency;
        bool written;
        Color expected;
    } cases[] = {
        {"white under (0.25, 1, 2)", true, AColor(1, 1, 1, 1), Color(0.25f, 1, 2), true, Color(0.75f, 0, 0)},
        {"a plain colour, opaque", true, AColor(0.2f, 0.4f, 0.8f, 1), Color(0, 0, 0), true, Color(0.2f, 0.4f, 0.8f)},
        {"no texture", false, AColor(), Color(0, 0, 0), false, Color()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelScene scene(colorLibrary);
        Plugin* extra = scene.create("RenderChannelExtraTex");
        // Without a texture the parameter stays unset, and the channel must then leave its value
        // alone instead of writing black.
        if (c.setTexture) scene.set(extra, "texmap", ParamItem::fromAColor(c.texture));
        const int index = scene.setup(extra);
        scene.hit.transparency = c.transparency;
        scene.shadeHit();
        // The channel replaces the hit's shading entry and has to pass the call on exactly once,
        // texture or not.
        EXPECT_EQ(scene.hit.shadeCalls, 1);
        if (c.written)
            expectColor(scene.colorAt(index), c.expected);
        else
            expectColor(scene.colorAt(index), Color(-7, -7, -7));
    }
}

// Matte hits (the surface properties' flag, or bit 3 of the ray flags) are skipped with
// affect_matte_objects false; the previous shading runs in every case, also without a fragment.
TEST(ExtraTex, MatteHitsAndMissingFragment) {
    struct Properties : DefaultQuilSurfaceProperties {
        PluginBase* getPlugin() override { return nullptr; }
    } matte, plain;
    matte.matteSurface = 1;
    // The context takes surface properties as a plug-in, so the holder offers them through its
    // interface list. It keeps only the pointer, so matte and plain are declared before it and
    // outlive it.
    struct PropertiesHolder : PluginBase {
        explicit PropertiesHolder(PluginInterface* props) { addInterface(props, 0); }
    } matteHolder(&matte), plainHolder(&plain);
    // Each skipped case has a single cause: the matte surface comes with ray flags 0, and the
    // matte ray comes with plain properties or none.
    const struct Case {
        const char* what;
        bool affectMatte;
        PluginBase* properties;
        int rayFlags;
        bool fragment, written;
    } cases[] = {
        {"matte surface skipped", false, &matteHolder, 0, true, false},
        {"matte ray skipped", false, &plainHolder, 8, true, false},
        {"matte ray without properties skipped", false, nullptr, 8, true, false},
        {"plain surface written", false, &plainHolder, 0, true, true},
        {"matte written when affected", true, &matteHolder, 8, true, true},
        {"no fragment", true, nullptr, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelScene scene(colorLibrary);
        Plugin* extra = scene.create("RenderChannelExtraTex");
        scene.set(extra, "texmap", ParamItem::fromAColor(AColor(1, 1, 1, 1)));
        scene.set(extra, "affect_matte_objects", ParamItem::fromBool(c.affectMatte));
        const int index = scene.setup(extra);
        scene.rc->surfaceProperties = c.properties;
        scene.rc->rayFlags = c.rayFlags;
        // This case has affect_matte_objects on, so only the missing fragment can prevent the
        // write.
        if (!c.fragment) scene.rc->fragment = nullptr;
        scene.shadeHit();
        EXPECT_EQ(scene.hit.shadeCalls, 1);
        expectColor(scene.colorAt(index), c.written ? Color(1, 1, 1) : Color(-7, -7, -7));
    }
}

// The second channel installed calls the first, which calls the hit's own shading.
TEST(ExtraTex, TwoChannelsChainInOrderOfInstallation) {
    ChannelScene scene(colorLibrary);
    std::vector<std::string> order;
    scene.hit.order = &order;
    // The textures share the list that the hit appends to, so one sequence shows how shading and
    // texture evaluations interleave.
    RecordingTexture red("first", Color(1, 0, 0), &order), green("second", Color(0, 1, 0), &order);
    Plugin* first = scene.create("RenderChannelExtraTex");
    Plugin* second = scene.create("RenderChannelExtraTex");
    scene.set(first, "texmap", ParamItem::fromPlugin(&red));
    scene.set(second, "texmap", ParamItem::fromPlugin(&green));
    // The declarators run left to right, so first is installed before second; the expected order
    // depends on that.
    const int a = scene.setup(first), b = scene.setup(second);
    scene.shadeHit();
    // Shading enters at second, which calls first, which calls the hit. Each channel evaluates its
    // texture only after the inner call returns, so the list reads from the inside out.
    EXPECT_EQ(order, (std::vector<std::string>{"hit", "first", "second"}));
    expectColor(scene.colorAt(a), Color(1, 0, 0));
    expectColor(scene.colorAt(b), Color(0, 1, 0));
}

TEST(DRBucket, CallbackOffersTheRegisteredTextAlignment) {
    ChannelScene scene(colorLibrary);
    Plugin* bucket = scene.create("RenderChannelDRBucket");
    scene.set(bucket, "text_alignment", ParamItem::fromInt(3));
    scene.set(bucket, "name", ParamItem::fromString("bucket"));
    RegionChannelCallback* cb = scene.callback(scene.setup(bucket));
    EXPECT_STREQ(cb->getName(), "bucket");
    // The static_cast is unchecked and relies on this ID being answered with a
    // DRBucketChannelSettings; the assertion after it ends the test before a null is used.
    auto* settings = static_cast<DRBucketChannelSettings*>(cb->getInterface(2010110401));
    ASSERT_NE(settings, nullptr);
    EXPECT_STREQ(settings->getInterfaceName(), "EXT_DRBUCKET_CHANNEL_SETTINGS");
    EXPECT_EQ(settings->getInterfaceID(), 2010110401u);
    EXPECT_EQ(settings->getPlugin(), nullptr);
    EXPECT_EQ(settings->getTextAlignment(), 3);
    // The low 32 bits equal the valid ID and only bit 32 differs, so comparing IDs after cutting
    // them to 32 bits would wrongly match here.
    EXPECT_EQ(cb->getInterface(2010110401ull | (1ull << 32)), nullptr);
    EXPECT_EQ(cb->getInterface(0x7776FFFF), nullptr);
}

}  // namespace
