// The core's layered BSDF: samplers stacked top (index 0) to bottom, shaded as one.
//
// Each layer sees the light the layers above passed. eval, getDiffuseColor and getLightMult
// hand the caller's light colours down the stack, top first, and each layer attenuates them in
// place as the protocol says, so the caller's colours end as the light the whole stack passes.
// The weight of layer i is the product of getTransparency of the layers above it that have a
// BRDF for the shaded side: it scales the traced colour of layer i in traceForward and its
// self-illumination, and is the weight getSubBRDF reports.
//
// The layer weights given to setBSDF are kept (getLayerWeight) and scale nothing. The
// transparency given to setTransparency is the layered BSDF's own getTransparency. The side
// word and back-side word are the owner's: the core keeps them for the owner's side rule and
// reads neither. Everything is held in fixed arrays: no allocation per hit.
#pragma once

#include "qutils/Api.h"
#include "qutils/Samplers.h"
#include "qutils/Types.h"

namespace QUtils {

class QUIL_API LayeredBSDF : public BRDFSampler, public BSDFSampler {
public:
    static constexpr int maxBSDFs = 8;

    // Empties the stack and makes room for n layers (n is held to 0..maxBSDFs); the context is
    // the one the layers are shaded with.
    void setNumBSDFs(const QuilContext& sc, int n, int flags);
    // Layer index (ignored outside 0..getNumBSDFs() - 1); a null bsdf leaves the slot empty.
    void setBSDF(int index, BSDFSampler* bsdf, const Color& weight, int flags);
    void setTransparency(const Color& t) { transparency = t; }
    void setRenderChannels(const RenderChannelsInfo* channels) { renderChannels = channels; }
    // The owner's table of count channel indices; it must live as long as the hits that use it
    // (null or a count below 1: none).
    void setRenderChannels(const int* indices, int count) {
        channelTable = count > 0 ? indices : nullptr;
        channelTableCount = channelTable ? count : 0;
    }
    const int* getChannelTable() const { return channelTable; }
    int getChannelTableCount() const { return channelTableCount; }

    int getNumBSDFs() const { return numBSDFs; }
    Color getLayerWeight(int index) const { return weights[index]; }
    int sideWord = 0;
    int backSideWord = 0;

    // Selects every layer's BRDF for the side; the layered BSDF itself when some layer has
    // one, else null.
    BRDFSampler* getBRDF(int side) override;
    // The first layer's volume that is not null.
    QuilVolume* getVolume(const QuilContext& sc) override;

    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float factor) override;
    void lightFinished(int lightIndex) override;
    Color getDiffuseColor(Color& light) override;
    Color getLightMult(Color& light) override;
    // Each layer's traceForward in turn, summed with the weights above; the result keeps
    // this BSDF's transparency and alpha.
    void traceForward(QuilContext& sc, int doDiffuse) override;
    Color getTransparency(const QuilContext& sc) override { return transparency; }
    const RenderChannelsInfo* getRenderChannels() override { return renderChannels; }
    int getNumSubBRDFs() override { return numBSDFs; }
    BRDFSampler* getSubBRDF(int index, Color& weight) override;
    Color getSelfIllumination(const QuilContext& sc) override;

private:
    // Light weight of layer index: the transparencies of the selected layers above it.
    Color passedTo(int index, const QuilContext& sc);

    const QuilContext* context = nullptr;
    int numBSDFs = 0;
    BSDFSampler* layers[maxBSDFs] = {};
    BRDFSampler* selected[maxBSDFs] = {};
    Color weights[maxBSDFs];
    Color transparency;
    const RenderChannelsInfo* renderChannels = nullptr;
    const int* channelTable = nullptr;
    int channelTableCount = 0;
};

}  // namespace QUtils
