// volumeXSIMulti: hands the shading of a ray segment to one of several volumes, chosen by the
// material ID of the surface that was hit; a segment without a chosen volume has no effect.
// The IOR is the average over all volumes and the largest transmittance their maximum, the
// material ID aside.
#include <algorithm>

#include "framework/plugin/QuilVolumetric.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiMaterialChoice.h"

using namespace QUtils;

class volumeXSIMulti : public QuilVolumetric {
public:
    explicit volumeXSIMulti(QuilPluginDesc* desc) : QuilVolumetric(desc) {
        if (QuilParameterList* params = getParameterList()) params->setParamCache("volumes", &volumes);
    }

    void frameBegin(QuilRenderer* renderer) override {
        QuilVolumetric::frameBegin(renderer);
        choice.build(*this, renderer, volumes, VolumetricInterface::ID);
    }
    void frameEnd(QuilRenderer* renderer) override {
        choice.release();
        QuilVolumetric::frameEnd(renderer);
    }

    int sampleSegment(QuilContext& sc) override {
        if (VolumetricInterface* volume = choice.chosen(sc)) return static_cast<QuilVolume*>(volume)->sampleSegment(sc);
        const Color white(1.0f, 1.0f, 1.0f);
        sc.mtlResult.color = sc.mtlResult.alpha = Color();
        sc.mtlResult.transparency = sc.mtlResult.alphaTransparency = white;
        return 0;
    }

    float getIOR(QuilContext& sc) override {
        float sum = 0.0f;
        int n = 0;
        for (int i = 0; i < choice.size(); ++i)
            if (choice[i]) {
                sum += static_cast<QuilVolume*>(choice[i])->getIOR(sc);
                ++n;
            }
        return n > 0 ? sum / float(n) : 1.0f;
    }

    float getMaxTransmittance(QuilContext& sc) override {
        float largest = 0.0f;
        for (int i = 0; i < choice.size(); ++i)
            if (choice[i]) largest = std::max(largest, static_cast<QuilVolume*>(choice[i])->getMaxTransmittance(sc));
        return largest;
    }

private:
    QuilPluginList volumes;
    XsiMaterialChoice<VolumetricInterface> choice;
};

volumeXSIMultiDesc::volumeXSIMultiDesc() : XsiPluginDesc(2009042405, "volumeXSIMulti", VolumetricInterface::ID) {
    params.addParamPlugin("volumes", VolumetricInterface::ID, 0, "A list of volume plugins");
    params.addParamInt("ids_list", 1, 0, "A list of material IDs");
    publish(params);
}

Plugin* volumeXSIMultiDesc::newPlugin(PluginBase*) { return new volumeXSIMulti(this); }
