#include "gi/engine/GIPathSampler.h"

namespace QUtils {

namespace {

class BlackPathSampler final : public GIPathSampler {
public:
    void startLightPath(GIWorker&) override {}
    Color samplePixel(GIWorker&, double, double, int) override { return Color(); }
    void endLightPath(GIWorker&) override {}
};

class StandardFactory final : public GIPathSamplerFactory {
public:
    std::unique_ptr<GIPathSampler> newSampler(GIWorker&) override { return std::make_unique<BlackPathSampler>(); }
};

}  // namespace

GIPathSamplerFactory& GIPathSamplerFactory::standard() {
    static StandardFactory factory;
    return factory;
}

}  // namespace QUtils
