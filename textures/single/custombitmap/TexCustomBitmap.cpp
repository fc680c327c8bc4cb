/*
 * Colours a texture from a bitmap buffer plug-in that is created on the first colour lookup of a
 * render. Lookups go through bufferFor, which runs setUp once under a lock and then returns the
 * shared buffer pointer, or null if set-up failed. Frame and render calls are passed on to the
 * buffer once it exists. Render begin and render end delete it and clear the flag without taking
 * the lock, so no lookup may be running at those times.
 */
#include "textures/single/custombitmap/TexCustomBitmap.h"

#include "qutils/PluginFactory.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/ShadeInterfaces.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"
#include "tools/descdump/CharString.h"

using namespace QUtils;

namespace {

// Must end with a separator, because the image name is appended directly.
const char* const imageFolder = "c:/temp/";
const char* const nameAttribute = "bmpname";

class TexCustomBitmapParams : public MappedTextureParams {
public:
    TexCustomBitmapParams() : MappedTextureParams(OneTextureLibraries::CustomBitmap.registration) {}
};

// An image name comes from the scene: one that climbs out of the image folder through a ".."
// component is refused.
bool staysInFolder(const char* name) {
    // Walks the name one component at a time, splitting at both kinds of slash. "maps/../x.png"
    // gives "maps", then "..", and is refused; "a..b.png" is a single eight-character component
    // and passes.
    for (const char* part = name;;) {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        if (!*end) return true;
        part = end + 1;
    }
}

QuilPluginInterface* pluginInterfaceOf(PluginBase* plugin) {
    return static_cast<QuilPluginInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::QuilPlugin));
}

// Returns null when the factory, its manager or the descriptor is missing; setUp then leaves the
// texture without a buffer.
PluginDesc* findBufferDesc(QuilRenderer* renderer) {
    auto* factory = static_cast<PluginFactoryInterface*>(PluginBase::getInterface(renderer, PluginFactoryInterface::interfaceID));
    PluginManager* manager = factory ? factory->getPluginManager() : nullptr;
    return manager ? manager->getPluginDesc("BitmapBuffer") : nullptr;
}

}  // namespace

TexCustomBitmap::TexCustomBitmap(QuilPluginDesc* desc)
    : MappedTexture(desc, OneTextureLibraries::CustomBitmap.binding), initialised(0), bufferPlugin(nullptr),
      buffer(nullptr), fileParam("file") {}

// Runs before the members are destroyed, so the buffer plug-in is deleted while fileParam, whose
// address it was given, still exists.
TexCustomBitmap::~TexCustomBitmap() { deleteBuffer(); }

// Deletes the plug-in through its own descriptor, matching newPlugin in setUp. Both pointers are
// cleared, so a repeated call, such as the destructor's after render end, does nothing.
void TexCustomBitmap::deleteBuffer() {
    if (bufferPlugin) {
        if (PluginDesc* desc = bufferPlugin->getPluginDesc()) desc->deletePlugin(bufferPlugin);
    }
    bufferPlugin = nullptr;
    buffer = nullptr;
}

// Each early return leaves buffer null. The caller still marks the set-up as done, so lookups give
// transparent black until the next render.
void TexCustomBitmap::setUp(QuilContext& rc) {
    auto* shadeData = static_cast<DefaultQuilShadeData*>(PluginBase::getInterface(rc.shadeData, ShadeIDs::DefaultShadeData));
    if (!shadeData) return;
    const char* name = shadeData->getUserAttribute(nameAttribute);
    if (!name) return;
    if (!staysInFolder(name)) {
        ProgressCallback* log = rc.renderer ? rc.renderer->getSequenceData()->progress : nullptr;
        if (log) log->warning("[TexCustomBitmap] Image name \"%s\" leaves the image folder; not loaded.\n", name);
        return;
    }
    CharString path(imageFolder);
    path.append(name);
    // The parameter keeps its own copy, so the local path may go out of scope while the buffer
    // still holds the parameter.
    fileParam.setString(path.ptr(), 0, 0.0);

    PluginDesc* desc = findBufferDesc(rc.renderer);
    if (!desc) return;
    bufferPlugin = desc->newPlugin(nullptr);
    QuilPluginInterface* plugin = pluginInterfaceOf(bufferPlugin);
    if (plugin) {
        plugin->setParameter(&fileParam);
        // The buffer is created in the middle of a frame, after the renderer's own begin calls, so
        // it gets both here, in their usual order and with its file already set.
        plugin->renderBegin(rc.renderer);
        plugin->frameBegin(rc.renderer);
    }
    buffer = static_cast<BitmapBufferInterface*>(PluginBase::getInterface(bufferPlugin, BitmapBufferInterface::interfaceID));
}

BitmapBufferInterface* TexCustomBitmap::bufferFor(QuilContext& rc) {
    // The acquire load pairs with the release store below: a thread that sees 1 also sees the
    // finished buffer pointer, and skips the lock.
    if (!initialised.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(setUpLock);
        // Another thread may have finished the set-up while this one waited for the lock. The lock
        // already orders the accesses, so a relaxed load is enough.
        if (!initialised.load(std::memory_order_relaxed)) {
            setUp(rc);
            initialised.store(1, std::memory_order_release);
        }
    }
    return buffer;
}

AColor TexCustomBitmap::getColorAtUVW(QuilContext& rc, const Vector& uvw) {
    AColor result(0.0f, 0.0f, 0.0f, 0.0f);
    // The result starts as transparent black, which is what a missing buffer returns. The tile
    // mode is fixed at 1 here, whereas the filtered lookup passes the tile parameter.
    if (BitmapBufferInterface* b = bufferFor(rc)) b->getColor(result, uvw.x, uvw.y, 1);
    return result;
}

AColor TexCustomBitmap::getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector& duvw) {
    AColor result(0.0f, 0.0f, 0.0f, 0.0f);
    if (BitmapBufferInterface* b = bufferFor(rc)) b->getFilteredColor(result, uvw.x, uvw.y, duvw.x, duvw.y, tile);
    return result;
}

// The image is not known before the first lookup: the range of any image.
void TexCustomBitmap::getColorRange(AColor& min, AColor& max) {
    min = AColor(0.0f, 0.0f, 0.0f, 0.0f);
    max = AColor(1.0f, 1.0f, 1.0f, 1.0f);
}

Vector TexCustomBitmap::getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) {
    return computeBumpGradient(rc, uvw, duvw);
}

void TexCustomBitmap::renderBegin(QuilRenderer* renderer) {
    CommonTexture::renderBegin(renderer);
    // A render begin without the previous render's end must not leak that render's buffer.
    deleteBuffer();
    // Makes the next lookup run setUp again; with the flag left at 1, the render would keep the
    // null buffer.
    initialised.store(0, std::memory_order_release);
}

void TexCustomBitmap::frameBegin(QuilRenderer* renderer) {
    MappedTexture::frameBegin(renderer);
    // Before the first lookup there is no buffer, so that frame's begin reaches it from setUp and
    // only later frames are forwarded here.
    if (QuilPluginInterface* plugin = pluginInterfaceOf(bufferPlugin)) plugin->frameBegin(renderer);
}

void TexCustomBitmap::frameEnd(QuilRenderer* renderer) {
    MappedTexture::frameEnd(renderer);
    if (QuilPluginInterface* plugin = pluginInterfaceOf(bufferPlugin)) plugin->frameEnd(renderer);
}

void TexCustomBitmap::renderEnd(QuilRenderer* renderer) {
    CommonTexture::renderEnd(renderer);
    // The buffer must receive its render end before it is deleted.
    if (QuilPluginInterface* plugin = pluginInterfaceOf(bufferPlugin)) plugin->renderEnd(renderer);
    deleteBuffer();
    initialised.store(0, std::memory_order_release);
}

namespace {
TexCustomBitmapParams texCustomBitmapParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexCustomBitmap, 2010091501, "Custom bitmap Texture plugin for Quil", texCustomBitmapParams,
                         {TextureInterfaceIDs::Texture})
