// Scripted traces and recorders for tests of materials and of the core's material services.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "framework/plugin/PluginBase.h"
#include "qutils/MaterialServices.h"
#include "qutils/ObjectShadeInstance.h"
#include "qutils/QuilContext.h"
#include "qutils/RenderChannels.h"
#include "qutils/ShaderSource.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

// Answers the n-th trace with answers[n] (the last one repeats); counts traces.
class ListTraceScript : public TraceScript {
public:
    TraceAnswer trace(const QuilContext&) override {
        std::lock_guard<std::mutex> hold(lock);
        const size_t n = calls++;
        if (answers.empty()) return TraceAnswer();
        return answers[n < answers.size() ? n : answers.size() - 1];
    }
    std::vector<TraceAnswer> answers;
    size_t calls = 0;

private:
    std::mutex lock;
};

// Keeps every traced spawn and every integration.
class ListRecorder : public MaterialRecorder {
public:
    void traced(const SpawnRecord& spawn) override {
        std::lock_guard<std::mutex> hold(lock);
        spawns.push_back(spawn);
    }
    void integrated(int count, int streamID) override {
        std::lock_guard<std::mutex> hold(lock);
        integrations.push_back({count, streamID});
    }
    std::vector<SpawnRecord> spawns;
    std::vector<std::pair<int, int>> integrations;

private:
    std::mutex lock;
};

// Keeps every channel write (colours and float records apart).
class ListChannelWriter : public ChannelWriter {
public:
    void writeColor(int channelIndex, const Color& value) override {
        std::lock_guard<std::mutex> hold(lock);
        writes.push_back({channelIndex, value});
    }
    void writeFloats(int channelIndex, const float* values, int count) override {
        std::lock_guard<std::mutex> hold(lock);
        records.push_back({channelIndex, std::vector<float>(values, values + count)});
    }
    std::vector<std::pair<int, Color>> writes;
    std::vector<std::pair<int, std::vector<float>>> records;

private:
    std::mutex lock;
};

// Plug-in objects a material's parameters point at. Each lists its interfaces, so lookups by
// ID find them as they find a real plug-in's; each keeps what its calls saw.

// A constant colour texture with a GPU source ("EXT_RTTEX"); remembers the ray weight each
// call saw (materials scale it by their texture multiplier around the call).
class ConstColorTexture : public PluginBase, public TextureInterface, public RTTexInterface {
public:
    explicit ConstColorTexture(const AColor& value) : value(value) {
        addInterface(static_cast<TextureInterface*>(this), 0);
        addInterface(static_cast<RTTexInterface*>(this), 0);
    }
    ~ConstColorTexture() override {
        removeInterface(static_cast<TextureInterface*>(this));
        removeInterface(static_cast<RTTexInterface*>(this));
    }
    PluginBase* getPlugin() override { return this; }
    AColor getTexColor(QuilContext& rc) override {
        weightsSeen.push_back(rc.rayWeight);
        return value;
    }
    void getTexColorBounds(AColor& min, AColor& max) override { min = max = value; }
    int getSource(const char*, const char* resultVar, const char*, ShaderSource& source, OCLData&) override {
        source.printf("%s = (float4)(%g, %g, %g, %g);\n", resultVar, value.color.r, value.color.g, value.color.b,
                      value.alpha);
        return 1;
    }
    AColor value;
    std::vector<Color> weightsSeen;
};

// A float texture with a GPU source: "<var> = <value>f;" for "float", a description line for
// the descriptor.
class GPUFloatTexture : public PluginBase, public TextureFloatInterface, public RTTexInterface {
public:
    explicit GPUFloatTexture(float value) : value(value) {
        addInterface(static_cast<TextureFloatInterface*>(this), 0);
        addInterface(static_cast<RTTexInterface*>(this), 0);
    }
    ~GPUFloatTexture() override {
        removeInterface(static_cast<TextureFloatInterface*>(this));
        removeInterface(static_cast<RTTexInterface*>(this));
    }
    PluginBase* getPlugin() override { return this; }
    float getTexFloat(QuilContext&) override { return value; }
    void getTexFloatBounds(float& min, float& max) override { min = max = value; }
    int getSource(const char* output, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData&) override {
        if (std::string(target) == "MaterialDescriptor")
            source.printf("  constant %s %g\n", output, value);
        else
            source.printf("%s = %gf;\n", resultVar, value);
        return 1;
    }
    float value;
};

class ConstFloatTexture : public PluginBase, public TextureFloatInterface {
public:
    explicit ConstFloatTexture(float value) : value(value) { addInterface(this, 0); }
    ~ConstFloatTexture() override { removeInterface(this); }
    PluginBase* getPlugin() override { return this; }
    float getTexFloat(QuilContext&) override { return value; }
    void getTexFloatBounds(float& min, float& max) override { min = max = value; }
    float value;
};

class ConstIntTexture : public PluginBase, public TextureIntInterface {
public:
    explicit ConstIntTexture(int value) : value(value) { addInterface(this, 0); }
    ~ConstIntTexture() override { removeInterface(this); }
    PluginBase* getPlugin() override { return this; }
    int getTexInt(QuilContext&) override { return value; }
    int value;
};

// A UVW generator with one fixed transform; uvw is the shading point through it.
class FixedUVWGen : public PluginBase, public UVWGenInterface {
public:
    explicit FixedUVWGen(const Transform& t) : transform(t) { addInterface(this, 0); }
    ~FixedUVWGen() override { removeInterface(this); }
    PluginBase* getPlugin() override { return this; }
    Vector getUVW(QuilContext& rc, bool* valid) override {
        if (valid) *valid = this->valid;
        return transform * rc.shadePointF;
    }
    Vector getUVWDerivBox(QuilContext&, bool* valid) override {
        if (valid) *valid = this->valid;
        return Vector();
    }
    Transform getUVWTransform(QuilContext&, bool* valid) override {
        if (valid) *valid = this->valid;
        return transform;
    }
    Transform transform;
    bool valid = true;
};

// A volumetric plug-in whose own volume has a fixed IOR and maximum transmittance; its
// segments pass `passed` and add nothing. Counts the segments it shaded.
class ScriptedVolume : public PluginBase, public VolumetricInterface {
public:
    explicit ScriptedVolume(float ior, float maxTransmittance = 1.0f) : ior(ior), maxTransmittance(maxTransmittance) {
        addInterface(static_cast<VolumetricInterface*>(this), 0);
    }
    ~ScriptedVolume() override { removeInterface(static_cast<VolumetricInterface*>(this)); }
    PluginBase* getPlugin() override { return this; }
    int sampleSegment(QuilContext& sc) override {
        ++segments;
        sc.mtlResult = QuilContext::MaterialResult();
        sc.mtlResult.transparency = sc.mtlResult.alphaTransparency = passed;
        return 1;
    }
    float getIOR(QuilContext&) override { return ior; }
    float getMaxTransmittance(QuilContext&) override { return maxTransmittance; }
    float ior, maxTransmittance;
    Color passed{1.0f, 1.0f, 1.0f};
    int segments = 0;
};

// A render channel registered at a fixed index.
class FixedRenderChannel : public PluginBase, public RenderChannelInterface {
public:
    explicit FixedRenderChannel(int index) : index(index) { addInterface(this, 0); }
    ~FixedRenderChannel() override { removeInterface(this); }
    PluginBase* getPlugin() override { return this; }
    void setupSequenceData(QuilSequenceData*) override {}
    int getChannelIndex() override { return index; }
    int index;
};

// A shade instance whose object space is world space.
class IdentityShadeInstance : public PluginBase, public ObjectShadeInstance {
public:
    IdentityShadeInstance() { addInterface(this, 0); }
    ~IdentityShadeInstance() override { removeInterface(this); }
    PluginBase* getPlugin() override { return this; }
    Vector getObjectPoint(QuilContext& rc) override { return rc.shadePointF; }
    Vector worldToObjectVector(QuilContext&, const Vector& v) override { return v; }
    Vector worldToObjectPoint(QuilContext&, const Vector& p) override { return p; }
    Vector objectToWorldVector(QuilContext&, const Vector& v) override { return v; }
    Vector objectToWorldPoint(QuilContext&, const Vector& p) override { return p; }
    Vector getVelocity(QuilContext&) override { return Vector(); }
    TracePoint getWorldPoint(QuilContext& rc) override { return rc.shadePoint; }
};

}  // namespace QUtils
