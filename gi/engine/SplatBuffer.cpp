#include "gi/engine/SplatBuffer.h"

#include "gi/engine/GIImageStore.h"
#include "platform/os/SpinEnter.h"

namespace QUtils {

void SplatBuffer::add(float x, float y, const Color& c, float weight) {
    if (count >= capacity) flush();
    entries[count++] = {x, y, c, weight};
}

void SplatBuffer::flush() {
    if (count == 0) return;
    {
        os::SpinGuard guard(lock);
        for (int k = 0; k < count; ++k) store.addSplat(entries[k].x, entries[k].y, entries[k].c, entries[k].weight);
    }
    count = 0;
}

}  // namespace QUtils
