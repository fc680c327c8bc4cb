/*
 * Answers interface queries: its own settings ID yields the settings base subobject, others go to
 * NamedChannelCallback.
 */
#include "channels/color/DRBucketChannelCallback.h"

namespace QUtils {

PluginInterface* DRBucketChannelCallback::getInterface(InterfaceID id) {
    if (id == DRBucketChannelSettings::ID) return static_cast<DRBucketChannelSettings*>(this);
    return NamedChannelCallback::getInterface(id);
}

}  // namespace QUtils
