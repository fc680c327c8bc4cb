// What the texture fixtures tell tests beyond the renderer's interfaces: how often their raw
// evaluation ran. Asked of a fixture plug-in by its own interface ID.
#pragma once

#include <atomic>

#include "framework/plugin/PluginBase.h"

constexpr InterfaceID TexFixtureProbeID = 0x7F00E001;

class TexFixtureProbe : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return TexFixtureProbeID; }
    PluginBase* getPlugin() override { return nullptr; }
    virtual int rawEvaluations() { return count.load(); }
    virtual void resetEvaluations() { count = 0; }

    void countEvaluation() { count++; }

private:
    std::atomic<int> count{0};
};
