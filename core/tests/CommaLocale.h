// Switches the process to a locale whose decimal separator is a comma, for tests of text that
// must not follow the process locale. The locale is compiled on the spot with the C library's
// localedef into a temporary folder; where that is not possible, active() is false and the test
// skips. The destructor restores the "C" locale.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

class CommaLocale {
public:
    CommaLocale() {
        char pattern[] = "/tmp/quil-locale-XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder = pattern;
        const std::string source = folder + "/comma";
        if (FILE* f = std::fopen(source.c_str(), "w")) {
            std::fputs(definition, f);
            std::fclose(f);
        }
        const std::string command = "localedef -c -i " + source + " -f ANSI_X3.4-1968 " + folder +
                                    "/comma_TEST >/dev/null 2>&1";
        (void)std::system(command.c_str());
        setenv("LOCPATH", folder.c_str(), 1);
        char text[16];
        if (std::setlocale(LC_ALL, "comma_TEST")) {
            std::snprintf(text, sizeof text, "%.1f", 0.5);
            ok = std::string(text) == "0,5";
        }
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        if (!folder.empty()) (void)std::system(("rm -rf " + folder).c_str());
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return ok; }

private:
    static constexpr const char* definition =
        "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
        "LC_COLLATE\ncopy \"POSIX\"\nEND LC_COLLATE\n"
        "LC_MONETARY\ncopy \"POSIX\"\nEND LC_MONETARY\n"
        "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n"
        "LC_TIME\ncopy \"POSIX\"\nEND LC_TIME\n"
        "LC_MESSAGES\ncopy \"POSIX\"\nEND LC_MESSAGES\n";
    std::string folder;
    bool ok = false;
};
