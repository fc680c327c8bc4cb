// What the texture fixtures tell tests beyond the renderer's interfaces: how often their raw
// evaluation ran (unless a benchmark turned counting off). Asked of a fixture plug-in by its
// own interface ID.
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
    // Benchmarks turn counting off: the count is a write that every thread shares.
    virtual void countEvaluations(bool on) { counting.store(on, std::memory_order_relaxed); }

    void countEvaluation() {
        if (counting.load(std::memory_order_relaxed)) count++;
    }

private:
    std::atomic<int> count{0};
    std::atomic<bool> counting{true};
};

// Turns counting off in a fixture plug-in that has a probe (benchmarks) and returns the
// plug-in; other plug-ins are left as they are.
template <class Fixture>
Fixture* uncountedFixture(Fixture* fixture) {
    PluginInterface* probe = PluginBase::getInterface(fixture, TexFixtureProbeID);
    if (probe) static_cast<TexFixtureProbe*>(probe)->countEvaluations(false);
    return fixture;
}
