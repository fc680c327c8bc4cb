/*
 * Manages the parameter's text as a heap copy owned by the object, replaced on each set and freed
 * on destruction.
 */
#include "textures/single/custombitmap/DefStringParam.h"

#include <cstring>

namespace QUtils {

DefStringParam::~DefStringParam() { delete[] text; }

PluginInterface* DefStringParam::getInterface(InterfaceID id) {
    if (id == QuilSettableParamInterface::interfaceID) return static_cast<QuilSettableParamInterface*>(this);
    return PluginBase::getInterface(id);
}

// The copy is made before the old text is freed, so value may point at the held text, and a failed
// allocation leaves that text in place.
void DefStringParam::setString(const char* value, int index, double time) {
    char* copy = nullptr;
    if (value) {
        const size_t size = std::strlen(value) + 1;
        copy = new char[size];
        std::memcpy(copy, value, size);
    }
    delete[] text;
    text = copy;
}

}  // namespace QUtils
