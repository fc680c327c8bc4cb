// A filter plug-in that holds its kernel as a member object and sizes it from "size" at every
// sequence set-up (FilterArea, FilterBox, FilterTriangle, FilterLanczos, FilterSinc; FilterMitNet
// adds its cubic's constants).
#pragma once

#include "cameras/filters/ImageFilters.h"
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

template <class Kernel>
class SizedFilter : public QuilRenderSettings {
public:
    explicit SizedFilter(QuilPluginDesc* desc) : QuilRenderSettings(desc) { getParameterList()->setParamCache("size", &size); }

    void setupSequenceData(QuilSequenceData* sequence) override {
        cacheAtSequenceStart();
        kernel.radius = radiusOfSize(size);
        setupKernel();
        sequence->imageFilter = &kernel;
    }

protected:
    // Constants of the kernel beyond its radius.
    virtual void setupKernel() {}

    float size = 0.0f;
    Kernel kernel;
};

}  // namespace QUtils
