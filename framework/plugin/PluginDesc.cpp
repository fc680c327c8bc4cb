/*
 * Keeps a library's linked list of plug-in descriptors and walks it for the host. Constructors
 * push at the head, and the library descriptor's destructor frees the nodes but not the
 * descriptors they point to.
 */
#include "framework/plugin/PluginDesc.h"

namespace {
// Zero-initialised, so descriptors of any source file may register before LibDesc exists.
LibDesc::DescNode* descriptorListHead;
int descriptorTotal;
}  // namespace

LibDesc::DescNode** LibDesc::descriptorList() { return &descriptorListHead; }

int LibDesc::descriptorCount() { return descriptorTotal; }

void LibDesc::addDescriptor(PluginDesc* desc) {
    ++descriptorTotal;
    descriptorListHead = new DescNode{desc, descriptorListHead};
}

LibDesc::~LibDesc() {
    while (DescNode* node = descriptorListHead) {
        descriptorListHead = node->next;
        delete node;
    }
}

int LibDesc::enumPluginDescs(EnumPluginDescCallback* callback) {
    if (!callback) return descriptorTotal;
    int visited = 0;
    for (DescNode* node = descriptorListHead; node; node = node->next) {
        // Counted before the call, so a callback answering 0 at the second descriptor gives 2.
        ++visited;
        if (!(*callback)(node->desc)) break;
    }
    return visited;
}
