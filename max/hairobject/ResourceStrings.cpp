/*
 * Keeps the string table and turns string IDs into text through the stored module handle. The
 * entry point must store the handle before a text is asked for. Callers get pointers into shared
 * buffers and must not free them.
 */
#include "max/hairobject/ResourceStrings.h"

#include "platform/maxsdk/MaxCore.h"

#include <atomic>

// The texts are the library's resources; they stay in the English of the product.
const StringResource hairStrings[] = {
    {IDS_CLASS_NAME, "HairQuObject"},
    {IDS_LIB_DESCRIPTION, "Hair for Quil"},
    {IDS_NO_HAIR_FP_INTERFACE, "Can not retrive Hair FP interface"},
    {IDS_ERROR_CAPTION, "Error"},
    {IDS_EXCEPTION_CAPTION, "Exception"},
    {IDS_DRA_EXPORT_FAILED, "DRA Export failed"},
    {IDS_DRA_EXPORT_EXCEPTION, "An exeption occured when exporting DRA"},
    {IDS_MOVING_INSTANCE_EXCEPTION, "An exception occured when creating moving instance [HairQuPrim.dll]"},
    {IDS_STATIC_INSTANCE_EXCEPTION, "An exception occured when creating static instance [HairQuPrim.dll]"},
};
const std::size_t hairStringCount = sizeof(hairStrings) / sizeof(hairStrings[0]);

namespace {
std::atomic<HINSTANCE> instanceHandle{nullptr};
constexpr int stringBufferCount = 4;
constexpr int stringBufferSize = 1024;
char stringBuffers[stringBufferCount][stringBufferSize];
std::atomic<unsigned> nextStringBuffer{0};
}  // namespace

void setModuleInstance(HINSTANCE instance) { instanceHandle = instance; }

HINSTANCE moduleInstance() { return instanceHandle; }

const char* loadResourceString(unsigned id) {
    HINSTANCE instance = instanceHandle;
    if (!instance)
        return nullptr;
    // The atomic counter gives simultaneous callers different numbers. Its wrap to 0 keeps the
    // turn, since the unsigned range is a multiple of 4.
    char* buffer = stringBuffers[nextStringBuffer++ % stringBufferCount];
    // A text of more than 1023 characters is cut to leave room for its end; an empty one answers
    // null.
    return LoadStringA(instance, id, buffer, stringBufferSize) > 0 ? buffer : nullptr;
}

void showMessageBox(unsigned textId, unsigned captionId) {
    // The two texts take two of the four buffers, so loading the caption leaves the first text
    // intact.
    const char* text = loadResourceString(textId);
    const char* caption = loadResourceString(captionId);
    MessageBoxA(GetCOREInterface()->GetMAXHWnd(), text, caption, MB_OK);
}
