// The renderer's progress-and-log object. Plug-ins report progress of long builds through it,
// write messages with a level (Progress, Statistics or none) and ask whether to stop.
// The stand-in keeps every message it receives, with its level, so tests can compare texts.
// Every operation may be called from any thread at once (workers of a build report together).
#pragma once

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include "qutils/Api.h"

namespace QUtils {

struct ErrorRecord;

class QUIL_API ProgressCallback {
public:
    enum Level { None = 0, Statistics = 20000, Progress = 30000, Warning = -1, Error = -2, Status = 25000 };

    struct Message {
        int level;
        std::string text;
        int type = 0;  // the message type of logMessage; 0 for every other operation
    };

    virtual ~ProgressCallback();

    // printf-style messages; each call is one recorded message.
    void info(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Status notices (a loaded file, a prepared table), recorded at the Status level.
    void status(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The message log's own form (settings plug-ins, lights): printf-style, no level; recorded
    // at the None level like info without one.
    void printMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The log's message operation: a finished text with the sender's message type and level
    // (the projection cameras warn with type 1, level 10000). Recorded with both values.
    void logMessage(int type, int level, const char* text);
    // Reports a reader's error record: its message, then each nested record's, recorded at the
    // Error level (core/src/ErrorReport.cpp). A null record reports nothing.
    virtual void reportError(const ErrorRecord* record);

    virtual void setTotal(int total) { totalCount = total; }
    virtual int getTotal() const { return totalCount; }
    virtual void setCurrent(int current) { currentCount = current; }
    int getCurrent() const { return currentCount; }

    // Stop queries: the first between units of work and in wait loops, the second inside
    // recursive work. Non-zero means stop. Tests request a stop with requestAbort.
    virtual int getAbort() { return abortRequested; }
    virtual int getAbortInner() { return abortRequested; }
    // The abort request of a plug-in (with 1): a builder that saw a stop request acknowledges
    // it, and a plug-in that meets a render-stopping error asks the render to stop.
    virtual void acknowledgeAbort(int value) { abortAcknowledged = value; }
    // Called periodically while a caller waits for workers.
    virtual void update() { ++updateCalls; }

    // Indented statistics blocks and the phases of a long build.
    virtual void beginIndent() { ++indent; }
    virtual void endIndent() { --indent; }
    virtual void startPhase() {}
    virtual void endPhase() {}
    // Asked before a long build sets its progress text: non-zero when the display has
    // something pending, which the build then has shown with flushDisplay. The stand-in answers
    // pendingDisplay (set by tests) and counts both calls.
    virtual int hasPendingDisplay() {
        ++displayQueries;
        return pendingDisplay;
    }
    virtual void flushDisplay() { ++displayFlushes; }
    std::atomic<int> pendingDisplay{0};
    std::atomic<int> displayQueries{0};
    std::atomic<int> displayFlushes{0};
    virtual void setText(const char* text);
    virtual void endText();

    void requestAbort(int value = 1) { abortRequested = value; }
    int getAbortAcknowledged() const { return abortAcknowledged; }
    int getIndent() const { return indent; }
    int getUpdateCalls() const { return updateCalls; }
    // A copy of the progress text, which another thread may be replacing.
    std::string getText();
    // Copies, so a reader never races a worker that is still reporting.
    std::vector<Message> getMessages();
    void clearMessages();

protected:
    // Receives every formatted message; the stand-in records it.
    virtual void message(int level, const char* text);

private:
    void vmessage(int level, const char* format, va_list args);

    std::atomic<int> totalCount{0};
    std::atomic<int> currentCount{0};
    std::atomic<int> abortRequested{0};
    std::atomic<int> abortAcknowledged{0};
    std::atomic<int> updateCalls{0};
    std::atomic<int> indent{0};
    std::string statusText;
    std::vector<Message> messages;
    std::mutex messageLock;  // guards messages and statusText
};

}  // namespace QUtils
