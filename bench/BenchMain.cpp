// The benchmarks' main: runs them as the library's own main does and exits with 1 when any run
// reported an error (a failed answer check, a plug-in that did not load), so that a script
// running a benchmark sees the failure and not only its printout.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Hands every report to the display reporter and counts the runs that failed.
class FailureCountingReporter : public benchmark::BenchmarkReporter {
public:
    explicit FailureCountingReporter(std::unique_ptr<benchmark::BenchmarkReporter> display)
        : display(std::move(display)) {}
    bool ReportContext(const Context& context) override { return display->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) ++failures;
        display->ReportRuns(runs);
    }
    void Finalize() override { display->Finalize(); }

    int failures = 0;

private:
    std::unique_ptr<benchmark::BenchmarkReporter> display;
};

// The display the command line asks for with --benchmark_format: json, or the console (in
// colour on a terminal) for anything else; the library's csv display is deprecated.
std::unique_ptr<benchmark::BenchmarkReporter> displayReporter(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--benchmark_format=json") == 0) return std::make_unique<benchmark::JSONReporter>();
    const bool colour = isatty(fileno(stdout)) != 0;
    return std::make_unique<benchmark::ConsoleReporter>(colour ? benchmark::ConsoleReporter::OO_Color
                                                               : benchmark::ConsoleReporter::OO_None);
}

}  // namespace

int main(int argc, char** argv) {
    FailureCountingReporter reporter(displayReporter(argc, argv));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failures > 0) {
        std::fprintf(stderr, "%d benchmark run(s) failed\n", reporter.failures);
        return 1;
    }
    return 0;
}
