// The Z-depth and velocity channels: depth mapping, the camera's depth range, velocity
// normalisation and the running maximum that frame end reports.
#include <cmath>
#include <thread>

#include "ChannelScene.h"

namespace {

using namespace channeltest;

// Feeds samples straight into the registered callbacks of the depth and velocity channels and
// compares the mapped values. Parameters are fixed before setup, after which addSample changes a
// value in place, replacing it when filtering is off and adding to it for depth when filtering is
// on. The later tests add the host's render and frame calls, because the camera's depth range is
// taken at frame begin and the largest velocity is written back to a parameter at frame end. That
// maximum is shared by the threads that add samples.
TEST(DepthVelocity, DepthMapping) {
    const struct Case {
        const char* what;
        float black, white;
        bool clamp;
        int mode;
        // start is the channel value before the sample. z is negative in front of the camera, so
        // -250 is a depth of 250, and with limits 0 and 1000 it maps to 0.25.
        float start, z, w, expected;
    } cases[] = {
        {"quarter", 0, 1000, true, 0, 0.5f, -250, 1, 0.25f},
        {"beyond white", 0, 1000, true, 0, 0.5f, -2000, 1, 1.0f},
        {"behind the camera", 0, 1000, true, 0, 0.5f, 10, 1, 0.0f},
        {"unclamped", 0, 100, false, 0, 0.5f, -250, 1, 2.5f},
        {"weighted, added", 0, 1000, true, 1, 0.5f, -500, 0.5f, 0.75f},
        {"weighted before the clamp", 0, 1000, true, 1, 0.5f, -4000, 0.5f, 1.5f},
        {"equal limits, 0/0", 5, 5, true, 0, 0.5f, -5, 1, 0.0f},
        {"equal limits, beyond", 5, 5, true, 0, 0.5f, -10, 1, 1.0f},
        {"equal limits, before", 5, 5, true, 0, 0.5f, 0, 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelScene scene(colorLibrary);
        Plugin* depth = scene.create("RenderChannelZDepth");
        scene.set(depth, "depth_black", ParamItem::fromFloat(c.black));
        scene.set(depth, "depth_white", ParamItem::fromFloat(c.white));
        scene.set(depth, "depth_clamp", ParamItem::fromBool(c.clamp));
        // Mode 1 is filtering on: the weighted depth is added to the start value, so 0.5 + 0.5 *
        // 500 / 1000 gives 0.75. Mode 0 replaces the start value.
        scene.set(depth, "filtering", ParamItem::fromBool(c.mode != 0));
        RegionChannelCallback* cb = scene.callback(scene.setup(depth));
        float value = c.start;
        const float sample[2] = {c.z, c.w};
        cb->addSample(&value, sample);
        // The order of weight and clamp shows at depth 4000 with weight 0.5: 4 * 0.5 = 2 is
        // clamped to 1, giving 1.5, whereas clamping first would give 1.0. Equal limits divide by
        // 0, and the clamp turns NaN and -infinity into 0 and +infinity into 1.
        EXPECT_FLOAT_EQ(value, c.expected);
    }
}

TEST(DepthVelocity, DepthStartAndFallbackValues) {
    ChannelScene scene(colorLibrary);
    Plugin* depth = scene.create("RenderChannelZDepth");
    scene.set(depth, "filtering", ParamItem::fromBool(false));
    scene.set(depth, "depth_black", ParamItem::fromFloat(3.0f));
    RegionChannelCallback* cb = scene.callback(scene.setup(depth));
    float value = 7.0f;
    cb->initValue(&value, 1);
    EXPECT_EQ(value, 1.0f);
    DefaultFragment filtered;
    // Unlike the colour channel, which leaves the output alone when its fragment is absent, depth
    // writes depth_black, here 3.
    cb->getPixelValue(nullptr, nullptr, &value, nullptr, &filtered, nullptr, 0);
    EXPECT_EQ(value, 3.0f);  // mode 0 reads the accumulated fragment, which is absent
}

// With depth_from_camera, every frame begin takes the frame's depth range over the registered
// depths; without it the registered depths stay.
TEST(DepthVelocity, DepthRangeFromTheCameraAtFrameBegin) {
    for (bool fromCamera : {true, false}) {
        SCOPED_TRACE(fromCamera);
        ChannelScene scene(colorLibrary);
        Plugin* depth = scene.create("RenderChannelZDepth");
        scene.set(depth, "depth_from_camera", ParamItem::fromBool(fromCamera));
        scene.set(depth, "filtering", ParamItem::fromBool(false));
        RegionChannelCallback* cb = scene.callback(scene.setup(depth));
        QuilFrameData& frame = scene.host.getRenderer().frame;
        // Set after registration, so only frame begin can bring this range to the callback.
        frame.depthRangeStart = 10.0f;
        frame.depthRangeEnd = 20.0f;
        scene.host.renderBegin();
        scene.host.frameBegin(0.0);
        float value = 0.0f;
        const float sample[2] = {-15.0f, 1.0f};
        cb->addSample(&value, sample);
        // Depth 15 lies halfway between 10 and 20, which gives 0.5. With the registered defaults 0
        // and 1000 it is 15 / 1000 = 0.015.
        EXPECT_FLOAT_EQ(value, fromCamera ? 0.5f : 0.015f);
        scene.host.frameEnd();
        scene.host.renderEnd();
    }
}

TEST(DepthVelocity, VelocityNormalisation) {
    const struct Case {
        const char* what;
        float maxVelocity;
        bool clamp, ignoreZ;
        Vector sample, expected;
    } cases[] = {
        {"clamped, z ignored", 2, true, true, Vector(3, -1, 5), Vector(1, -0.5f, 0)},
        {"unclamped", 0.5f, false, true, Vector(0.25f, 0, 0), Vector(0.5f, 0, 0)},
        {"z kept", 10, true, false, Vector(1, 2, -5), Vector(0.1f, 0.2f, -0.5f)},
        {"max 0 clamped: 0/0 gives 0", 0, true, false, Vector(0, 3, -3), Vector(0, 1, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelScene scene(colorLibrary);
        Plugin* velocity = scene.create("RenderChannelVelocity");
        scene.set(velocity, "max_velocity", ParamItem::fromFloat(c.maxVelocity));
        scene.set(velocity, "clamp_velocity", ParamItem::fromBool(c.clamp));
        scene.set(velocity, "ignore_z", ParamItem::fromBool(c.ignoreZ));
        scene.set(velocity, "filtering", ParamItem::fromBool(false));
        RegionChannelCallback* cb = scene.callback(scene.setup(velocity));
        Vector value(9, 9, 9);
        cb->addSample(&value, &c.sample);
        // Components are divided by the maximum one by one and then clamped to -1..1: with maximum
        // 2, 3 becomes 1.5 and then 1, and -1 becomes -0.5. With maximum 0, 3 and -3 turn into
        // infinities that clamp to 1 and -1.
        EXPECT_FLOAT_EQ(value.x, c.expected.x);
        EXPECT_FLOAT_EQ(value.y, c.expected.y);
        EXPECT_FLOAT_EQ(value.z, c.expected.z);
    }
}

// Reads the parameter back through the host, so it sees what frame end wrote to the plug-in and
// not the callback's own state.
float lastFrameMaximum(ChannelScene& scene, Plugin* velocity) {
    return scene.host.getParam(velocity, "max_velocity_last_frame")->getFloat(0, 0.0);
}

// The running maximum grows over all frames and is never reset: frames of 4 then 2 leave 4.
TEST(DepthVelocity, FrameEndWritesTheLargestVelocitySoFar) {
    ChannelScene scene(colorLibrary);
    Plugin* velocity = scene.create("RenderChannelVelocity");
    RegionChannelCallback* cb = scene.callback(scene.setup(velocity));
    Vector value;
    scene.host.renderBegin();
    // The maximum is taken over absolute components, not vector length: (1, -4, 0) counts as 4,
    // while its length would be about 4.12.
    const Vector frames[][2] = {{Vector(1, -4, 0), Vector(3, 0, 0)}, {Vector(2, 0, 0), Vector(0, -1, 0)}};
    for (const auto& samples : frames) {
        scene.host.frameBegin(0.0);
        for (const Vector& s : samples) cb->addSample(&value, &s);
        scene.host.frameEnd();
        EXPECT_EQ(lastFrameMaximum(scene, velocity), 4.0f);
    }
    scene.host.renderEnd();
}

TEST(DepthVelocity, RunningMaximumKeepsTheLargestOfEightThreads) {
    ChannelScene scene(colorLibrary);
    Plugin* velocity = scene.create("RenderChannelVelocity");
    RegionChannelCallback* cb = scene.callback(scene.setup(velocity));
    constexpr int threads = 8, samples = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([cb, t] {
            // Each thread has its own value, so the running maximum in the callback is the only
            // result they compete for.
            Vector value;
            for (int i = 0; i < samples; ++i) {
                // The threads interleave over the whole numbers from 0 to 159999, so they keep
                // raising the maximum against one another until the end. These numbers are small
                // enough for float to hold exactly.
                const Vector s(float(i * threads + t), 0.0f, 0.0f);
                cb->addSample(&value, &s);
            }
        });
    // Joining first ensures that frame end sees the samples of all the threads.
    for (auto& w : workers) w.join();
    scene.host.frameEnd();
    // The largest sample is 19999 * 8 + 7 = 159999 and comes from one thread only, so a lost
    // update of it would show as a smaller result.
    EXPECT_EQ(lastFrameMaximum(scene, velocity), float((samples - 1) * threads + threads - 1));
}

}  // namespace
