/*
 * Checks the debugger probe, the debug break and the heap figures. The status parser gets literal
 * text, the break is observed through captured debug output, and the heap figures are held to
 * relations between them rather than to exact values, which vary from run to run.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/os/DebugBreak.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/HeapStats.h"

namespace {

TEST(DebugBreak, TracerPidFromStatusText) {
    struct Case {
        const char* text;
        int pid;
    };
    // A number may end the text without a newline; a missing field or empty text reads as 0, the
    // same as no tracer.
    const Case cases[] = {
        {"Name:\ttest\nState:\tR (running)\nTracerPid:\t0\nUid:\t0\n", 0},
        {"Name:\tgdb-target\nTracerPid:\t4711\n", 4711},
        {"TracerPid:\t12", 12},
        {"Name:\tx\nPPid:\t1\n", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QUtils::os::tracerPidFromStatus(c.text), c.pid) << c.text;
}

TEST(DebugBreak, WithoutDebuggerWritesOneLine) {
    if (QUtils::os::isDebuggerAttached())
        GTEST_SKIP() << "a debugger is attached and would take the break";
    // Capture must run before the break, or its line would be missing from the compared text.
    QUtils::os::startDebugCapture();
    QUtils::os::debugBreak();
    EXPECT_EQ(QUtils::os::stopDebugCapture(), "[debugBreak] Break requested; no debugger attached.\n");
}

TEST(HeapStats, FiguresAreConsistent) {
    void* held = ::operator new(100000);  // the heap holds at least this much
    const QUtils::os::HeapStats stats = QUtils::os::getHeapStats();
    ::operator delete(held);
    EXPECT_GE(stats.bytesInHeap, 100000u);
    EXPECT_LE(stats.freeBytes, stats.bytesInHeap);
    EXPECT_TRUE(stats.intact);
    EXPECT_EQ(stats.walkStatus, QUtils::os::heapWalkEnded);
}

TEST(HeapStats, ReadableFromAThreadThatNeverAllocated) {
    QUtils::os::HeapStats stats{};
    std::thread reader([&stats] { stats = QUtils::os::getHeapStats(); });
    reader.join();
    EXPECT_LE(stats.freeBytes, stats.bytesInHeap);
}

}  // namespace
