/*
 * Keeps an object's interfaces in a singly linked list with the newest at the head, and owns the
 * plug-in's name copy. An interface's release goes back to its owner's releaseInterface, while the
 * list's destructor releases the entries marked as owned and deletes the nodes.
 */
#include "framework/plugin/PluginBase.h"

#include <cstdlib>
#include <cstring>
#include <new>

void PluginInterface::release() {
    if (PluginBase* owner = getPlugin())
        owner->releaseInterface(this);
}

PluginBase::~PluginBase() { destroyInterfaceList(); }

// Owned interfaces are released tail first, so the one added first goes first. The walk is
// iterative: the list is reversed in place, then released from its (old) tail.
void PluginBase::destroyInterfaceList() {
    // Adding A then B gives B, A; reversing gives A, B, so A is released first. The member list is
    // already empty by then, so a lookup made during a release finds nothing.
    InterfaceNode* reversed = nullptr;
    while (interfaceList) {
        InterfaceNode* node = interfaceList;
        interfaceList = node->next;
        node->next = reversed;
        reversed = node;
    }
    while (reversed) {
        InterfaceNode* node = reversed;
        reversed = node->next;
        if (node->iface && node->owned)
            node->iface->release();
        delete node;
    }
}

PluginInterface* PluginBase::getInterface(InterfaceID id) {
    for (InterfaceNode* node = interfaceList; node; node = node->next) {
        if (node->iface && node->iface->getInterfaceID() == id)
            return node->iface;
    }
    return nullptr;
}

int PluginBase::addInterface(PluginInterface* iface, int owned) {
    // Put at the head, so a later interface hides an earlier one with the same ID.
    interfaceList = new InterfaceNode{iface, owned, interfaceList};
    return 1;
}

int PluginBase::removeInterface(PluginInterface* iface) {
    // link addresses the pointer that leads to the node, so the head needs no special case.
    for (InterfaceNode** link = &interfaceList; *link; link = &(*link)->next) {
        InterfaceNode* node = *link;
        if (node->iface != iface)
            continue;
        *link = node->next;
        node->iface = nullptr;
        delete node;
        return 1;
    }
    return 0;
}

Plugin::~Plugin() {
    delete[] pluginName;
    pluginName = nullptr;
}

void Plugin::setPluginName(const char* name) {
    delete[] pluginName;
    // Cleared before the new allocation, so if that throws the destructor does not free the old
    // name twice.
    pluginName = nullptr;
    if (!name)
        return;
    size_t length = std::strlen(name);
    pluginName = new char[length + 1];
    std::memcpy(pluginName, name, length + 1);
}
