// Render channels: a channel plug-in answers the render-channel interface, registers its pixel
// policy (a RegionChannelCallback) in the sequence's output-channel table and, when it must see
// every hit, chains an intersection shader into the sequence data. The shading context may carry
// a writer that adds colours to channels.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "framework/plugin/Table.h"
#include "qutils/Api.h"
#include "qutils/MaterialServices.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/ShadeInterfaces.h"
#include "qutils/Types.h"

namespace QUtils {

class Fragment;
class FragmentList;

// Interface of a render-channel plug-in (no "EXT_" name). Lights read only the channel index.
class RenderChannelInterface : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2005101401;  // 0x77836B59

    InterfaceID getInterfaceID() const override { return ID; }
    // Registers the channel in the sequence's table of output channels.
    virtual void setupSequenceData(QuilSequenceData* sequence) = 0;
    // Index that the last registration gave the channel in that table; -1 when it failed.
    virtual int getChannelIndex() = 0;
};

// Receives what a shading point writes to render channels (the real core adds the colour to
// the channel's pixel). The stand-in core has no image: tests install their own writer.
class QUIL_API ChannelWriter {
public:
    virtual ~ChannelWriter();
    virtual void writeColor(int channelIndex, const Color& value) = 0;
    // Writes a record of count floats to a channel whose values are not colours (the six
    // floats of the shading-normal record, alias 131): nothing unless the writer keeps them.
    virtual void writeFloats(int channelIndex, const float* values, int count) {}
    // Merges a spawned context's fragments, times weight, into the parent's fragment list
    // (FragmentList::merge); nothing when the parent has none.
    virtual void mergeFragments(QuilContext& parent, const FragmentList& child, const Color& weight, int flags);
};

// Maps a colour as the image's colour mapping does (the core's; the stand-in's tests supply
// their own). x and y are the pixel position that applyColorMapping received.
class ColorMapper {
public:
    virtual Color mapColor(const Color& value, double x, double y, int flags) = 0;

protected:
    ~ColorMapper() {}
};

// The per-channel pixel policy the core calls while it fills and merges region buffers. The
// arguments a, b and c are the core's and read by no callback. Header-only: every operation but
// getAAColor is abstract.
class RegionChannelCallback : public PluginBase {
public:
    // count elements of the channel's type in buffer set to the cleared value.
    virtual void clearBuffer(void* buffer, int count) = 0;
    // The starting value of one pixel's accumulation.
    virtual void initValue(void* value, int flag) = 0;
    // Folds one raw sample into the value.
    virtual void addSample(void* value, const void* sample) = 0;
    // mergeMode 0: weighted accumulation; 1: replacement.
    virtual void mergeWeighted(void* value, const void* other, const Color* weight, int keepFlag, int mergeMode) = 0;
    virtual void scaleValue(void* value, const Color* weight, int mergeMode) = 0;
    virtual void emptyHook(void* a, void* b) = 0;
    virtual void applyColorMapping(Color* value, void* a, ColorMapper* mapper, void* b, double x, double y) = 0;
    // The final value of one pixel into out (null: nothing written).
    virtual void getPixelValue(void* a, void* b, void* out, const Fragment* accumulated, const Fragment* filtered,
                               void* c, int channelIndex) = 0;
    // 0 none, 1 float, 2 colour, 3 eight bytes, 4 integer, 5 vector.
    virtual int getDataType() = 0;
    virtual int getAlias() = 0;
    // Null when the channel has no name.
    virtual const char* getName() = 0;
    virtual int getFlag() = 0;
    // The colour the image sampler may use for anti-aliasing; (0, 0, 0, 0): none.
    virtual AColor getAAColor(const void* value) { return AColor(0.0f, 0.0f, 0.0f, 0.0f); }
};

// The sequence's output-channel table ("EXT_SDATA_OUTPUT_CHANNELS"): callback pointers, growth
// step 8. A callback's index is the channel's number for the sequence; the table never owns a
// callback. The stand-in publishes none by itself: the render (or a test) adds one to the
// sequence data with addInterface.
class OutputChannelTable : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2005131001;  // 0x7783DEF9
    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }
    const char* getInterfaceName() const override { return "EXT_SDATA_OUTPUT_CHANNELS"; }

    Table<RegionChannelCallback*> channels{8};
};

inline OutputChannelTable* getOutputChannelTable(QuilSequenceData* sequence) {
    return static_cast<OutputChannelTable*>(PluginBase::getInterface(sequence, OutputChannelTable::ID));
}

// The per-hit shader that the sequence data holds (QuilSequenceData::intersectionShader); the
// core runs it in place of a hit's own shading. A shader chained with chainInto first runs what
// was there before (runPrevious), so the chain keeps the order of installation.
class QuilIntersectionShader {
public:
    virtual ~QuilIntersectionShader() {}
    virtual void shade(QuilContext& rc) = 0;

    // Puts this shader in the sequence data's place and remembers the one it replaces. Nothing
    // when the sequence's chain already holds this shader: chaining again would make it run
    // itself without end.
    void chainInto(QuilSequenceData& sequence) {
        for (QuilIntersectionShader* s = sequence.intersectionShader; s; s = s->previous)
            if (s == this) return;
        previous = sequence.intersectionShader;
        sequence.intersectionShader = this;
    }
    // The shader installed before this one, else the hit's own shadeable (the context's
    // shadeData); nothing without either.
    void runPrevious(QuilContext& rc) {
        if (previous)
            previous->shade(rc);
        else if (rc.shadeData)
            static_cast<Shadeable*>(rc.shadeData)->shade(rc);
    }
    QuilIntersectionShader* getPrevious() const { return previous; }

private:
    QuilIntersectionShader* previous = nullptr;
};

// A hit is matte when the context's surface properties (0xFFFF0003) have the matte-surface flag,
// or else when the ray carries RAY_MATTE_PASS (bit 3).
inline bool isMatteHit(const QuilContext& rc) {
    auto* props = static_cast<DefaultQuilSurfaceProperties*>(
        PluginBase::getInterface(rc.surfaceProperties, DefaultQuilSurfaceProperties::ID));
    if (props && props->matteSurface) return true;
    return (rc.rayFlags & QuilContext::RAY_MATTE_PASS) != 0;
}

}  // namespace QUtils
