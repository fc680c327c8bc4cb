// How the image is cut into render regions and in which order they are handed out: one
// generator of each kind lives with the plug-in; the core gets the one "seqtype" names.
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SceneSettingsDesc.h"
#include "settings/regions/PList.h"
#include "settings/regions/RegionGenerators.h"

namespace QUtils {

// Copies the region settings into the sequence data and gives the core a generator that decides
// the order of regions. The constructor creates the generators once, setupSequenceData picks one
// by the cached seqtype, and renderEnd takes the pointer back. The plug-in owns them throughout
// and deletes them in its destructor, so the sequence data only borrows the chosen one.
class SettingsRegionsGenerator final : public QuilRenderSettings {
public:
    explicit SettingsRegionsGenerator(QuilPluginDesc* desc);
    ~SettingsRegionsGenerator() override { generators.deleteAll(); }
    void setupSequenceData(QuilSequenceData* sequence) override;
    void renderEnd(QuilRenderer* renderer) override;

private:
    int xc = 0, yc = 0, xymeans = 0, seqtype = 0, reverse = 0;
    PList<RegsGen*> generators{5};
};

SettingsRegionsGenerator::SettingsRegionsGenerator(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("xc", &xc);
    p->setParamCache("yc", &yc);
    p->setParamCache("xymeans", &xymeans);
    p->setParamCache("seqtype", &seqtype);
    p->setParamCache("reverse", &reverse);
    // The pushes follow the numbers of the seqtype enum, from 0 for Top-Bottom to 5 for the
    // Hilbert curve. A new kind needs both a push here and an entry in the enum text.
    generators.push(new TBRegsGen);
    generators.push(new LRRegsGen);
    generators.push(new TBCheckerRegsGen);
    generators.push(new SpiralRegsGen);
    generators.push(new TriangleRegsGen);
    generators.push(new HilbertRegsGen);
}

void SettingsRegionsGenerator::setupSequenceData(QuilSequenceData* sequence) {
    cacheAtSequenceStart();
    QuilSequenceData::Regions& r = sequence->regions;
    r.xc = xc;
    r.yc = yc;
    r.xymeans = xymeans;
    r.seqtype = seqtype;
    r.reverse = reverse;
    // The result is null when no generator has that type, as with 9 or -1; r.seqtype keeps the odd
    // number even then.
    sequence->regionGenerator = findRegsGenByType(generators, seqtype);
}

// The generators stay the plug-in's: the core must not use one past the render.
void SettingsRegionsGenerator::renderEnd(QuilRenderer* renderer) {
    // Both a null renderer and a renderer without sequence data end up as null here and leave
    // nothing to clear.
    if (QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr)
        sequence->regionGenerator = nullptr;
}

SettingsRegionsGeneratorDesc::SettingsRegionsGeneratorDesc() : SettingsDesc(2006051201, "SettingsRegionsGenerator") {
    // What xc and yc measure depends on xymeans: with 0 the defaults mean regions of at most 48 by
    // 48 pixels, with 1 the same two numbers count regions.
    params.addParamInt("xc", 48, PARAM_SINGLE, "Max. width");
    params.addParamInt("yc", 48, PARAM_SINGLE, "Max. height");
    params.addParamInt("xymeans", 0, PARAM_SINGLE, "Size in pixels or number of regions",
                       "displayName=(Size in pixels or number of regions); enum=(0: Size in pixels; 1: Number of "
                       "regions)");
    params.addParamInt("seqtype", 4, PARAM_SINGLE, "Sequence type",
                       "enum=(0: Top-Bottom; 1: Left-Right; 2: Checker; 3: Spiral; 4: Triangulation; 5: Hilbert "
                       "curve)");
    params.addParamBool("reverse", false);
}

Plugin* SettingsRegionsGeneratorDesc::newPlugin(PluginBase*) { return new SettingsRegionsGenerator(this); }

}  // namespace QUtils
