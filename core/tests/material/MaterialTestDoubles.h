// Scripted traces and recorders for tests of materials and of the core's material services.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "qutils/MaterialServices.h"
#include "qutils/QuilContext.h"
#include "qutils/RenderChannels.h"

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

// Keeps every channel write.
class ListChannelWriter : public ChannelWriter {
public:
    void writeColor(int channelIndex, const Color& value) override {
        std::lock_guard<std::mutex> hold(lock);
        writes.push_back({channelIndex, value});
    }
    std::vector<std::pair<int, Color>> writes;

private:
    std::mutex lock;
};

}  // namespace QUtils
