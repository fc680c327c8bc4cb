// The core's own plug-ins and the services plug-ins use to make plug-ins at render time: the
// stand-in bitmap buffer found by name, the renderer's plug-in factory, and parameter objects
// that a plug-in made itself handed to another plug-in's parameter list.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "qutils/BitmapBuffer.h"
#include "qutils/DefParamBase.h"
#include "qutils/PluginFactory.h"
#include "qutils/SceneHost.h"

using namespace QUtils;

namespace {

BitmapBufferInterface* bufferOf(PluginBase* p) {
    return static_cast<BitmapBufferInterface*>(PluginBase::getInterface(p, BitmapBufferInterface::interfaceID));
}

// A parameter object of a plug-in's own: a string value under a name.
class OwnStringParam : public DefParamBase {
public:
    OwnStringParam(const char* name, const char* value) : DefParamBase(name), value(value) {}
    int getParamType() const override { return TYPE_STRING; }
    const char* getString(int, double) override { return value; }

private:
    const char* value;
};

TEST(CorePlugins, FactoryFindsTheBitmapBufferByName) {
    SceneHost host;
    auto* factory = static_cast<PluginFactoryInterface*>(host.getRenderer().getInterface(PluginFactoryInterface::interfaceID));
    ASSERT_NE(factory, nullptr);
    PluginManager* manager = factory->getPluginManager();
    ASSERT_NE(manager, nullptr);
    PluginDesc* desc = manager->getPluginDesc("BitmapBuffer");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(manager->getPluginDesc("NoSuchPlugin"), nullptr);
    EXPECT_EQ(host.getNumPluginDescs(), 0);  // the core's own plug-ins are not registered ones
    EXPECT_EQ(host.getRenderer().getShadeContext(0)->renderer, &host.getRenderer());

    Plugin* buffer = desc->newPlugin(nullptr);
    ASSERT_NE(bufferOf(buffer), nullptr);
    desc->deletePlugin(buffer);
}

// Nearest-pixel lookups of a 2x2 image under each tile mode, and the image's range.
TEST(CorePlugins, BitmapBufferLookups) {
    const AColor a(0.1f, 0.0f, 0.0f, 1.0f), b(0.2f, 0.0f, 0.0f, 1.0f), c(0.3f, 0.0f, 0.0f, 1.0f),
        d(0.4f, 0.5f, 0.0f, 0.5f), none(0.0f, 0.0f, 0.0f, 0.0f);
    StandInBitmaps::addImage("c:/temp/small.png", 2, 2, {a, b, c, d});
    SceneHost host;
    Plugin* buffer = host.createPlugin("BitmapBuffer");
    ASSERT_NE(buffer, nullptr);
    host.setParam(buffer, "file", ParamItem::fromString("c:/temp/small.png"));
    StandInBitmaps::resetRecord();
    host.renderBegin();
    host.frameBegin(0.0);
    struct Case {
        float u, v;
        int tile;
        AColor expected;
    };
    const Case cases[] = {
        {0.25f, 0.25f, 0, a}, {0.75f, 0.25f, 0, b}, {0.25f, 0.75f, 0, c}, {1.0f, 1.0f, 0, d},
        {1.25f, 0.25f, 0, none}, {1.25f, 0.25f, 1, a}, {1.25f, 1.75f, 1, c}, {1.75f, 0.25f, 2, b},
        {0.25f, 1.25f, 2, none}, {0.25f, 1.75f, 3, c}, {1.25f, 0.25f, 3, none},
    };
    for (const Case& k : cases) {
        AColor out;
        bufferOf(buffer)->getColor(out, k.u, k.v, k.tile);
        EXPECT_EQ(out, k.expected) << k.u << " " << k.v << " tile " << k.tile;
    }
    AColor filtered;
    bufferOf(buffer)->getFilteredColor(filtered, 1.25f, 0.25f, 0.1f, 0.1f, 0);
    EXPECT_EQ(filtered, none);
    AColor min, max;
    bufferOf(buffer)->getColorRange(min, max);
    EXPECT_EQ(min, AColor(0.1f, 0.0f, 0.0f, 0.5f));
    EXPECT_EQ(max, AColor(0.4f, 0.5f, 0.0f, 1.0f));

    // Tables stored in images: the size, and lookups over 0..1 with both ends included.
    int width = 0, height = 0;
    bufferOf(buffer)->getSize(width, height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    const Case clamped[] = {
        {0.0f, 0.0f, 0, a}, {1.0f, 0.0f, 0, b}, {0.0f, 1.0f, 0, c}, {1.0f, 1.0f, 0, d},
        {0.49f, 0.5f, 0, c}, {-0.5f, 1.5f, 0, c}, {std::nanf(""), 0.0f, 0, a},
    };
    for (const Case& k : clamped)
        EXPECT_EQ(bufferOf(buffer)->getColorAtUV(k.u, k.v, 0), k.expected) << k.u << " " << k.v;

    host.frameEnd();
    host.renderEnd();
    const StandInBitmaps::Record r = StandInBitmaps::record();
    EXPECT_EQ(r.lastFile, "c:/temp/small.png");
    EXPECT_EQ(r.lastTileMode, 3);
    EXPECT_EQ(r.lastFilteredTileMode, 0);
    EXPECT_EQ(r.lookups, 12);
    EXPECT_EQ(r.renderBegins, 1);
    EXPECT_EQ(r.frameBegins, 1);
    EXPECT_EQ(r.frameEnds, 1);
    EXPECT_EQ(r.renderEnds, 1);
    StandInBitmaps::clearImages();
}

// The record the tests read stays whole under threads: four threads' lookups all count, also
// once the threads have ended, and the last tile modes are those of the lookups made last.
TEST(CorePlugins, BitmapBufferRecordUnderThreads) {
    StandInBitmaps::addImage("c:/temp/one.png", 1, 1, {AColor(1.0f, 1.0f, 1.0f, 1.0f)});
    SceneHost host;
    Plugin* buffer = host.createPlugin("BitmapBuffer");
    host.setParam(buffer, "file", ParamItem::fromString("c:/temp/one.png"));
    host.renderBegin();
    host.frameBegin(0.0);
    auto lookUp = [&](int count, int tile, int filteredTile) {
        AColor out;
        for (int i = 0; i < count; ++i) {
            bufferOf(buffer)->getColor(out, 0.5f, 0.5f, tile);
            bufferOf(buffer)->getFilteredColor(out, 0.5f, 0.5f, 0.1f, 0.1f, filteredTile);
        }
    };
    lookUp(5, 0, 0);  // this thread's own count, which the reset below zeroes too
    StandInBitmaps::resetRecord();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back([&] { lookUp(1000, 2, 3); });
    for (std::thread& t : threads) t.join();
    StandInBitmaps::Record r = StandInBitmaps::record();
    EXPECT_EQ(r.lookups, 8000);
    EXPECT_EQ(r.lastTileMode, 2);
    EXPECT_EQ(r.lastFilteredTileMode, 3);

    lookUp(1, 1, 0);
    std::thread([&] { lookUp(1, 3, 1); }).join();
    r = StandInBitmaps::record();
    EXPECT_EQ(r.lookups, 8004);
    EXPECT_EQ(r.lastTileMode, 3);
    EXPECT_EQ(r.lastFilteredTileMode, 1);

    StandInBitmaps::resetRecord();
    EXPECT_EQ(StandInBitmaps::record().lookups, 0);
    EXPECT_EQ(StandInBitmaps::record().lastTileMode, -1);
    host.frameEnd();
    host.renderEnd();
    StandInBitmaps::clearImages();
}

TEST(CorePlugins, ParameterObjectsMadeByPlugins) {
    SceneHost host;
    Plugin* buffer = host.createPlugin("BitmapBuffer");
    QuilPluginInterface* qp = getQuilPluginInterface(buffer);
    OwnStringParam file("file", "c:/temp/a.png"), unknown("no_such", "x"), empty("file", nullptr);
    EXPECT_EQ(qp->setParameter(&file), 1);
    EXPECT_STREQ(qp->getParameter("file")->getString(0, 0.0), "c:/temp/a.png");
    EXPECT_EQ(qp->setParameter(&unknown), 0);
    EXPECT_EQ(qp->setParameter(&empty), 0);
    EXPECT_STREQ(qp->getParameter("file")->getString(0, 0.0), "c:/temp/a.png");
}

}  // namespace
