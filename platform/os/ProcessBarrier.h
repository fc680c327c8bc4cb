// A barrier between threads that read shared state often and a thread that changes it rarely.
// A reader publishes what it is about to read, passes the light barrier, then checks that the
// state still holds; the writer changes the state, passes the heavy barrier, then reads what the
// readers published. Between the two barriers each side's stores before its barrier are seen by
// the other's loads after it, one way round at least, as with full fences on both sides.
// Where the system can make every running thread of the process pass a full barrier on request
// (Linux's membarrier, private expedited), the light barrier only keeps the compiler from moving
// loads and stores across it and the heavy one makes that request; elsewhere both are full
// fences.
#pragma once

#include <atomic>

namespace QUtils {
namespace os {

class ProcessBarrier {
public:
    // Registers the process for the requests the first time; every barrier made afterwards
    // pairs with every other.
    ProcessBarrier();

    void light() const
    {
        if (_expedited)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        else
            fullFence();
    }
    void heavy() const;
    // Whether the light barrier is free of fences here.
    bool expedited() const { return _expedited; }

    // A full fence. The thread sanitizer does not model fences, and need not here: every
    // execution it sees still orders what the two sides share through release and acquire.
    static void fullFence()
    {
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtsan"
#endif
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    }

private:
    bool _expedited;
};

}  // namespace os
}  // namespace QUtils
