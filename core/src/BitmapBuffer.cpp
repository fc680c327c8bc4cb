/*
 * Serves bitmap lookups from images held in memory and records how the plug-in is used. Images are
 * registered by path in one store guarded by a mutex; at frameBegin an instance copies the image
 * that its file parameter names, and later lookups read that copy without the lock. An image must
 * therefore be added before frameBegin, or lookups return zero colour. Lookup counts gather per
 * thread and are summed when the record is read.
 */
#include "qutils/BitmapBuffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "CorePlugins.h"
#include "ThreadRecordList.h"

namespace QUtils {

namespace {

// Pixels are stored row by row, so pixel (x, y) is at y * width + x. addImage admits only images
// with exactly width * height pixels, which keeps the lookups in bounds.
struct Image {
    int width = 0, height = 0;
    std::vector<AColor> pixels;
};

struct LookupCount;

// The mutex guards the images, the record, the list of counts and the retired total. The two tile
// modes are atomic because lookups write them without the mutex.
struct Store {
    std::mutex lock;
    std::map<std::string, Image> images;
    StandInBitmaps::Record record;
    // Lookups are counted per thread (no line that every render thread writes); a thread's
    // count joins `retired` when the thread ends.
    ThreadRecordList<LookupCount> counts;
    int retired = 0;
    // Written only when a lookup's mode differs, so threads that look up with one mode share
    // the line read-only.
    std::atomic<int> lastTileMode{-1};
    std::atomic<int> lastFilteredTileMode{-1};
};

// Built on first use. A LookupCount constructor calls this, so on the main thread the store
// outlives that thread's count, whose destructor still needs it.
Store& store() {
    static Store s;
    return s;
}

// A thread's lookup count, on a line of its own, linked into the store while the thread lives.
struct alignas(64) LookupCount {
    // Atomic because record and resetRecord reach it from other threads.
    std::atomic<int> lookups{0};
    LookupCount* prev = nullptr;
    LookupCount* next = nullptr;

    LookupCount() {
        std::lock_guard<std::mutex> hold(store().lock);
        store().counts.link(this);
    }
    // The count is added to the retired total and unlinked under one hold of the lock, so record
    // finds it in exactly one of the two places.
    ~LookupCount() {
        std::lock_guard<std::mutex> hold(store().lock);
        store().retired += lookups.load(std::memory_order_relaxed);
        store().counts.unlink(this);
    }
    // Only the owning thread adds, so a plain load and store will do.
    void add() { lookups.store(lookups.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
};

// A thread's first lookup constructs its count, which takes the store's lock; later ones take
// none. Calling this with the lock held could therefore deadlock.
void countLookup(std::atomic<int>& lastMode, int tileMode) {
    thread_local LookupCount count;
    count.add();
    if (lastMode.load(std::memory_order_relaxed) != tileMode) lastMode.store(tileMode, std::memory_order_relaxed);
}

// Coordinate within 0..1 for the tile mode, or false when the lookup falls outside the image.
bool placeCoordinate(float& x, bool tiles) {
    // Wraps to the fractional part: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    if (tiles) x = x - std::floor(x);
    // NaN fails both comparisons, so it never reaches the conversion to a pixel index.
    return x >= 0.0f && x <= 1.0f;
}

// The names must match those the plug-in's constructor passes to setParamCache.
class BitmapBufferParams : public QuilParameterListDesc {
public:
    BitmapBufferParams() {
        addParamString("file", "");
        addParamFloat("gamma", 1.0f);
        addParamInt("color_space", 1);
    }
};

class StandInBitmapBuffer : public QuilPlugin, public BitmapBufferInterface {
public:
    explicit StandInBitmapBuffer(QuilPluginDesc* desc) : QuilPlugin(desc) {
        getParameterList()->setParamCache("file", &file);
        getParameterList()->setParamCache("gamma", &gamma);
        getParameterList()->setParamCache("color_space", &colorSpace);
        std::lock_guard<std::mutex> hold(store().lock);
        store().record.created++;
        store().record.alive++;
    }
    ~StandInBitmapBuffer() override {
        std::lock_guard<std::mutex> hold(store().lock);
        store().record.alive--;
    }

    // The cast selects the BitmapBufferInterface base of this object, which a caller needs after
    // asking for that ID.
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == BitmapBufferInterface::interfaceID) return static_cast<BitmapBufferInterface*>(this);
        return QuilPlugin::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

    void renderBegin(QuilRenderer*) override { count(&StandInBitmaps::Record::renderBegins); }
    void renderEnd(QuilRenderer*) override { count(&StandInBitmaps::Record::renderEnds); }
    void frameEnd(QuilRenderer*) override { count(&StandInBitmaps::Record::frameEnds); }
    // The file name is read after the base class has begun the frame. The image is copied, so a
    // later addImage or clearImages shows only from the next frameBegin; an unknown path leaves an
    // empty image.
    void frameBegin(QuilRenderer* renderer) override {
        QuilPluginInterface::frameBegin(renderer);
        std::lock_guard<std::mutex> hold(store().lock);
        store().record.frameBegins++;
        store().record.lastFile = file ? file : "";
        auto found = store().images.find(store().record.lastFile);
        image = found != store().images.end() ? found->second : Image();
    }

    void getColor(AColor& result, float u, float v, int tileMode) override {
        countLookup(store().lastTileMode, tileMode);
        result = lookup(u, v, tileMode);
    }
    // The filter widths are ignored: the result equals getColor's, and only the recorded tile mode
    // is kept apart.
    void getFilteredColor(AColor& result, float u, float v, float, float, int tileMode) override {
        countLookup(store().lastFilteredTileMode, tileMode);
        result = lookup(u, v, tileMode);
    }
    void getColorRange(AColor& min, AColor& max) override {
        min = max = AColor(0.0f, 0.0f, 0.0f, 0.0f);
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            const AColor& p = image.pixels[i];
            // Starting from the first pixel keeps the initial zeros out of the range: values 0.4
            // and 0.7 give 0.4 to 0.7, not 0 to 0.7. An empty image reports zeros.
            if (i == 0) min = max = p;
            for (int c = 0; c < 3; ++c) {
                min.color[c] = std::fmin(min.color[c], p.color[c]);
                max.color[c] = std::fmax(max.color[c], p.color[c]);
            }
            min.alpha = std::fmin(min.alpha, p.alpha);
            max.alpha = std::fmax(max.alpha, p.alpha);
        }
    }

    void getSize(int& width, int& height) override {
        width = image.width;
        height = image.height;
    }
    // Clamps where lookup would wrap or return zero, whatever the tile mode: u = 1.5 on a width of
    // 4 reads column 3.
    AColor getColorAtUV(float u, float v, int) override {
        if (image.width <= 0 || image.height <= 0) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
        const int x = clampedPixel(u, image.width), y = clampedPixel(v, image.height);
        return image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
    }

private:
    // Pixel floor(t * size) of t clamped into 0..1 (NaN as 0), held to the last pixel.
    static int clampedPixel(float t, int size) {
        const float c = t > 0.0f ? std::fmin(t, 1.0f) : 0.0f;
        return std::min(int(c * float(size)), size - 1);
    }
    // Takes a pointer to member so that the callbacks share one locked increment.
    static void count(int StandInBitmaps::Record::*counter) {
        std::lock_guard<std::mutex> hold(store().lock);
        store().record.*counter += 1;
    }
    AColor lookup(float u, float v, int tileMode) const {
        const AColor none(0.0f, 0.0f, 0.0f, 0.0f);
        if (image.width <= 0 || image.height <= 0) return none;
        // Mode 1 tiles both axes, 2 only u, 3 only v, and other values neither. placeCoordinate
        // also rewrites u and v, so the indices below use the wrapped values.
        if (!placeCoordinate(u, tileMode == 1 || tileMode == 2) || !placeCoordinate(v, tileMode == 1 || tileMode == 3))
            return none;
        // A coordinate of exactly 1 is accepted, and on a width of 4 it would give column 4; the
        // minimum holds it to 3.
        const int x = std::min(int(u * float(image.width)), image.width - 1);
        const int y = std::min(int(v * float(image.height)), image.height - 1);
        return image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
    }

    const char* file = nullptr;
    float gamma = 1.0f;
    int colorSpace = 1;
    Image image;
};

class BitmapBufferDesc : public QuilPluginDesc {
public:
    BitmapBufferDesc() : QuilPluginDesc(&params) {}
    uint64_t getPluginID() override { return 2026121401; }
    const char* getName() override { return "BitmapBuffer"; }
    Plugin* newPlugin(PluginBase*) override { return new StandInBitmapBuffer(this); }
    void deletePlugin(Plugin* plugin) override { delete plugin; }
    int supportsInterface(InterfaceID id) override {
        return id == InterfaceIDs::QuilPlugin || id == BitmapBufferInterface::interfaceID;
    }

private:
    BitmapBufferParams params;
};

BitmapBufferDesc& bitmapBufferDesc() {
    static BitmapBufferDesc desc;
    return desc;
}

}  // namespace

// The descriptor is a shared static, so callers must not delete it.
QuilPluginDesc* findCorePluginDesc(const char* name) {
    return name && std::strcmp(name, bitmapBufferDesc().getName()) == 0 ? &bitmapBufferDesc() : nullptr;
}

QuilPluginDesc* findCorePluginDesc(uint64_t pluginID) {
    return pluginID == bitmapBufferDesc().getPluginID() ? &bitmapBufferDesc() : nullptr;
}

namespace StandInBitmaps {

// Bad input is dropped without notice, and a known path has its image replaced. The sizes are
// widened before multiplying so that large dimensions don't overflow int.
void addImage(const char* path, int width, int height, const std::vector<AColor>& pixels) {
    if (!path || width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) return;
    std::lock_guard<std::mutex> hold(store().lock);
    Image& image = store().images[path];
    image.width = width;
    image.height = height;
    image.pixels = pixels;
}

// Instances keep the copies they took at frameBegin.
void clearImages() {
    std::lock_guard<std::mutex> hold(store().lock);
    store().images.clear();
}

// Adds the counts of live threads to those of ended ones. Lookups running meanwhile may or may not
// be included.
Record record() {
    std::lock_guard<std::mutex> hold(store().lock);
    Record r = store().record;
    r.lookups = store().retired;
    for (const LookupCount* c = store().counts.first(); c; c = c->next)
        r.lookups += c->lookups.load(std::memory_order_relaxed);
    r.lastTileMode = store().lastTileMode;
    r.lastFilteredTileMode = store().lastFilteredTileMode;
    return r;
}

void resetRecord() {
    std::lock_guard<std::mutex> hold(store().lock);
    // Alive counts existing instances, so it survives the reset; otherwise their destructors would
    // take it below zero.
    const int alive = store().record.alive;
    store().record = Record();
    store().record.alive = alive;
    store().retired = 0;
    // Reset only while no lookups run: add loads and then stores, so a concurrent one could write
    // the old count back.
    for (LookupCount* c = store().counts.first(); c; c = c->next) c->lookups.store(0, std::memory_order_relaxed);
    store().lastTileMode = -1;
    store().lastFilteredTileMode = -1;
}

}  // namespace StandInBitmaps

}  // namespace QUtils
