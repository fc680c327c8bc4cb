// Render-channel fragments of shading results (the core's G-buffer records).
//
// A Fragment carries the channel values one shading result contributes to a pixel: colours
// added by channel alias (102 reflection, 103 refraction, ... as the core's render channels
// define them), typed values set by channel index for channels that write their own values,
// and the weight of the samples that went into it, the render ID of the object and the
// surface normal, which the render-ID, coverage and normal channels read directly. Its
// operations are virtual so that a material can keep fragments of its own (a FragmentManager
// hands them out); DefaultFragment is the core's.
//
// The context carries its current fragment (QuilContext::fragment, null when the sample keeps
// no channel values) and a fragment list (QuilContext::fragments) that takes fragments from a
// manager; both are null on a spawned context until its caller gives it some.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QUIL_API Fragment {
public:
    virtual ~Fragment();
    // An ID the fragment's owner gives it (0 after reset).
    virtual int getId() const { return id; }
    virtual void setId(int value) { id = value; }
    // Adds other's values (colours and typed values), each times weight, to this one's.
    virtual void addWeighted(const Fragment& other, const Color& weight) {}
    // Scales every colour value by c.
    virtual void scale(const Color& c) {}
    // The colour of the channel alias into out; 0 (out untouched) when it has none.
    virtual int getChannel(int alias, Color& out) const { return 0; }
    virtual void addToChannel(int alias, const Color& c) {}
    // The typed value the fragment holds for the channel index into value (as many bytes as
    // the channel's data type has); value untouched when it holds none.
    virtual void getChannelValue(int channelIndex, void* value) const {}
    // Stores a channel's typed value for the current sample.
    virtual void setChannelValue(int channelIndex, const void* value) {}
    // Drops every value; the ID becomes 0 and the weight `weight`.
    virtual void reset(float newWeight) {
        id = 0;
        weight = newWeight;
    }
    // Keeps a shading result under a code (100: a volume's result record, the four colours of
    // QuilContext::MaterialResult). The core's fragment keeps nothing of it.
    virtual void storeResult(int code, const void* record) {}

    // Read directly by the render-ID, coverage and normal channels.
    float weight = 1.0f;
    int renderID = -1;
    Vector normal;

protected:
    int id = 0;
};

// The core's fragment: fixed room for maxColors colour aliases and maxValues typed values of
// up to 16 bytes, so shading allocates nothing; values past the room are dropped and counted.
// Typed values are copied with the sizes of the channel layout the fragment is given
// (setLayout: bytes per channel index; a channel outside it is ignored).
class QUIL_API DefaultFragment : public Fragment {
public:
    static constexpr int maxColors = 16;
    static constexpr int maxValues = 8;
    static constexpr int maxValueBytes = 16;

    void setLayout(const int* valueBytes, int numChannels) {
        layout = valueBytes;
        layoutSize = numChannels;
    }
    void addWeighted(const Fragment& other, const Color& weight) override;
    void scale(const Color& c) override;
    int getChannel(int alias, Color& out) const override;
    void addToChannel(int alias, const Color& c) override;
    void getChannelValue(int channelIndex, void* value) const override;
    void setChannelValue(int channelIndex, const void* value) override;
    void reset(float newWeight) override;

    int getNumColors() const { return numColors; }
    int getDropped() const { return dropped; }

private:
    int valueBytes(int channelIndex) const;

    const int* layout = nullptr;
    int layoutSize = 0;
    int numColors = 0, numValues = 0, dropped = 0;
    int aliases[maxColors] = {};
    Color colors[maxColors];
    int valueChannels[maxValues] = {};
    unsigned char values[maxValues][maxValueBytes] = {};
};

// Hands out fragments and takes them back (one manager per render thread: no lock).
class QUIL_API FragmentManager : public PluginBase {
public:
    // A cleared fragment, or null when the manager has none left.
    virtual Fragment* newFragment() = 0;
    virtual void releaseFragment(Fragment* fragment) = 0;
};

// The core's manager: a fixed store of `capacity` DefaultFragments made at construction, laid
// out with the given channel layout (the array must outlive the manager).
class QUIL_API DefaultFragmentManager : public FragmentManager {
public:
    explicit DefaultFragmentManager(int capacity, const int* valueBytes = nullptr, int numChannels = 0);
    ~DefaultFragmentManager() override;
    DefaultFragmentManager(const DefaultFragmentManager&) = delete;
    DefaultFragmentManager& operator=(const DefaultFragmentManager&) = delete;

    Fragment* newFragment() override;
    void releaseFragment(Fragment* fragment) override;
    int getNumOut() const { return capacity - numFree; }

private:
    DefaultFragment* store;
    DefaultFragment** freeList;
    int capacity, numFree;
};

// The fragments of one shading result, taken from a manager (fixed room for maxFragments).
class QUIL_API FragmentList {
public:
    static constexpr int maxFragments = 8;

    explicit FragmentList(FragmentManager* manager = nullptr) : manager(manager) {}
    FragmentManager* getManager() const { return manager; }

    // A new fragment from the manager, appended; null when the list is full, or the manager
    // is absent or has none left.
    Fragment* newFragment();
    int getCount() const { return count; }
    Fragment* get(int index) const { return index >= 0 && index < count ? fragments[index] : nullptr; }
    // Scales every fragment's colours by weight (the flags are the caller's and not read).
    void multiply(const Color& weight, int flags);
    // Adds other's fragment i times weight to this list's fragment i, taking a new fragment
    // where this list has fewer; fragments that cannot be taken are dropped.
    void merge(const FragmentList& other, const Color& weight, int flags);
    // Gives every fragment back to the manager and empties the list.
    void releaseAll();

private:
    FragmentManager* manager;
    int count = 0;
    Fragment* fragments[maxFragments] = {};
};

}  // namespace QUtils
