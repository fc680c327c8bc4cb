#include "platform/os/ProcessBarrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace QUtils {
namespace os {

namespace {

long membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

// Whether the process may ask for expedited barriers: asked of the system once.
bool registerExpedited()
{
    static const bool registered = [] {
        const long commands = membarrier(MEMBARRIER_CMD_QUERY);
        return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) &&
               membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    }();
    return registered;
}

}  // namespace

ProcessBarrier::ProcessBarrier() : _expedited(registerExpedited()) {}

void ProcessBarrier::heavy() const
{
    if (!_expedited) {
        fullFence();
        return;
    }
    // Once registered the request cannot fail; going on without it would let readers see freed
    // memory.
    if (membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0)
        std::abort();
}

}  // namespace os
}  // namespace QUtils
