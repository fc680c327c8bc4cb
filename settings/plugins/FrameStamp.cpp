/*
 * Stores stamp texts as terminated malloc copies that the destructor frees.
 */
#include "settings/plugins/FrameStamp.h"

#include <cstring>

#include "framework/plugin/Allocation.h"

namespace QUtils {

FrameStamp::~FrameStamp() { std::free(text); }

void FrameStamp::setText(SequenceDataFrameStamp& stamp, const char* text) {
    std::free(stamp.text);
    // Cleared before allocating, so a throw leaves null instead of a freed pointer to free again.
    stamp.text = nullptr;
    const size_t count = text ? strnlen(text, maxTextLength) : 0;
    char* copy = static_cast<char*>(std::malloc(count + 1));
    if (!copy) throwAllocationFailure(count + 1);
    if (count) std::memcpy(copy, text, count);
    copy[count] = '\0';
    stamp.text = copy;
}

}  // namespace QUtils
