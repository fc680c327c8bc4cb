// TexBitmap as the renderer uses it: loaded alone from its library, its "bitmap" the stand-in
// core's bitmap buffer, placed by the fixture UVW generator (whose UVW is the shading point).
#include <gtest/gtest.h>

#include <vector>

#include "framework/tests/texture/TextureTestScene.h"
#include "textures/single/common/tests/BitmapTestImages.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace QUtils;
using namespace bitmaptest;

namespace {

const char* const missingBuffer = "[TexBitmap] No bitmap buffer specified.\n";

class BitmapScene : public TextureTestScene {
public:
    BitmapScene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexBitmap.so");
        bitmap = create("TexBitmap");
        connect(bitmap, "uvwgen", create("UVWGenFixture"));
        addTestImage("maps/test.png");
        StandInBitmaps::resetRecord();
    }
    ~BitmapScene() {
        end();
        StandInBitmaps::clearImages();
    }
    Plugin* attachBuffer(const char* file = "maps/test.png") {
        Plugin* buffer = create("BitmapBuffer");
        set(buffer, "file", ParamItem::fromString(file));
        connect(bitmap, "bitmap", buffer);
        return buffer;
    }
    AColor at(float u, float v, bool filtered = false) {
        QuilContext rc = context();
        rc.shadePointF = Vector(u, v, 0.0f);
        rc.filterTextures = filtered ? 1 : 0;
        return colorOf(bitmap)->getTexColor(rc);
    }
    int errorsLogged(const char* text) {
        int n = 0;
        for (const auto& m : host.getLog().getMessages())
            if (m.level == ProgressCallback::Error && m.text == text) ++n;
        return n;
    }

    Plugin* bitmap;
};

TEST(TexBitmap, LibraryAndListing) {
    expectOneTextureLibrary({"TexBitmap", "Bitmap Texture plugin for Quil", 2004120521});
    EXPECT_EQ(descdumpListing("TexBitmap"),
              "Parameters for plugin 'TexBitmap'\n" + commonRowsListing() + mappedRowsListing(1) + "  bitmap: plugin\n");
}

TEST(TexBitmap, LookupsGoToTheBuffer) {
    BitmapScene s;
    s.attachBuffer();
    s.begin();
    EXPECT_EQ(s.at(0.25f, 0.25f), pixelA);
    EXPECT_EQ(s.at(0.75f, 0.25f), pixelB);
    EXPECT_EQ(s.at(0.25f, 0.75f), pixelC);
    EXPECT_EQ(s.at(0.75f, 0.75f, true), pixelD);
    AColor min, max;
    colorOf(s.bitmap)->getTexColorBounds(min, max);
    EXPECT_EQ(min, AColor(0.0f, 0.0f, 0.0f, 0.5f));
    EXPECT_EQ(max, AColor(1.0f, 0.8f, 1.0f, 1.0f));
    EXPECT_EQ(s.errorsLogged(missingBuffer), 0);
}

// The "tile" value reaches the buffer unchanged, for plain and filtered lookups; the default
// of the registered row is 1.
TEST(TexBitmap, TileModeReachesTheBuffer) {
    for (int tile : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(tile);
        BitmapScene s;
        s.attachBuffer();
        if (tile >= 0) s.setInt(s.bitmap, "tile", tile);
        s.begin();
        const AColor outside = s.at(1.25f, 0.25f);
        const int expected = tile < 0 ? 1 : tile;
        EXPECT_EQ(StandInBitmaps::record().lastTileMode, expected);
        EXPECT_EQ(outside, expected == 1 || expected == 2 ? pixelA : AColor(0.0f, 0.0f, 0.0f, 0.0f));
        s.at(0.25f, 0.25f, true);
        EXPECT_EQ(StandInBitmaps::record().lastFilteredTileMode, expected);
    }
}

// Without a buffer (none connected, or a plug-in that is no buffer) every lookup is transparent
// black, the range is zero and each frame reports the missing buffer once.
TEST(TexBitmap, MissingBuffer) {
    for (bool wrongPlugin : {false, true}) {
        SCOPED_TRACE(wrongPlugin);
        BitmapScene s;
        if (wrongPlugin) s.connect(s.bitmap, "bitmap", s.create("TexFixtureCommon"));
        s.begin();
        EXPECT_EQ(s.at(0.25f, 0.25f), AColor(0.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_EQ(s.at(0.25f, 0.25f, true), AColor(0.0f, 0.0f, 0.0f, 0.0f));
        AColor min(1.0f, 1.0f, 1.0f, 1.0f), max = min;
        colorOf(s.bitmap)->getTexColorBounds(min, max);
        EXPECT_EQ(min, AColor(0.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_EQ(max, AColor(0.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_EQ(s.errorsLogged(missingBuffer), 1);
        s.host.frameEnd();
        s.host.frameBegin(1.0);
        EXPECT_EQ(s.errorsLogged(missingBuffer), 2);
    }
}

}  // namespace
