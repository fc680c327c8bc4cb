// An output file that replaces its target only when it was written completely: the data goes to
// a new temporary file beside the target, which commit() closes and renames onto the target once
// every write succeeded. A failed or abandoned file is removed, so a reader never finds a
// truncated file under the target's name and an earlier file of that name survives a failure.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace QUtils {

class ShOutputFile {
public:
    explicit ShOutputFile(const char* path);
    ~ShOutputFile();
    ShOutputFile(const ShOutputFile&) = delete;
    ShOutputFile& operator=(const ShOutputFile&) = delete;

    // False when the temporary file could not be created (an unwritable folder, a null path).
    bool isOpen() const { return stream != nullptr; }
    // The open stream, for formatted output; its error flag is checked by commit().
    FILE* file() const { return stream; }
    bool write(const void* data, size_t bytes);
    // Flushes, closes and renames onto the target; false (and the temporary file removed) when
    // any write, the close or the rename failed.
    bool commit();

private:
    void discard();

    std::string target;
    std::string temporary;
    FILE* stream = nullptr;
};

}  // namespace QUtils
