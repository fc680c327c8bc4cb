// A string parameter object of a plug-in's own ("file" of a bitmap buffer the plug-in creates).
// Its value is set through its settable interface ("EXT_SETTABLE_PARAM", 0xBABADED3,
// qutils/Parameters.h), whose setters other than the string setter do nothing.
#pragma once

#include "qutils/DefParamBase.h"

namespace QUtils {

class DefStringParam : public DefParamBase, public QuilSettableParamInterface {
public:
    explicit DefStringParam(const char* name) : DefParamBase(name), text(nullptr) {}
    ~DefStringParam() override;
    DefStringParam(const DefStringParam&) = delete;
    DefStringParam& operator=(const DefStringParam&) = delete;

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    int getParamType() const override { return TYPE_STRING; }
    // The held text; null until a value is set.
    const char* getString(int, double) override { return text; }
    // Keeps a heap copy of value (null clears it). Out of memory: the heap report is written and
    // its text thrown, as by every allocation of the library.
    void setString(const char* value, int index, double time) override;

private:
    char* text;
};

}  // namespace QUtils
