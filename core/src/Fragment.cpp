// Render-channel fragments of shading results.
#include "qutils/Fragment.h"

#include <cstring>

namespace QUtils {

// Accumulates shading results per render channel in fixed-size arrays, and hands out the fragments
// that hold them from a preallocated pool. Colours are looked up by alias and summed, while raw
// values are looked up by channel index, sized by a shared layout and overwritten. A fragment list
// borrows fragments from its manager, scales them or merges them position by position, and returns
// them through releaseAll. The pool keeps ownership throughout, so a released fragment may be
// reset and handed out again.
Fragment::~Fragment() {}

// Colours add up under the weight: 0.5 here plus an incoming 0.4 at weight 0.5 gives 0.7. Values
// ignore the weight, so the other fragment's value replaces the one held here.
void DefaultFragment::addWeighted(const Fragment& other, const Color& weight) {
    const auto* from = dynamic_cast<const DefaultFragment*>(&other);
    if (!from) return;
    for (int i = 0; i < from->numColors; ++i) addToChannel(from->aliases[i], from->colors[i] * weight);
    for (int i = 0; i < from->numValues; ++i) setChannelValue(from->valueChannels[i], from->values[i]);
}

void DefaultFragment::scale(const Color& c) {
    for (int i = 0; i < numColors; ++i) colors[i] *= c;
}

int DefaultFragment::getChannel(int alias, Color& out) const {
    for (int i = 0; i < numColors; ++i)
        if (aliases[i] == alias) {
            out = colors[i];
            return 1;
        }
    return 0;
}

void DefaultFragment::addToChannel(int alias, const Color& c) {
    for (int i = 0; i < numColors; ++i)
        if (aliases[i] == alias) {
            colors[i] += c;
            return;
        }
    // A full array turns away new aliases only; those already present still accumulate in the loop
    // above.
    if (numColors >= maxColors) {
        ++dropped;
        return;
    }
    aliases[numColors] = alias;
    colors[numColors++] = c;
}

// Zero means the channel cannot be stored or read. The getter and the setter both depend on this
// check to keep their memcpy within one value slot.
int DefaultFragment::valueBytes(int channelIndex) const {
    if (!layout || channelIndex < 0 || channelIndex >= layoutSize) return 0;
    const int bytes = layout[channelIndex];
    return bytes > 0 && bytes <= maxValueBytes ? bytes : 0;
}

// The output is left untouched when the channel is unknown or has no value yet, so callers should
// initialise it.
void DefaultFragment::getChannelValue(int channelIndex, void* value) const {
    const int bytes = valueBytes(channelIndex);
    for (int i = 0; i < numValues && bytes; ++i)
        if (valueChannels[i] == channelIndex) {
            std::memcpy(value, values[i], size_t(bytes));
            return;
        }
}

void DefaultFragment::setChannelValue(int channelIndex, const void* value) {
    const int bytes = valueBytes(channelIndex);
    if (!bytes) return;
    int slot = 0;
    while (slot < numValues && valueChannels[slot] != channelIndex) ++slot;
    if (slot == numValues) {
        if (numValues >= maxValues) {
            ++dropped;
            return;
        }
        valueChannels[numValues++] = channelIndex;
    }
    std::memcpy(values[slot], value, size_t(bytes));
}

void DefaultFragment::reset(float newWeight) {
    Fragment::reset(newWeight);
    numColors = numValues = dropped = 0;
    renderID = -1;
    normal = Vector();
}

DefaultFragmentManager::DefaultFragmentManager(int capacity, const int* valueBytes, int numChannels)
    : store(new DefaultFragment[capacity > 0 ? capacity : 0]),
      freeList(new DefaultFragment*[capacity > 0 ? capacity : 0]),
      capacity(capacity > 0 ? capacity : 0),
      numFree(this->capacity) {
    for (int i = 0; i < this->capacity; ++i) {
        store[i].setLayout(valueBytes, numChannels);
        // Filled backwards because newFragment pops from the end: with capacity 3 the first
        // fragment handed out is store[0].
        freeList[i] = &store[this->capacity - 1 - i];
    }
}

DefaultFragmentManager::~DefaultFragmentManager() {
    delete[] freeList;
    delete[] store;
}

Fragment* DefaultFragmentManager::newFragment() {
    if (numFree == 0) return nullptr;
    DefaultFragment* fragment = freeList[--numFree];
    fragment->reset(1.0f);
    return fragment;
}

void DefaultFragmentManager::releaseFragment(Fragment* fragment) {
    auto* mine = static_cast<DefaultFragment*>(fragment);
    // A pointer from outside the pool is ignored, and the count check keeps the push within
    // freeList.
    if (mine >= store && mine < store + capacity && numFree < capacity) freeList[numFree++] = mine;
}

Fragment* FragmentList::newFragment() {
    if (!manager || count >= maxFragments) return nullptr;
    Fragment* fragment = manager->newFragment();
    if (fragment) fragments[count++] = fragment;
    return fragment;
}

void FragmentList::multiply(const Color& weight, int) {
    for (int i = 0; i < count; ++i) fragments[i]->scale(weight);
}

void FragmentList::merge(const FragmentList& other, const Color& weight, int) {
    for (int i = 0; i < other.count; ++i) {
        // Positions beyond this list's end get a new fragment, which also raises count. When none
        // can be had, that position of the other list is skipped.
        Fragment* into = i < count ? fragments[i] : newFragment();
        if (into) into->addWeighted(*other.fragments[i], weight);
    }
}

void FragmentList::releaseAll() {
    for (int i = 0; i < count; ++i) manager->releaseFragment(fragments[i]);
    count = 0;
}

}  // namespace QUtils
