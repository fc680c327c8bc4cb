// The sampler-info plug-in in a texture test scene, read through the shading contexts of the
// stand-in renderer's threads.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qutils/ProgressCallback.h"
#include "textures/single/sampler/tests/SamplerTestScene.h"

namespace samplertest {

using namespace QUtils;

// Rotation by 90 degrees about z (x -> y, y -> -x).
inline const Matrix quarterTurn(Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1));

class TexSamplerTest : public ::testing::Test {
protected:
    SamplerTestScene scene;
    Plugin* sampler = scene.create("TexSampler");
    StandInRenderer& renderer = scene.renderer();

    QuilContext& rc(int thread = 0) { return *renderer.getShadeContext(thread); }
    QuilFrameData& frame() { return renderer.frame; }
    Vector vec(const char* name, int thread = 0) {
        return SamplerTestScene::vectorOut(sampler, name)->getTexVector(rc(thread));
    }
    float number(const char* name, int thread = 0) {
        return SamplerTestScene::floatOut(sampler, name)->getTexFloat(rc(thread));
    }
    Transform camToWorld() {
        return static_cast<TextureTransformInterface*>(outputOf(sampler, "camToWorld"))->getTexTransform(rc());
    }
    std::vector<std::string> clipMessages() {
        std::vector<std::string> texts;
        for (const auto& m : renderer.log.getMessages())
            if (m.text.rfind("Auto clipping", 0) == 0) texts.push_back(m.text);
        return texts;
    }
    // A box in front of an unrotated camera at the origin: depths from 5 to 50.
    void boxInFront() {
        renderer.scene.box = StaticBox(Vector(-1, -2, -50), Vector(3, 4, -5));
    }
};

}  // namespace samplertest
