/*
 * Checks the allocation layer: bounded formatting, aligned blocks, the replaced global operators
 * with their failure report, and the critical section helpers. Failures are produced by swapping
 * the raw allocation hook, which all threads share, so every test that swaps it puts the previous
 * one back. Tests of reported text bracket the failing call with the start and stop of the debug
 * capture and compare what was collected.
 */
#include "framework/plugin/Allocation.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "framework/tests/FailingAllocation.h"
#include "platform/os/CriticalSection.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/HeapStats.h"

namespace {

// Runs a request through the replaced global allocation and returns the text it threw.
std::string failureText(size_t size) {
    try {
        void* memory = ::operator new(size);
        ::operator delete(memory);
    } catch (const char* text) {
        // The thrown value is a bare C string, not a std::exception; returning it as std::string
        // copies it before a later failure can reuse its storage.
        return text;
    }
    return "(nothing thrown)";
}

TEST(SafeSnprintf, BoundsAndResults) {
    struct Case {
        int size;
        const char* text;
        int expectedResult;
        const char* expectedBuffer;
    };
    const Case cases[] = {
        {5, "abcdef", -1, "abcd"},  // cut: four characters and the terminator
        {6, "abcdef", -1, "abcde"},  // the text would fill every byte
        {7, "abcdef", 6, "abcdef"},  // exactly size - 1 characters fit
        {1, "abc", -1, ""},
        {8, "", 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // The fill makes a stray write visible: buffer[c.size] must still be 'x' afterwards. The
        // largest size is 8, so that index stays inside the 16 bytes.
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(QUtils::safeSnprintf(buffer, c.size, "%s", c.text), c.expectedResult) << c.size << " " << c.text;
        EXPECT_STREQ(buffer, c.expectedBuffer);
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past the given size";
    }
}

TEST(SafeSnprintf, SizeBelowOneWritesNothing) {
    for (int size : {0, -1}) {
        char buffer[4] = {'x', 'y', 'z', 'w'};
        EXPECT_EQ(QUtils::safeSnprintf(buffer, size, "%d", 12), 0);
        // The buffer has no terminator, so the length is given explicitly.
        EXPECT_EQ(std::string(buffer, 4), "xyzw");
    }
}

TEST(DebugPrintf, SendsAtMost511Characters) {
    const std::string longText(600, 'q');
    QUtils::os::startDebugCapture();
    QUtils::debugPrintf("%s", longText.c_str());
    QUtils::debugPrintf("[%s] %d\n", "tag", 7);
    // The 600 characters are cut to 511 and nothing is added at the cut, so the second message
    // follows directly on the same line.
    EXPECT_EQ(QUtils::os::stopDebugCapture(), std::string(511, 'q') + "[tag] 7\n");
}

TEST(AlignedAlloc, AddressesAreMultiplesOf128WithTheStartInFront) {
    for (size_t size : {size_t(0), size_t(1), size_t(64), size_t(1000), size_t(4096)}) {
        for (int repeat = 0; repeat < 8; ++repeat) {
            char* pointer = static_cast<char*>(QUtils::alignedAlloc(size));
            ASSERT_NE(pointer, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer) % 128, 0u);
            // The pointer-sized slot just before the aligned address holds the start of the raw
            // block. The gap must therefore be at least one pointer wide, and it is never more
            // than one step of 128.
            char* start = static_cast<char*>(reinterpret_cast<void**>(pointer)[-1]);
            EXPECT_GE(pointer - start, static_cast<ptrdiff_t>(sizeof(void*)));
            EXPECT_LE(pointer - start, 128);
            std::memset(pointer, 0x5a, size);  // the whole request is usable
            QUtils::alignedFree(pointer);
        }
    }
    QUtils::alignedFree(nullptr);
}

void* alignedStartAllocation(size_t size) {
    // std::aligned_alloc wants a size that is a multiple of the alignment, so the request is
    // rounded up: 356 becomes 483 / 128 * 128 = 384.
    return std::aligned_alloc(128, (size + 127) / 128 * 128);
}

TEST(AlignedAlloc, AlignedBlockStartSkipsAWholeStep) {
    const QUtils::RawAllocationHook previous = QUtils::setRawAllocationHook(&alignedStartAllocation);
    char* pointer = static_cast<char*>(QUtils::alignedAlloc(100));
    // Restored before the assertion, which leaves the test on failure and would otherwise keep the
    // hook installed for later tests.
    QUtils::setRawAllocationHook(previous);
    ASSERT_NE(pointer, nullptr);
    // A raw block that already starts on a multiple of 128 has no room in front for the stored
    // start, so the result moves on by a full 128 bytes.
    EXPECT_EQ(static_cast<char*>(reinterpret_cast<void**>(pointer)[-1]), pointer - 128);
    QUtils::alignedFree(pointer);
}

TEST(AlignedAlloc, FailureAndOverflowGiveNullWithoutReport) {
    QUtils::os::startDebugCapture();
    // Adding the 256 bytes of overhead would wrap around: SIZE_MAX - 100 + 256 comes to 155, a
    // small request that would succeed. Null shows that the overflow is caught.
    EXPECT_EQ(QUtils::alignedAlloc(SIZE_MAX - 100), nullptr);
    EXPECT_EQ(QUtils::alignedAlloc(SIZE_MAX), nullptr);
    {
        // The hook matches exact sizes, so the overhead of 256 bytes must be included. One counted
        // failure proves that the request reached the hook and was not retried.
        FailingAllocation failing(1000 + 256);
        EXPECT_EQ(QUtils::alignedAlloc(1000), nullptr);
        EXPECT_EQ(FailingAllocation::failureCount(), 1);
    }
    EXPECT_EQ(QUtils::os::stopDebugCapture(), "");
}

TEST(GlobalAllocation, FailureThrowsTheHeapReport) {
    // Only requests of exactly this size fail, so the strings and the capture can still allocate
    // while the hook is in place.
    FailingAllocation failing(123457);
    QUtils::os::startDebugCapture();
    const std::string text = failureText(123457);
    const std::string debug = QUtils::os::stopDebugCapture();
    // The heap figures differ from run to run, so only their form is matched; the requested size
    // must appear exactly.
    EXPECT_TRUE(std::regex_match(text, std::regex("Memory allocation failure; 123457 bytes requested; "
                                                  "[0-9]+ bytes already in heap; [0-9]+ bytes free heap space\\.")))
        << text;
    // The order matters here: the operator's own line comes first, then the lines of the heap walk
    // that supplies the figures for the thrown text.
    EXPECT_TRUE(std::regex_match(debug, std::regex("\\[operator new\\] failed \\(size is 123457\\)\n"
                                                   "\\[getFreeHeapMemory\\] Getting free heap memory\\.\n"
                                                   "\\[getFreeHeapMemory\\] heapstatus=-5\n"
                                                   "\\[getFreeHeapMemory\\] Number of blocks visited: [0-9]+\n")))
        << debug;
}

TEST(GlobalAllocation, EveryThrowingFormReports) {
    FailingAllocation failing(4000);
    // The results are kept so that the optimiser may not drop the allocations.
    [[maybe_unused]] static char* volatile kept;
    EXPECT_THROW(kept = new char[4000], const char*);
    EXPECT_THROW(kept = new char[4000](), const char*);
    // The nothrow forms return null instead of throwing, but they pass through the same hook,
    // which is why four failures are counted below.
    EXPECT_EQ(::operator new(4000, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](4000, std::nothrow), nullptr);
    EXPECT_EQ(FailingAllocation::failureCount(), 4);
}

TEST(GlobalAllocation, ZeroBytesGiveDistinctAddresses) {
    void* first = ::operator new(0);
    void* second = ::operator new(0);
    EXPECT_NE(first, nullptr);
    // Both blocks are alive at this point, so even empty requests may not share an address.
    EXPECT_NE(first, second);
    ::operator delete(first);
    ::operator delete(second);
}

// The run-time library allocates and frees with whichever form of the operators the process
// exports, so every form the program replaces must be the process's: one form left to the
// run-time would free this program's blocks with another allocator.
TEST(GlobalAllocation, EveryReplacedFormIsTheProcesss) {
    Dl_info program, form;
    // failureText is a function of this program, so the module base found for it identifies the
    // program in the comparison below.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&failureText), &program), 0);
    const char* const forms[] = {
        "_Znwm", "_Znam", "_ZnwmRKSt9nothrow_t", "_ZnamRKSt9nothrow_t", "_ZnwmSt11align_val_t",
        "_ZnamSt11align_val_t", "_ZdlPv", "_ZdaPv", "_ZdlPvm", "_ZdaPvm", "_ZdlPvRKSt9nothrow_t",
        "_ZdaPvRKSt9nothrow_t", "_ZdlPvSt11align_val_t", "_ZdaPvSt11align_val_t", "_ZdlPvmSt11align_val_t",
        "_ZdaPvmSt11align_val_t"};
    for (const char* name : forms) {
        // The default search order gives the definition that other modules bind to, which need not
        // be the one linked into this program.
        void* address = dlsym(RTLD_DEFAULT, name);
        ASSERT_NE(address, nullptr) << name;
        ASSERT_NE(dladdr(address, &form), 0) << name;
        EXPECT_EQ(form.dli_fbase, program.dli_fbase) << name << " is " << form.dli_fname << "'s";
    }
}

void* failLargeRequests(size_t size) {
    // Only a narrow range of sizes fails, so the threads and strings of the test can still
    // allocate. Each thread asks for a different size in that range, which lets its text be told
    // from the other's.
    return size >= 1000000 && size < 1000100 ? nullptr : std::malloc(size);
}

TEST(GlobalAllocation, FailureTextsBelongToTheirThread) {
    const QUtils::RawAllocationHook previous = QUtils::setRawAllocationHook(&failLargeRequests);
    QUtils::os::startDebugCapture();
    std::atomic<int> failed{0};
    std::string seen[2];
    // Both threads fail before either reads its text: neither text may overwrite the other.
    auto failThenRead = [&](int i) {
        const char* text = nullptr;
        try {
            (void)::operator new(1000000 + i);
        } catch (const char* thrown) {
            text = thrown;
        }
        // Counted even when nothing was thrown, so the other thread cannot wait forever.
        ++failed;
        while (failed.load() < 2)
            std::this_thread::yield();
        // Copied while the thread still runs, so the checks after the join do not depend on how
        // long the thrown text lives.
        seen[i] = text ? text : "";
    };
    std::thread first(failThenRead, 0);
    std::thread second(failThenRead, 1);
    first.join();
    second.join();
    QUtils::os::stopDebugCapture();
    QUtils::setRawAllocationHook(previous);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(seen[0].rfind("Memory allocation failure; 1000000 bytes requested;", 0), 0u) << seen[0];
    EXPECT_EQ(seen[1].rfind("Memory allocation failure; 1000001 bytes requested;", 0), 0u) << seen[1];
}

TEST(GlobalAllocation, ReportTexts) {
    // The figures are filled in by hand, so the whole text can be compared exactly.
    QUtils::os::HeapStats heap{};
    heap.bytesInHeap = 5000;
    heap.freeBytes = 1200;
    heap.intact = true;
    char buffer[512];
    QUtils::formatAllocationFailure(buffer, sizeof(buffer), 64, heap);
    EXPECT_STREQ(buffer, "Memory allocation failure; 64 bytes requested; 5000 bytes already in heap; 1200 bytes free heap space.");
    heap.intact = false;
    QUtils::formatAllocationFailure(buffer, sizeof(buffer), 64, heap);
    EXPECT_STREQ(buffer,
                 "Memory allocation failure; 64 bytes requested; 5000 bytes already in heap; 1200 bytes free heap "
                 "space. Heap is reported damaged.\n");
    char small[40];
    QUtils::formatAllocationFailure(small, sizeof(small), 64, heap);
    // 39 characters and the terminator fill the 40 bytes.
    EXPECT_STREQ(small, "Memory allocation failure; 64 bytes req");
    // Figures of 4 GiB and more print in full.
    heap.intact = true;
    // Figures squeezed into 32 bits would show here: 6442450944 would print as 2147483648,
    // 4294967296 as 0 and 4294967297 as 1.
    heap.bytesInHeap = 6442450944u;
    heap.freeBytes = 4294967296u;
    QUtils::formatAllocationFailure(buffer, sizeof(buffer), 4294967297u, heap);
    EXPECT_STREQ(buffer, "Memory allocation failure; 4294967297 bytes requested; 6442450944 bytes already in heap; "
                         "4294967296 bytes free heap space.");
}

TEST(CriticalSections, FrameworkSpinCounts) {
    QUtils::os::CriticalSection plain;
    QUtils::os::CriticalSection spinning;
    QUtils::initCriticalSection(plain);
    QUtils::initSpinningCriticalSection(spinning);
    EXPECT_EQ(plain.spinCount(), 0u);
    EXPECT_EQ(spinning.spinCount(), 2000u);
    EXPECT_TRUE(spinning.isInitialized());
    QUtils::deleteCriticalSection(spinning);
    // Deleting ends the initialized state, although the object itself lives until the end of the
    // test.
    EXPECT_FALSE(spinning.isInitialized());
    QUtils::deleteCriticalSection(plain);
}

}  // namespace
