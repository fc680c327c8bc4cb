// Root classes of everything that crosses a library boundary: objects, interfaces and the
// interface list through which an object says what it can do.
#pragma once

#include <cstdint>

class PluginBase;
class PluginDesc;

// Interface IDs are 64-bit; two IDs match only when both 32-bit words are equal.
typedef uint64_t InterfaceID;

// Base of every interface object. Own operations of an interface follow the common ones.
class PluginInterface {
public:
    virtual ~PluginInterface() {}
    virtual InterfaceID getInterfaceID() const = 0;
    // The object that owns the interface; null for an interface allocated by itself.
    virtual PluginBase* getPlugin() = 0;
    // "EXT_" name of the interface, or null when it has none.
    virtual const char* getInterfaceName() const { return nullptr; }
    // Hands the interface back to its owner; never deletes it.
    virtual void release();
};

class PluginBase {
public:
    struct InterfaceNode {
        PluginInterface* iface;
        int owned;  // non-zero: the list releases the interface when the node goes
        InterfaceNode* next;
    };

    PluginBase() : interfaceList(nullptr) {}
    virtual ~PluginBase();

    // Newest listed interface whose ID equals id in both words, or null.
    virtual PluginInterface* getInterface(InterfaceID id);
    // Called by PluginInterface::release on the interface's owner.
    virtual void releaseInterface(PluginInterface* iface) {}
    virtual int addInterface(PluginInterface* iface, int owned);
    // Unlinks the first node holding iface without releasing it; 0 when absent.
    virtual int removeInterface(PluginInterface* iface);

    // Null-safe lookup for callers that may hold no object.
    static PluginInterface* getInterface(PluginBase* object, InterfaceID id) {
        return object ? object->getInterface(id) : nullptr;
    }

protected:
    // A copy takes the derived object's values but never its interface list: every object
    // releases only the interfaces it listed itself.
    PluginBase(const PluginBase&) : interfaceList(nullptr) {}
    PluginBase& operator=(const PluginBase&) { return *this; }

    InterfaceNode* interfaceList;

private:
    void destroyInterfaceList();
};

// Base of every plug-in object: an instance ID given by the plug-in manager and a name copy.
class Plugin : public PluginBase {
public:
    Plugin() : pluginName(nullptr) {}
    ~Plugin() override;

    virtual PluginDesc* getPluginDesc() { return nullptr; }
    virtual void setPluginName(const char* name);

    const char* getPluginName() const { return pluginName; }
    uint64_t getInstanceID() const { return instanceID; }
    void setInstanceID(uint64_t id) { instanceID = id; }

private:
    uint64_t instanceID;  // written by the plug-in manager right after creation
    char* pluginName;
};

// Interface IDs answered by the framework's own classes and tested by descriptors.
namespace InterfaceIDs {
constexpr InterfaceID QuilPlugin = 0x7776FFFF;       // "EXT_QUIL_PLUGIN"
constexpr InterfaceID Material = 0x77770002;         // "EXT_MATERIAL"
constexpr InterfaceID BSDF = 0x77770020;             // "EXT_BSDF"
constexpr InterfaceID GeomGen = 0x77790001;          // "EXT_GEOM_GEN"
constexpr InterfaceID Noise = 0x77A213C9;            // "EXT_COMMON_TEXTURE_NOISE"
constexpr InterfaceID Light = 0x77780005;            // "EXT_LIGHT"
constexpr InterfaceID Texture = 0x77780002;          // "EXT_TEXTURE"
constexpr InterfaceID TextureFloat = 0x7782F8E5;     // "EXT_TEXTURE_FLOAT"
constexpr InterfaceID StaticGeomSource = 0x77770003; // "EXT_STATIC_GEOM_SOURCE"
constexpr InterfaceID RenderSettings = 0x77770010;   // no name string
}  // namespace InterfaceIDs
