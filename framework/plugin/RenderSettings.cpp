/*
 * Gives settings plug-ins their shared steps: caching parameters at sequence start, asking whether
 * one was given, answering interface lookups and logging messages. The parameter helpers work
 * through the plug-in's own list and tolerate its absence.
 */
#include "framework/plugin/RenderSettings.h"

#include <cstdarg>
#include <cstdio>

#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "tools/descdump/CharString.h"

namespace QUtils {

void SettingsSupport::cacheAtSequenceStart() {
    if (QuilParameterList* params = plugin.getParameterList()) params->cacheParams(0.0, TracePoint());
}

bool SettingsSupport::isGiven(const char* name) const {
    QuilParameterList* params = plugin.getParameterList();
    // Without a list, every parameter counts as not given.
    return params && params->getGivenParam(name);
}

PluginInterface* QuilRenderSettings::getInterface(InterfaceID id) {
    if (id == ::InterfaceIDs::RenderSettings) return static_cast<RenderSettingsInterface*>(this);
    if (id == ::InterfaceIDs::QuilPlugin) return static_cast<QuilPluginInterface*>(this);
    return PluginBase::getInterface(id);
}

PluginInterface* RenderViewBase::getInterface(InterfaceID id) {
    if (id == ::InterfaceIDs::RenderViewExtension) return static_cast<RenderViewExtension*>(this);
    if (id == ::InterfaceIDs::QuilPlugin) return static_cast<QuilPluginInterface*>(this);
    return PluginBase::getInterface(id);
}

void printSettingsMessage(QuilSequenceData* sequence, const char* format, ...) {
    if (!sequence || !sequence->progress) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Bounded by the buffer: longer messages are cut to 1023 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Passed as an argument, not as the format, so a percent sign left in the finished text is not
    // interpreted a second time.
    sequence->progress->printMessage("%s", text);
}

const char* textOrNull(const CharString& text) { return text.empty() ? nullptr : text.ptr(); }

}  // namespace QUtils
