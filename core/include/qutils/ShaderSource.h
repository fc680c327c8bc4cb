// The core's GPU source builder: the text that plug-ins write for the core's GPU path (OpenCL)
// and for its material description, the kernel functions they need, and the data the kernel
// receives alongside.
//
// ShaderSource keeps a running text and a list of named functions.
// - printf formats like the C library's printf, always in the "C" locale (a decimal point,
//   whatever the process locale), and the text grows without limit.
// - Indentation: each indent level is two spaces. Whenever text (from printf or append) starts a
//   new line while the level is n > 0, 2n spaces go in front of that line's first character; an
//   empty line ("\n" alone) gets none. indent/deindent change the level by the given number of
//   levels; the level never drops below 0.
// - Functions: a name and a body (the running text of a source built for it). findFunctionIndex
//   gives the position of a name (-1 when absent), addFunction appends one (a name already listed
//   is listed again; callers look first), appendShaderSourceFunctions moves another source's
//   functions to the end of this list, clearFunctions empties the list.
//
// OCLData is the kernel's data block: one float array (the kernel's "mtlData") in which named
// arrays and single floats are placed one after another, and a list of include files.
#pragma once

#include <string>
#include <vector>

#include "qutils/Api.h"

namespace QUtils {

class QUIL_API ShaderSource {
public:
    ShaderSource() = default;

    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A null text appends nothing.
    void append(const char* text);
    void append(const ShaderSource& other);
    void indent(int levels = 1);
    void deindent(int levels = 1);
    int getIndentLevel() const { return indentLevel; }

    int findFunctionIndex(const char* name) const;
    // Returns the new function's position.
    int addFunction(const char* name, const char* body);
    // Takes over the other source's functions (the other's list is left empty).
    void appendShaderSourceFunctions(ShaderSource& other);
    void clearFunctions();
    int getNumFunctions() const { return int(functionNames.size()); }
    // Null for a position out of range.
    const char* getFunctionName(int index) const;
    const char* getFunctionBody(int index) const;

    const std::string& text() const { return source; }

private:
    void appendIndented(const char* text, size_t length);

    std::string source;
    int indentLevel = 0;
    std::vector<std::string> functionNames;
    std::vector<std::string> functionBodies;
};

class QUIL_API OCLData {
public:
    // Include files in the order added; repeats are kept (the kernel assembler merges them).
    void addIncludeFile(const char* name);
    // Places a named array at the end of the float block and returns its offset there. A null
    // values pointer places count zeros; a count below 0 counts as 0.
    int addFloatArray(const char* name, const float* values, int count);
    // Offset of the first array added under the name, or -1.
    int getFloatArrayOffset(const char* name) const;
    // Places one unnamed float and returns its offset.
    int addFloat(float value);

    const std::vector<float>& getFloats() const { return floats; }
    const std::vector<std::string>& getIncludeFiles() const { return includeFiles; }

    // Image files the kernel reads (core/src/OCLBitmaps.cpp). addBitmapFile returns the file's
    // index: the index it already has when the same name was added with the same gamma, else
    // the next one (-1 for a null name). getBitmapIdentifier writes the kernel's image variable
    // of an index ("bitmap<index>") into text, at most size - 1 characters and a terminator, and
    // returns 1; an unknown index gives an empty text and 0.
    int addBitmapFile(const char* name, float gamma);
    int getBitmapIdentifier(int index, char* text, int size) const;
    int getNumBitmapFiles() const { return int(bitmapFiles.size()); }
    // Name and gamma of an index (null / 0 when unknown).
    const char* getBitmapFileName(int index) const;
    float getBitmapFileGamma(int index) const;

private:
    struct BitmapFile {
        std::string name;
        float gamma;
    };
    std::vector<BitmapFile> bitmapFiles;

    struct NamedArray {
        std::string name;
        int offset;
    };
    std::vector<float> floats;
    std::vector<NamedArray> arrays;
    std::vector<std::string> includeFiles;
};

}  // namespace QUtils
