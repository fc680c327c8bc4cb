// A channel whose only parameter is its name (render ID, coverage, node ID): registration copies
// the name into the callback and appends it.
#pragma once

#include "channels/common/RenderChannelBase.h"

namespace QUtils {

// One string parameter, "name", with the channel's default.
class ChannelNameParams : public QuilParameterListDesc {
public:
    explicit ChannelNameParams(const char* defaultName) { addParamString("name", defaultName); }
};

template <class Callback>
class NamedChannel final : public RenderChannelBase {
public:
    explicit NamedChannel(QuilPluginDesc* desc) : RenderChannelBase(desc) {
        getParameterList()->setParamCache("name", &name);
    }

protected:
    RegionChannelCallback* prepareCallback() override {
        copyChannelName(callback.name, name);
        return &callback;
    }

private:
    Callback callback;
    CharString name;
};

}  // namespace QUtils
