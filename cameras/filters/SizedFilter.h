// The filter plug-ins sized by "size": their kernel's radius is half of it, set anew at every
// sequence set-up. "size" has a field of its own, never the radius: the core caches the
// parameters again at every frame begin, which must not undo the halving.
#pragma once

#include "cameras/filters/ImageFilters.h"
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

// A plug-in that holds its kernel as a member object (FilterArea, FilterBox, FilterTriangle,
// FilterLanczos, FilterSinc; FilterMitNet adds its cubic's constants).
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

// A plug-in that is its own kernel (FilterGaussian, FilterCookVariable).
class SizedFilterKernel : public QuilRenderSettings, public ImageFilter {
public:
    explicit SizedFilterKernel(QuilPluginDesc* desc) : QuilRenderSettings(desc), ImageFilter(0.0f) {
        getParameterList()->setParamCache("size", &size);
    }

    void setupSequenceData(QuilSequenceData* sequence) override {
        cacheAtSequenceStart();
        radius = radiusOfSize(size);
        setupKernel();
        sequence->imageFilter = this;
    }

protected:
    // Constants of the kernel beyond its radius.
    virtual void setupKernel() = 0;

private:
    float size = 0.0f;
};

}  // namespace QUtils
