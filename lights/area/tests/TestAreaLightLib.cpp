// The test area-light library: the square light for each parameter flag word.
#include "TestAreaLight.h"

namespace {

class ListedDesc : public QUtils::TestAreaLightDesc {
public:
    ListedDesc(uint64_t id, const char* name, int flags) : TestAreaLightDesc(id, name, flags) {
        LibDesc::addDescriptor(this);
    }
};

ListedDesc testAreaLight1(2026121471, "TestAreaLight1", 1);
ListedDesc testAreaLight2(2026121472, "TestAreaLight2", 2);
ListedDesc testAreaLight4(2026121474, "TestAreaLight4", 4);

}  // namespace

QUIL_LIBRARY("TestAreaLight", "Square area light for tests of the area-light base")
