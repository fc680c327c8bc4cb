// A UVW generator whose raw coordinates are the context's single-precision shading point and
// whose basis is a parameter: tests choose the raw UVW per shading point.
#include "framework/tests/texture/TexFixtureProbe.h"
#include "framework/texture/UVWGenBase.h"
#include "qutils/QuilContext.h"

using namespace QUtils;

namespace {

class UVWGenFixtureParams : public UVWGenBaseParams {
public:
    UVWGenFixtureParams() : UVWGenBaseParams(1) {
        addParamMatrix("base_basis", Matrix(1.0f));
        addParamBool("base_valid", true);
    }
};

class UVWGenFixture : public UVWGenBase {
public:
    explicit UVWGenFixture(QuilPluginDesc* desc) : UVWGenBase(desc) {
        addInterface(&probe, 0);
        getParameterList()->setParamCache("base_basis", &basis);
        getParameterList()->setParamCache("base_valid", &baseValid);
    }

    void computeBaseUVW(UVWResult& result, QuilContext& rc, bool* valid) override {
        probe.countEvaluation();
        result.basis = basis;
        result.uvw = rc.shadePointF;
        *valid = baseValid != 0;
    }

private:
    TexFixtureProbe probe;
    Matrix basis;
    int baseValid = 1;
};

UVWGenFixtureParams uvwGenParams;
UserPluginDesc<UVWGenFixture> uvwGenDesc(2026121303, "UVWGenFixture", &uvwGenParams, {InterfaceIDs::Texture});

}  // namespace
