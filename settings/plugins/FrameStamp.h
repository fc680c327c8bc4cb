// The frame-stamp record that the output settings add to the sequence data when the core offers
// none. It owns its text.
#pragma once

#include "qutils/SettingsRecords.h"

namespace QUtils {

class FrameStamp final : public SequenceDataFrameStamp {
public:
    // Longest stamp text kept; longer texts are cut there.
    static constexpr size_t maxTextLength = 2048;

    FrameStamp() = default;
    ~FrameStamp() override;
    FrameStamp(const FrameStamp&) = delete;
    FrameStamp& operator=(const FrameStamp&) = delete;

    // Replaces the text of a stamp record (ours or the core's) by a copy of at most
    // maxTextLength characters; an absent text is stored as an empty one.
    static void setText(SequenceDataFrameStamp& stamp, const char* text);
};

}  // namespace QUtils
