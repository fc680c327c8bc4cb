/*
 * Builds shader text together with the functions and float data that go with it. Text added to a
 * source passes through one indenting routine, while named function bodies are held in separate
 * lists until they are read or moved to another source. Float data from several callers shares one
 * array and is addressed by offset. For a texture, the source is written by its plug-in's own
 * interface if there is one, otherwise by a constant texture, and 0 means nothing was written.
 */
#include "qutils/ShaderSource.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "qutils/TextureInterfaces.h"

#include "ConstantTextures.h"

namespace QUtils {

namespace {

// The "C" locale, made once; formatting switches the calling thread to it for the call only.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

class ScopedCLocale {
public:
    // uselocale affects the calling thread alone and returns the locale it replaces, which the
    // destructor puts back. Without the switch, a locale with a decimal comma would print 0.5 as
    // "0,500000" and break the shader text.
    ScopedCLocale() : previous(uselocale(cLocale())) {}
    ~ScopedCLocale() { uselocale(previous); }

private:
    locale_t previous;
};

}  // namespace

void ShaderSource::printf(const char* format, ...) {
    if (!format) return;
    char small[256];
    std::string large;
    const char* text = small;
    int length;
    {
        ScopedCLocale c;
        va_list args;
        va_start(args, format);
        length = std::vsnprintf(small, sizeof small, format, args);
        va_end(args);
        // vsnprintf returns the full length without the terminator, so 255 characters still fit in
        // the buffer while 256 need the second pass into the string.
        if (length >= int(sizeof small)) {
            large.resize(size_t(length) + 1);
            // The first pass used up the argument list, so it has to be started again.
            va_start(args, format);
            std::vsnprintf(&large[0], large.size(), format, args);
            va_end(args);
            text = large.c_str();
        }
    }
    // A negative length means formatting failed; nothing is appended then.
    if (length > 0) appendIndented(text, size_t(length));
}

void ShaderSource::append(const char* text) {
    if (text) appendIndented(text, std::strlen(text));
}

void ShaderSource::append(const ShaderSource& other) {
    if (&other == this) {
        // Appending to the string being read could reallocate it and leave the text pointer
        // dangling, hence the copy.
        const std::string copy = other.source;
        appendIndented(copy.data(), copy.size());
        return;
    }
    appendIndented(other.source.data(), other.source.size());
}

// Whether a line starts here is judged from the text already stored, so a line put together by
// several calls is indented once. At level 2, "a\n\nb" becomes four spaces and "a", an empty line
// without trailing spaces, then four spaces and "b".
void ShaderSource::appendIndented(const char* text, size_t length) {
    for (size_t i = 0; i < length;) {
        const bool lineStart = source.empty() || source.back() == '\n';
        if (lineStart && indentLevel > 0 && text[i] != '\n') source.append(size_t(indentLevel) * 2, ' ');
        const char* newline = static_cast<const char*>(std::memchr(text + i, '\n', length - i));
        const size_t end = newline ? size_t(newline - text) + 1 : length;
        source.append(text + i, end - i);
        i = end;
    }
}

void ShaderSource::indent(int levels) {
    if (levels > 0) indentLevel += levels;
}

void ShaderSource::deindent(int levels) {
    // The level stops at 0: removing 3 levels from 2 gives 0.
    if (levels > 0) indentLevel = levels >= indentLevel ? 0 : indentLevel - levels;
}

int ShaderSource::findFunctionIndex(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < functionNames.size(); ++i)
        if (functionNames[i] == name) return int(i);
    return -1;
}

// Both lists grow together, so one index finds a name and its body. Duplicate names are accepted,
// and a lookup by name returns the earliest.
int ShaderSource::addFunction(const char* name, const char* body) {
    functionNames.emplace_back(name ? name : "");
    functionBodies.emplace_back(body ? body : "");
    return int(functionNames.size()) - 1;
}

void ShaderSource::appendShaderSourceFunctions(ShaderSource& other) {
    // Moving from itself would lengthen the list on every pass, and the loop would not end.
    if (&other == this) return;
    for (size_t i = 0; i < other.functionNames.size(); ++i) {
        functionNames.push_back(std::move(other.functionNames[i]));
        functionBodies.push_back(std::move(other.functionBodies[i]));
    }
    other.clearFunctions();
}

void ShaderSource::clearFunctions() {
    functionNames.clear();
    functionBodies.clear();
}

const char* ShaderSource::getFunctionName(int index) const {
    return index >= 0 && index < int(functionNames.size()) ? functionNames[size_t(index)].c_str() : nullptr;
}

const char* ShaderSource::getFunctionBody(int index) const {
    return index >= 0 && index < int(functionBodies.size()) ? functionBodies[size_t(index)].c_str() : nullptr;
}

void OCLData::addIncludeFile(const char* name) {
    if (name) includeFiles.emplace_back(name);
}

// The offset is the number of floats held before the call: with 5 present, an array of 3 gets
// offset 5 and the next one 8. Null values reserve zeros.
int OCLData::addFloatArray(const char* name, const float* values, int count) {
    const int offset = int(floats.size());
    if (count < 0) count = 0;
    if (values)
        floats.insert(floats.end(), values, values + count);
    else
        floats.resize(floats.size() + size_t(count), 0.0f);
    arrays.push_back({name ? name : "", offset});
    return offset;
}

int OCLData::getFloatArrayOffset(const char* name) const {
    if (!name) return -1;
    for (const NamedArray& array : arrays)
        if (array.name == name) return array.offset;
    return -1;
}

// The value gets no name, so the returned index is the caller's way to find it again.
int OCLData::addFloat(float value) {
    floats.push_back(value);
    return int(floats.size()) - 1;
}

namespace {

// The interface is looked up on the plug-in that owns the texture, not on the texture object.
RTTexInterface* ownerSourceOf(PluginInterface* texture) {
    return static_cast<RTTexInterface*>(PluginBase::getInterface(texture->getPlugin(), TextureInterfaceIDs::RTTex));
}

bool isDescriptor(const char* target) { return target && std::strcmp(target, "MaterialDescriptor") == 0; }

bool isOutput(const char* output, const char* name) { return output && std::strcmp(output, name) == 0; }

}  // namespace

int ConstantFloatTexture::writeSource(const char* outputName, const char* resultVar, const char* target,
                                      ShaderSource& source) const {
    if (!isOutput(outputName, "float")) return 0;
    if (isDescriptor(target)) {
        // For 0.5 this writes "float 0.500000", while the other branch assigns "0.500000f" to the
        // result variable and therefore needs its name.
        source.printf("float %f\n", double(value));
    } else {
        if (!resultVar || !*resultVar) return 0;
        source.printf("%s=%ff;\n", resultVar, double(value));
    }
    return 1;
}

int ConstantColorTexture::writeSource(const char* outputName, const char* resultVar, const char* target,
                                      ShaderSource& source) const {
    if (!isOutput(outputName, "color")) return 0;
    const Color& c = value.color;
    if (isDescriptor(target)) {
        // Alpha appears in the assignment form below, not in the descriptor.
        source.printf("color %f %f %f\n", double(c.r), double(c.g), double(c.b));
    } else {
        if (!resultVar || !*resultVar) return 0;
        source.printf("%s=(float4)(%ff, %ff, %ff, %ff);\n", resultVar, double(c.r), double(c.g), double(c.b),
                      double(value.alpha));
    }
    return 1;
}

// Makes the same choice as writeTextureSource but does not look at the output name, so writing may
// still return 0 after a true answer here.
bool hasTextureSource(PluginInterface* texture) {
    if (!texture) return false;
    if (ownerSourceOf(texture)) return true;
    const auto* constant = dynamic_cast<const ConstantTexture*>(texture);
    return constant && constant->given();
}

int writeTextureSource(PluginInterface* texture, const char* outputName, const char* resultVar, const char* target,
                       ShaderSource& source, OCLData& data) {
    if (!texture) return 0;
    // The plug-in's answer is final: if it returns 0, the constant is not tried.
    if (RTTexInterface* gpu = ownerSourceOf(texture)) return gpu->getSource(outputName, resultVar, target, source, data);
    const auto* constant = dynamic_cast<const ConstantTexture*>(texture);
    return constant && constant->given() ? constant->writeSource(outputName, resultVar, target, source) : 0;
}

int RTTexInterface::getRTTexInterfaceSource(PluginInterface* texture, const char* outputName, const char* resultVar,
                                            const char* target, ShaderSource& source, OCLData& data) {
    return writeTextureSource(texture, outputName, resultVar, target, source, data);
}

}  // namespace QUtils
