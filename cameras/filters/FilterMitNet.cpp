// The Mitchell-Netravali filter: the two-parameter cubic over the radius size/2, with "blur" as
// B and "ringing" as C.
#include "cameras/filters/FilterDesc.h"
#include "cameras/filters/SizedFilter.h"

namespace QUtils {

class FilterMitNet final : public SizedFilter<MitchellNetravaliFilter> {
public:
    explicit FilterMitNet(QuilPluginDesc* desc) : SizedFilter(desc) {
        QuilParameterList* p = getParameterList();
        p->setParamCache("blur", &blur);
        p->setParamCache("ringing", &ringing);
    }

private:
    void setupKernel() override { kernel.setShape(blur, ringing); }

    float blur = 0.0f, ringing = 0.0f;
};

FilterMitNetDesc::FilterMitNetDesc() : SettingsPluginDesc(2010092707, "FilterMitNet", &params) {}

Plugin* FilterMitNetDesc::newPlugin(PluginBase*) { return new FilterMitNet(this); }

}  // namespace QUtils
