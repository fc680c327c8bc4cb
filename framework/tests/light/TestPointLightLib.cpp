// The test light library: the test light with shape parameters, and one description for each
// option word of the light parameter bases.
#include "TestPointLight.h"

namespace {

class ListedDesc : public QUtils::TestPointLightDesc {
public:
    ListedDesc(uint64_t id, const char* name, int options, bool shapeParams)
        : TestPointLightDesc(id, name, options, shapeParams) {
        LibDesc::addDescriptor(this);
    }
};

ListedDesc testPointLight(2026121311, "TestPointLight", 0, true);
ListedDesc testPointLightOptions1(2026121312, "TestPointLightOptions1", 1, false);
ListedDesc testPointLightOptions2(2026121313, "TestPointLightOptions2", 2, false);
ListedDesc testPointLightOptions3(2026121314, "TestPointLightOptions3", 3, false);

}  // namespace

QUIL_LIBRARY("TestPointLight", "Point light for tests of the light bases")
