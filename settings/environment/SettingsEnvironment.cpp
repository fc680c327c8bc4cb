// What rays that leave the scene see: the background, its overrides for GI, reflection and
// refraction rays, the environment volumes, the global light level, and the environment
// objects, whose geometry the record made at render begin composites over the background.
#include <algorithm>
#include <memory>

#include "framework/plugin/RenderSettings.h"
#include "qutils/EnvironmentRecords.h"
#include "qutils/MaterialServices.h"
#include "qutils/QuilRenderer.h"
#include "qutils/TextureInterfaces.h"
#include "settings/environment/EnvironmentGeometry.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// The constructor ties the members to the scene's parameters, and the caching calls fill them.
// setupSequenceData copies them into the sequence's background map and volume list, and
// renderBegin registers the geometry record. frameEnd empties that record, while renderEnd takes
// the record, textures and volumes out of the sequence again.
class SettingsEnvironment final : public QuilRenderSettings {
public:
    explicit SettingsEnvironment(QuilPluginDesc* desc);
    ~SettingsEnvironment() override;

    void setupSequenceData(QuilSequenceData* sequence) override;
    void setupFrameData(QuilFrameData* frame) override;
    void renderBegin(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;

private:
    // One colour, map and multiplier set. The parameter list holds the addresses of these fields,
    // so they must stay in place as long as it may write to them.
    struct Group {
        Color color;
        TextureInterface* texture = nullptr;
        float multiplier = 0.0f;
    };
    void bind(const char* colorName, const char* textureName, const char* multiplierName, Group& group);
    // The group's values where the scene gave them, the fallback's elsewhere.
    BackgroundMap::Group overridden(const char* names[3], const Group& group, const BackgroundMap::Group& fallback) const;
    void cacheSingleVolume();
    void dropRecord(QuilSequenceData* sequence);

    Group background, gi, reflection, refraction;
    QuilPluginList volumes;
    // Zero means the scene has no environment objects, and then no record is made.
    int numEnvironmentObjects = 0;
    // Owned here, while the sequence is handed the bare pointer. dropRecord therefore unregisters
    // it before freeing it.
    std::unique_ptr<SquenceDataEnvironmentGeometryImpl> record;
    Color globalLightLevel;
};

namespace {

// Each array runs colour, map, multiplier. overridden relies on that order when it picks a name by
// index.
const char* giNames[3] = {"gi_color", "gi_tex", "gi_tex_mult"};
const char* reflectNames[3] = {"reflect_color", "reflect_tex", "reflect_tex_mult"};
const char* refractNames[3] = {"refract_color", "refract_tex", "refract_tex_mult"};

BackgroundMap::Group asGroup(const Color& color, TextureInterface* texture, float multiplier) {
    BackgroundMap::Group g;
    g.color = color;
    g.texture = texture;
    g.multiplier = multiplier;
    return g;
}

}  // namespace

// The names bound here must match those SettingsEnvironmentDesc declares. Binding reads nothing
// yet: the members get the scene's values when cacheAtSequenceStart runs.
SettingsEnvironment::SettingsEnvironment(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    bind("bg_color", "bg_tex", "bg_tex_mult", background);
    bind(giNames[0], giNames[1], giNames[2], gi);
    bind(reflectNames[0], reflectNames[1], reflectNames[2], reflection);
    bind(refractNames[0], refractNames[1], refractNames[2], refraction);
    QuilParameterList* p = getParameterList();
    p->setParamCache("environment_volume", &volumes);
    p->setParamCache("num_environment_objects", &numEnvironmentObjects);
    p->setParamCache("global_light_level", &globalLightLevel);
}

SettingsEnvironment::~SettingsEnvironment() = default;

void SettingsEnvironment::bind(const char* colorName, const char* textureName, const char* multiplierName,
                               Group& group) {
    QuilParameterList* p = getParameterList();
    p->setParamCache(colorName, &group.color);
    p->setParamCache(textureName, &group.texture);
    p->setParamCache(multiplierName, &group.multiplier);
}

// The three values fall back one by one: a scene that gives gi_tex alone gets that map with the
// background's colour and multiplier. The test is whether a value was given, not what it is, so an
// explicit black colour stays black.
BackgroundMap::Group SettingsEnvironment::overridden(const char* names[3], const Group& group,
                                                     const BackgroundMap::Group& fallback) const {
    return asGroup(isGiven(names[0]) ? group.color : fallback.color,
                   isGiven(names[1]) ? group.texture : fallback.texture,
                   isGiven(names[2]) ? group.multiplier : fallback.multiplier);
}

// A single plug-in in place of a list is the list of that one plug-in (none when it is null).
void SettingsEnvironment::cacheSingleVolume() {
    QuilPluginParameter* param = getParameterList()->getParam("environment_volume");
    // A count of -1 marks a parameter that holds a single value; for a real list the cached
    // volumes are left as they are.
    if (!param || param->getCount(0.0) != -1) return;
    PluginBase* one = param->getObject(0, 0.0);
    volumes.set(&one, one ? 1 : 0);
}

void SettingsEnvironment::setupSequenceData(QuilSequenceData* sequence) {
    // Must come first, as everything below reads the cached members. The single volume follows it,
    // so that caching the list cannot overwrite it.
    cacheAtSequenceStart();
    cacheSingleVolume();
    if (auto* map = static_cast<BackgroundMap*>(PluginBase::getInterface(sequence, BackgroundMap::ID))) {
        // The order matters, since each group falls back on one already filled. Refraction falls
        // back on reflection, not on the background: if the scene gives reflect_color alone,
        // refraction takes that colour too, while GI keeps the background's.
        map->background = asGroup(background.color, background.texture, background.multiplier);
        map->gi = overridden(giNames, gi, map->background);
        map->reflection = overridden(reflectNames, reflection, map->background);
        map->refraction = overridden(refractNames, refraction, map->reflection);
    } else {
        // A sequence without the map is reported, and the volumes below are still handled.
        printSettingsMessage(sequence, "[EnvironmentSettings] Cannot get EXT_SDATA_BGMAP interface.\n");
    }
    auto* list = static_cast<EnvironmentVolumeList*>(PluginBase::getInterface(sequence, EnvironmentVolumeList::ID));
    if (!list) return;
    // Volumes are appended to whatever the list already holds, and entries that yield no volume
    // are left out. renderEnd removes the same ones again, so volumes must not change in between.
    for (int i = 0; i < volumes.getCount(); ++i)
        if (QuilVolume* volume = VolumetricInterface::volumeOf(volumes[i])) list->volumes.push_back(volume);
}

// Follows the same fallbacks as the sequence's map, but for colours alone: refraction falls back
// on reflection, the others on the background. It reads the values cached earlier and does not
// refresh them.
void SettingsEnvironment::setupFrameData(QuilFrameData* frame) {
    QuilFrameData::EnvironmentColors& env = frame->environment;
    env.background = background.color;
    env.globalLightLevel = globalLightLevel;
    env.gi = isGiven(giNames[0]) ? gi.color : background.color;
    env.reflection = isGiven(reflectNames[0]) ? reflection.color : background.color;
    env.refraction = isGiven(refractNames[0]) ? refraction.color : env.reflection;
}

// Caches again so that the object count is current, then drops any record left from an earlier
// render before deciding on a new one. With no renderer or no sequence it stops after the drop.
void SettingsEnvironment::renderBegin(QuilRenderer* renderer) {
    cacheAtSequenceStart();
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    dropRecord(sequence);
    if (numEnvironmentObjects == 0 || !sequence) return;
    record.reset(new SquenceDataEnvironmentGeometryImpl(numEnvironmentObjects, sequence));
    // From here on the sequence can hand out the record, so it must stay alive until dropRecord
    // removes it.
    sequence->addInterface(record.get(), 0);
}

// Unregisters before freeing, because the sequence would otherwise keep a dangling pointer. With
// no record it does nothing, so repeated calls are harmless.
void SettingsEnvironment::dropRecord(QuilSequenceData* sequence) {
    if (!record) return;
    if (sequence) sequence->removeInterface(record.get());
    record.reset();
}

// The record stays registered and its server is kept; just the geometry and the report count go,
// so the next frame's objects can report afresh.
void SettingsEnvironment::frameEnd(QuilRenderer*) {
    if (record) record->reset();
}

void SettingsEnvironment::renderEnd(QuilRenderer* renderer) {
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    dropRecord(sequence);
    // Clears the map pointers of all four groups so that none is left in the sequence after the
    // render. Colours and multipliers stay as they were.
    if (auto* map = static_cast<BackgroundMap*>(PluginBase::getInterface(sequence, BackgroundMap::ID)))
        map->background.texture = map->gi.texture = map->reflection.texture = map->refraction.texture = nullptr;
    auto* list = static_cast<EnvironmentVolumeList*>(PluginBase::getInterface(sequence, EnvironmentVolumeList::ID));
    if (!list) return;
    // One entry per plug-in: the first equal entry takes the table's last one.
    for (int i = 0; i < volumes.getCount(); ++i) {
        // Removing A from [A, B, C] leaves [C, B], so the list's order is not kept. A volume
        // listed twice was appended twice, and each turn takes one of them out.
        QuilVolume* volume = VolumetricInterface::volumeOf(volumes[i]);
        auto found = std::find(list->volumes.begin(), list->volumes.end(), volume);
        // Null volumes were not appended at setup, so there is nothing to take out. The end check
        // must precede the write through found.
        if (!volume || found == list->volumes.end()) continue;
        *found = list->volumes.back();
        list->volumes.pop_back();
    }
}

// Declares the parameters the constructor binds, with their defaults. For the GI, reflection and
// refraction groups the defaults do not reach the background map: where the scene gives no value,
// overridden takes the fallback's instead.
SettingsEnvironmentDesc::SettingsEnvironmentDesc() : SettingsDesc(2005022401, "SettingsEnvironment") {
    params.addParamColor("bg_color", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Environment color");
    params.addParamTexture("bg_tex", PARAM_SINGLE, "Environment map");
    params.addParamFloat("bg_tex_mult", 1.0f, PARAM_SINGLE, "Environment map multiplier");
    params.addParamColor("gi_color", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE, "GI (skylight) color");
    params.addParamTexture("gi_tex", PARAM_SINGLE, "GI (skylight) map");
    params.addParamFloat("gi_tex_mult", 1.0f, PARAM_SINGLE, "GI (skylight) map multiplier");
    params.addParamColor("reflect_color", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Reflection color");
    params.addParamTexture("reflect_tex", PARAM_SINGLE, "Reflection map");
    params.addParamFloat("reflect_tex_mult", 1.0f, PARAM_SINGLE, "Reflection map multiplier");
    params.addParamColor("refract_color", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Refraction color");
    params.addParamTexture("refract_tex", PARAM_SINGLE, "Refraction map");
    params.addParamFloat("refract_tex_mult", 1.0f, PARAM_SINGLE, "Refraction map multiplier");
    // Declared without PARAM_SINGLE, unlike the rest, since it takes a list; cacheSingleVolume
    // covers a scene that sets a lone plug-in.
    params.addParamPlugin("environment_volume", VolumetricInterface::ID, 0,
                          "A list of environment volumes for the scene");
    // The default of 0 makes renderBegin skip the geometry record.
    params.addParamInt("num_environment_objects", 0, PARAM_SINGLE, "Used for implementing image planes");
    params.addParamColor("global_light_level", Color(1.0f, 1.0f, 1.0f), PARAM_SINGLE,
                         "A global light level multiplier for all lights");
}

Plugin* SettingsEnvironmentDesc::newPlugin(PluginBase*) { return new SettingsEnvironment(this); }

}  // namespace QUtils
