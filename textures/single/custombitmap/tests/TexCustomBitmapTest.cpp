// TexCustomBitmap as the renderer uses it: the image comes from the stand-in core's bitmap
// buffer, which the texture creates through the renderer's plug-in factory.
#include <gtest/gtest.h>

#include <string>

#include "textures/single/common/tests/OneTextureTestSupport.h"
#include "textures/single/custombitmap/tests/CustomBitmapScene.h"

using namespace QUtils;
using namespace bitmaptest;

namespace {

TEST(TexCustomBitmap, LibraryAndListing) {
    expectOneTextureLibrary({"TexCustomBitmap", "Custom bitmap Texture plugin for Quil", 2010091501});
    EXPECT_EQ(descdumpListing("TexCustomBitmap"),
              "Parameters for plugin 'TexCustomBitmap'\n" + commonRowsListing() + mappedRowsListing(1));
}

// The first object shaded in a render names the image for every object.
TEST(TexCustomBitmap, FirstObjectShadedDecides) {
    CustomBitmapScene s;
    NamedShadeData first("bmpname", "first.png"), second("bmpname", "second.png");
    s.begin();
    EXPECT_EQ(s.at(&first, 0.25f, 0.25f), pixelA);
    EXPECT_EQ(s.at(&second, 0.75f, 0.25f), pixelB);
    StandInBitmaps::Record r = StandInBitmaps::record();
    EXPECT_EQ(r.lastFile, "c:/temp/first.png");
    EXPECT_EQ(r.created, 1);
    EXPECT_EQ(r.renderBegins, 1);
    EXPECT_EQ(r.frameBegins, 1);

    // The next frame is forwarded; render end deletes the buffer; the next render sets up anew.
    s.host.frameEnd();
    s.host.frameBegin(1.0);
    r = StandInBitmaps::record();
    EXPECT_EQ(r.frameEnds, 1);
    EXPECT_EQ(r.frameBegins, 2);
    s.end();
    r = StandInBitmaps::record();
    EXPECT_EQ(r.renderEnds, 1);
    EXPECT_EQ(r.alive, 0);
    s.begin();
    EXPECT_EQ(s.at(&second, 0.5f, 0.5f), AColor(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(StandInBitmaps::record().lastFile, "c:/temp/second.png");
    EXPECT_EQ(StandInBitmaps::record().created, 2);
}

TEST(TexCustomBitmap, PathIsFolderPlusAttribute) {
    for (const char* name : {"maps/rock.png", "d:/maps/rock.png", ""}) {
        SCOPED_TRACE(name);
        CustomBitmapScene s;
        NamedShadeData data("bmpname", name);
        s.begin();
        s.at(&data, 0.5f, 0.5f);
        EXPECT_EQ(StandInBitmaps::record().lastFile, std::string("c:/temp/") + name);
    }
}

// A name that climbs out of the image folder is refused with a warning: no image is made.
TEST(TexCustomBitmap, NamesLeavingTheFolderAreRefused) {
    for (const char* name : {"../secret.png", "maps/../../x.png", "maps\\..\\..\\x.png", ".."}) {
        SCOPED_TRACE(name);
        CustomBitmapScene s;
        NamedShadeData data("bmpname", name);
        s.begin();
        EXPECT_EQ(s.at(&data, 0.5f, 0.5f), none);
        EXPECT_EQ(StandInBitmaps::record().created, 0);
        ASSERT_FALSE(s.host.getLog().getMessages().empty());
        EXPECT_NE(s.host.getLog().getMessages().back().text.find("leaves the image folder"), std::string::npos);
    }
    for (const char* name : {"a..b.png", "..maps/x.png", "maps/x..png"}) {  // no ".." component
        CustomBitmapScene s;
        NamedShadeData data("bmpname", name);
        s.begin();
        s.at(&data, 0.5f, 0.5f);
        EXPECT_EQ(StandInBitmaps::record().lastFile, std::string("c:/temp/") + name);
    }
}

// A failed set-up gives transparent black for the rest of the render, silently, and is not
// retried even when a later point could succeed.
TEST(TexCustomBitmap, FailedSetUpIsNotRetried) {
    NamedShadeData named("bmpname", "first.png"), otherAttribute("name", "first.png");
    struct Case {
        const char* what;
        PluginBase* shadeData;
        bool withRenderer;
    };
    const Case cases[] = {
        {"no shade data", nullptr, true},
        {"no attribute interface", &named, true},
        {"no bmpname attribute", &otherAttribute, true},
        {"no plug-in factory", &named, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CustomBitmapScene s;
        s.begin();
        Plugin* plain = s.create("TexFixtureFloat");  // a shade data without the interface
        QuilContext rc = s.contextOn(std::string(c.what) == "no attribute interface" ? plain : c.shadeData, 0.25f, 0.25f);
        if (!c.withRenderer) rc.renderer = nullptr;
        EXPECT_EQ(colorOf(s.texture)->getTexColor(rc), none);
        EXPECT_EQ(s.at(&named, 0.25f, 0.25f), none);
        EXPECT_EQ(StandInBitmaps::record().created, 0);
        EXPECT_TRUE(s.host.getLog().getMessages().empty() ||
                    s.host.getLog().getMessages().back().level != ProgressCallback::Error);
    }
}

// Unfiltered lookups always tile in u and v; filtered ones use "tile".
TEST(TexCustomBitmap, TileModes) {
    CustomBitmapScene s;
    s.setInt(s.texture, "tile", 0);
    NamedShadeData data("bmpname", "first.png");
    s.begin();
    EXPECT_EQ(s.at(&data, 1.25f, 0.25f), pixelA);
    EXPECT_EQ(StandInBitmaps::record().lastTileMode, 1);
    EXPECT_EQ(s.at(&data, 1.25f, 0.25f, true), none);
    EXPECT_EQ(StandInBitmaps::record().lastFilteredTileMode, 0);
}

TEST(TexCustomBitmap, StringParameterObject) {
    // The file parameter's settable interface copies the text it is given.
    CustomBitmapScene s;
    std::string name = "temp.png";
    NamedShadeData data("bmpname", name.c_str());
    s.begin();
    s.at(&data, 0.5f, 0.5f);
    name.assign("changed");
    s.host.frameBegin(1.0);  // the buffer reads its file again
    EXPECT_EQ(StandInBitmaps::record().lastFile, "c:/temp/temp.png");
}

}  // namespace
