// Optional message sink of the plug-in manager's loading operations: printf-style operations,
// a format followed by its arguments.
#pragma once

class PluginLog {
public:
    virtual void detail(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void warning(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void error(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void info(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    // Ends a block of info messages.
    virtual void endInfo() = 0;

protected:
    ~PluginLog() {}
};
