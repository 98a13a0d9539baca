#pragma once
// Threads for work that waits: the network, sockets, D-Bus, helper processes, name look-ups, walks
// and reads of folders chosen outside, the keyring, the TPM, and whatever reads bytes that the main
// thread delivers (an answer's body as it arrives). Qt's global pool is left to short CPU work:
// Qt's raster painting hands translucent fills and smooth scaling to that pool and waits for them
// on the main thread, so a job there that waits, for the main thread above all, freezes every
// paint, and for good where the pool has one thread (one processor, a container, `taskset`).
//
//     co_await QtConcurrent::run(&BlockingPool::shared(), job, args...);
//
// Its threads are named "rariv-blocking" (as `top -H` and gdb show them). The pool outlives
// main(): a job may still be waiting when the application ends, and the process's end takes it.
class QThreadPool;

class BlockingPool {
public:
    static QThreadPool& shared();
    // At most this many jobs run at once; the rest queue. Sized for waiting, not for processors:
    // a keyring prompt can wait minutes and a reader helper up to a minute, and such waits must
    // not hold back a socket exchange or a transfer behind them.
    static constexpr int threads = 32;
};
