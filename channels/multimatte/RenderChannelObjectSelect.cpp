// RenderChannelObjectSelect: three channels for one ID: the shaded colour of the selected
// surfaces (N), a white filter colour (N_filter) and a float alpha (N_alpha), N being `name`.
#include "channels/multimatte/IDChannelBase.h"
#include "channels/multimatte/MultiMatteChannels.h"
#include "channels/multimatte/ObjSelectCallbacks.h"
#include "qutils/Fragment.h"

namespace QUtils {

namespace {

// Two of these names, use_mtl_id and affect_matte_objects, are bound by the IDChannelBase
// constructor and the other three by the plug-in's own, so a rename has to be made in both places.
class ObjectSelectParams : public QuilParameterListDesc {
public:
    ObjectSelectParams() {
        addParamString("name", "ObjectSelect");
        addParamInt("id", 0, PARAM_SINGLE, "The object/material ID that will be extracted");
        addParamBool("use_mtl_id", false, PARAM_SINGLE, "true to use the material IDs instead of the object IDs");
        addParamBool("affect_matte_objects", true, PARAM_SINGLE, "false to not affect Matte Objects");
        addParamBool("consider_for_aa", false);
    }
};

// Registers the three callbacks together, then adds itself to the shader chain; for each hit it
// writes all three channels or none.
class RenderChannelObjectSelect final : public IDChannelBase {
public:
    explicit RenderChannelObjectSelect(QuilPluginDesc* desc) : IDChannelBase(desc) {
        QuilParameterList* params = getParameterList();
        params->setParamCache("name", &name);
        params->setParamCache("id", &selectedID);
        params->setParamCache("consider_for_aa", &considerForAA);
    }

    // getChannelIndex answers the colour channel's index.
    void setupSequenceData(QuilSequenceData* sequence) override {
        // Replaces the base registration, which can append just one callback.
        OutputChannelTable* table = findOutputChannels(sequence);
        if (!table) {
            channelIndex = filterIndex = alphaIndex = -1;
            return;
        }
        // The names and the anti-aliasing flag copied below are read from the cached members.
        cacheForRegistration();
        copyChannelName(colorCallback.name, name);
        colorCallback.alias = 1000;
        colorCallback.colorMapping = false;
        suffixedChannelName(filterCallback.name, name, "_filter");
        filterCallback.alias = 1000;
        filterCallback.colorMapping = false;
        suffixedChannelName(alphaCallback.name, name, "_alpha");

        channelIndex = appendChannel(*table, &colorCallback);
        filterIndex = appendChannel(*table, &filterCallback);
        alphaIndex = appendChannel(*table, &alphaCallback);
        // Known only after the alpha has been appended; the colour's pixel value is divided by
        // this channel.
        colorCallback.alphaChannelIndex = alphaIndex;
        colorCallback.considerForAA = considerForAA;
        alphaCallback.considerForAA = considerForAA;
        chainInto(*sequence);
    }

    void shade(QuilContext& rc) override {
        if (!shadeBefore(rc)) return;
        // ID 0 selects nothing. It is also what hitID returns for a hit without IDs, so such hits
        // must not match the default.
        if (selectedID == 0 || hitID(rc) != selectedID) return;
        const Color white(1.0f, 1.0f, 1.0f);
        rc.fragment->setChannelValue(channelIndex, &rc.mtlResult.color);
        rc.fragment->setChannelValue(filterIndex, &white);
        // The float channel takes the first component.
        rc.fragment->setChannelValue(alphaIndex, &white);
    }

private:
    // The table is given pointers to these members, so the plug-in has to outlive the table's use
    // of them.
    ObjSelectChannelCallback colorCallback;
    ObjSelectAlphaChannelCallback alphaCallback;
    ObjSelectFilterChannelCallback filterCallback;
    int filterIndex = -1, alphaIndex = -1;
    CharString name;
    int selectedID = 0;
    int considerForAA = 0;
};

}  // namespace

QuilParameterListDesc* RenderChannelObjectSelectParams() {
    // Built on the first call, so it is ready when a descriptor in another file asks for it during
    // static construction.
    static ObjectSelectParams params;
    return &params;
}

Plugin* newRenderChannelObjectSelect(QuilPluginDesc* desc) { return new RenderChannelObjectSelect(desc); }

}  // namespace QUtils
