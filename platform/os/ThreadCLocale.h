// Numbers in text files and documents are read and written in the "C" locale: for its lifetime an
// object of this class gives the calling thread a "C" locale of its own (other threads keep
// theirs) and puts the thread's previous locale back when it ends, also when an exception
// passes. Where no "C" locale can be made, the thread keeps its own.
#pragma once

#include <locale.h>

namespace QUtils {

class ThreadCLocale {
public:
    ThreadCLocale();
    ~ThreadCLocale();
    ThreadCLocale(const ThreadCLocale&) = delete;
    ThreadCLocale& operator=(const ThreadCLocale&) = delete;

private:
    locale_t cLocale;
    locale_t previous;
};

}  // namespace QUtils
