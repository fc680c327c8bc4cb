/*
 * Reads the line-based material format, with its type, tweak and channel statements, into a
 * MaterialFile. loadMaterialFile reads the bytes up to a size limit, parseMaterialText cuts them
 * into lines, and parseLine splits each line and dispatches on its first word. The first error
 * stops the reading with a message. The target is cleared at the start, so after a failure it
 * holds only what the lines before the bad one set.
 */
#include "platform/dte_wrapper/DarkTreeMaterialFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dte {

namespace {

// Largest file the stand-in reads: its materials are a few lines long.
constexpr long maxFileSize = 1 << 20;

// Splits a line into at most maxWords words separated by blanks; the count, or -1 when there
// are more.
int splitWords(char* line, char** words, int maxWords) {
    // Splits in place: the words point into the line and the blanks after them become terminators,
    // so the line must outlive the words.
    int n = 0;
    for (char* p = line;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
        if (!*p) return n;
        // Tested only when another word is found, so exactly maxWords words still pass.
        if (n == maxWords) return -1;
        words[n++] = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r') ++p;
        if (*p) *p++ = 0;
    }
}

// The whole word must be a number, so "1.5x" fails. errno is cleared first because strtod sets it
// only on error, and the magnitude limit keeps the cast within float range. On failure out is left
// untouched.
bool readFloat(const char* word, float& out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(word, &end);
    if (end == word || *end || errno == ERANGE || !std::isfinite(v) || std::fabs(v) > 3.4e38) return false;
    out = float(v);
    return true;
}

// Both bounds are inclusive, and base 10 reads "010" as ten.
bool readInt(const char* word, int lo, int hi, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(word, &end, 10);
    if (end == word || *end || errno == ERANGE || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

bool parseChannel(char** words, int n, MaterialFile& file, std::string& error) {
    int index = 0;
    if (n < 3 || !readInt(words[1], 0, MaterialFile::maxChannels - 1, index)) {
        error = "bad channel number";
        return false;
    }
    int values = n - 2;
    // The count test keeps words[n - 4] behind the channel number. In "channel 2 0.1 0.2 0.3
    // linear 1 0 0", n is 9 and values 7; words[5] is "linear", which leaves 3 values.
    const bool linear = values >= 4 && std::strcmp(words[n - 4], "linear") == 0;
    if (linear) values -= 4;
    if (values != 1 && values != 3) {
        error = "a channel has one or three values";
        return false;
    }
    Channel c;
    c.defined = true;
    c.count = values;
    for (int i = 0; i < values; ++i)
        if (!readFloat(words[2 + i], c.value[i])) {
            error = "bad channel value";
            return false;
        }
    for (int i = 0; linear && i < 3; ++i)
        if (!readFloat(words[n - 3 + i], c.gradient[i])) {
            error = "bad channel gradient";
            return false;
        }
    // Stored only once every number has been read, so a bad line leaves the channel as it was. A
    // later line for the same number replaces the earlier one.
    file.channels[index] = c;
    return true;
}

bool parseLine(char* line, MaterialFile& file, std::string& error) {
    // Nine words are the longest valid statement: a channel with three values and a gradient.
    char* words[9];
    const int n = splitWords(line, words, 9);
    if (n < 0) {
        error = "too many words";
        return false;
    }
    if (n == 0 || words[0][0] == '#') return true;
    if (std::strcmp(words[0], "type") == 0 && n == 2) {
        if (readInt(words[1], 0, 1000, file.type)) return true;
        error = "bad type";
        return false;
    }
    if (std::strcmp(words[0], "channel") == 0) return parseChannel(words, n, file, error);
    if (std::strcmp(words[0], "tweak") == 0 && n == 3) {
        int kind = 0;
        if (std::strlen(words[1]) > MaterialFile::maxName || !readInt(words[2], 0, 1000, kind)) {
            error = "bad tweak";
            return false;
        }
        // Checked before the write so that the array is not overrun. Repeated names are not
        // rejected and each takes an entry.
        if (file.tweakCount == MaterialFile::maxTweaks) {
            error = "too many tweaks";
            return false;
        }
        file.tweaks[file.tweakCount].name = words[1];
        file.tweaks[file.tweakCount++].kind = kind;
        return true;
    }
    error = "unknown statement";
    return false;
}

}  // namespace

bool parseMaterialText(const char* text, size_t size, MaterialFile& file, std::string& error) {
    file = MaterialFile();
    char line[MaterialFile::maxLine + 1];
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && text[end] != '\n') ++end;
        if (end - pos > MaterialFile::maxLine) {
            error = "line too long";
            return false;
        }
        // Copied because splitting writes into the line while the text is const; the buffer has
        // one extra byte for the terminator.
        std::memcpy(line, text + pos, end - pos);
        line[end - pos] = 0;
        // An embedded zero byte makes strlen come up short; without this test the rest of the line
        // would be silently ignored.
        if (std::strlen(line) != end - pos) {
            error = "zero byte in text";
            return false;
        }
        if (!parseLine(line, file, error)) return false;
        // Steps over the newline. The last line may lack one, as the loop then simply ends.
        pos = end + 1;
    }
    return true;
}

bool loadMaterialFile(const char* path, MaterialFile& file, std::string& error) {
    file = MaterialFile();
    if (!path || !*path) {
        error = "no file";
        return false;
    }
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        error = "cannot open";
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    // Reading goes on until the limit is passed, not just reached: a file of exactly 1048576 bytes
    // is accepted, while one more byte is appended and then refused below.
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= size_t(maxFileSize))
        text.append(buffer, got);
    // The error state must be read before fclose ends the stream.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || text.size() > size_t(maxFileSize)) {
        error = failed ? "cannot read" : "file too large";
        return false;
    }
    return parseMaterialText(text.data(), text.size(), file, error);
}

}  // namespace dte
