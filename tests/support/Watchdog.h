#pragma once
// The tests' watchdog: a test whose main thread has run no event loop for a while (15 s unless
// RARIV_TEST_WATCHDOG_S says otherwise; 0 turns it off) is frozen, as a person's window would be.
// It fails there and then, naming the test and printing every thread's stack, rather than sitting
// out ctest's time limit with nothing to show: a deadlock between the main thread and a worker
// (a paint waiting for Qt's global pool while the pool waits for the main thread) shows both sides.
//
// The main thread is seen alive by a timer of its own, which fires only while an event loop runs
// (exec, a nested loop, processEvents). After the last test the watch goes on until the process
// ends, so a job that holds the application's end (Qt waits for the global pool then) shows too.
//
// Test code itself waits on purpose for other processes it started (a child killed midway, the
// demonstration's driver, a helper), in poll, sleep or wait calls; while the main thread sits in
// one of those the watch lets it be. A main thread waiting on a lock, a semaphore or a condition
// (another thread of its own process) or busy without pause is frozen.
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace test {

class Watchdog {
public:
    // Reads the limit from the environment; nothing runs when it is 0.
    static void start()
    {
        const QByteArray setting = qgetenv("RARIV_TEST_WATCHDOG_S");
        bool ok = false;
        const int seconds = setting.isEmpty() ? 15 : setting.toInt(&ok);
        if (!setting.isEmpty() && (!ok || seconds < 0)) {
            std::fprintf(stderr, "RARIV_TEST_WATCHDOG_S=%s is not a number of seconds\n", setting.constData());
            std::exit(2);
        }
        if (seconds == 0)
            return;
        // Never deleted: its thread watches until the process ends, past every destructor.
        auto* self = new Watchdog(std::chrono::seconds(seconds));
        ::testing::UnitTest::GetInstance()->listeners().Append(new Stages(self)); // the list owns it
        self->beat();
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [self] { self->beat(); });
        timer->start(250);
        std::thread([self] { self->watch(); }).detach();
        s_running = self;
    }

    // The tests have run: from now on the process has one limit's time to end.
    static void testsEnded()
    {
        if (Watchdog* self = s_running) {
            self->setStage("the end of the test program, after its last test");
            self->beat();
            self->m_ending = true;
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    // Tells the watchdog which test runs, for its failure line.
    class Stages : public ::testing::EmptyTestEventListener {
    public:
        explicit Stages(Watchdog* watchdog)
            : m_watchdog(watchdog)
        { }
        void OnTestStart(const ::testing::TestInfo& info) override
        {
            m_watchdog->setStage(std::string(info.test_suite_name()) + "." + info.name());
            m_watchdog->beat();
        }
        void OnTestEnd(const ::testing::TestInfo&) override
        {
            m_watchdog->setStage("between tests");
            m_watchdog->beat();
        }

    private:
        Watchdog* m_watchdog;
    };

    explicit Watchdog(std::chrono::seconds limit)
        : m_limit(limit)
    { }

    void beat()
    {
        if (!m_ending)
            m_lastBeat = Clock::now().time_since_epoch().count();
    }

    void setStage(std::string stage)
    {
        std::lock_guard guard(m_stageLock);
        m_stage = std::move(stage);
    }

    void watch()
    {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            // Frozen takes a whole limit of looks that each found it neither in an event loop nor
            // in a wait on purpose.
            if (mainThreadWaitsOnPurpose())
                m_lastBeat = Clock::now().time_since_epoch().count();
            const Clock::time_point last {Clock::duration(m_lastBeat.load())};
            if (Clock::now() - last < m_limit)
                continue;
            std::string stage;
            {
                std::lock_guard guard(m_stageLock);
                stage = m_stage;
            }
            const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(m_limit).count();
            std::fflush(stdout);
            std::fprintf(stderr,
                "\n[  FAILED  ] %s: the main thread ran no event loop for %lld s (a frozen window); "
                "every thread's stack follows\n",
                stage.c_str(), seconds);
            printStacks();
            std::fprintf(stderr, "[  FAILED  ] %s: ended by the watchdog after %lld s without an event loop\n",
                stage.c_str(), seconds);
            std::fflush(stderr);
            std::_Exit(3);
        }
    }

    // Whether the main thread is blocked in a call that waits for another process or for time
    // (the kernel names the call it is in); not in a wait for a thread of its own.
    static bool mainThreadWaitsOnPurpose()
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", int(::getpid()));
        std::FILE* file = std::fopen(path, "r");
        if (!file)
            return false;
        long call = -1;
        const bool read = std::fscanf(file, "%ld", &call) == 1;
        std::fclose(file);
        if (!read)
            return false; // "running"
        static const long onPurpose[] = {
#ifdef SYS_poll
            SYS_poll,
#endif
#ifdef SYS_select
            SYS_select,
#endif
            SYS_ppoll, SYS_pselect6, SYS_nanosleep, SYS_clock_nanosleep, SYS_wait4, SYS_waitid};
        for (const long waiting : onPurpose)
            if (call == waiting)
                return true;
        return false;
    }

    // gdb attached from outside reads every thread, whatever state the process is in; its output
    // goes to standard error with the failure line.
    static void printStacks()
    {
        const std::string pid = std::to_string(::getpid());
        const char* argv[] = {"gdb", "-p", pid.c_str(), "-batch", "-nx", "-iex", "set debuginfod enabled off", "-ex",
            "set pagination off", "-ex", "thread apply all bt", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        pid_t child = -1;
        const int failed = posix_spawnp(&child, "gdb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            std::fprintf(stderr, "(no stacks: gdb could not be started)\n");
            return;
        }
        // A gdb that hangs itself must not keep the test from ending.
        for (int waited = 0; waited < 1200; ++waited) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        std::fprintf(stderr, "(gdb did not finish within 120 s)\n");
    }

    inline static Watchdog* s_running = nullptr;
    const Clock::duration m_limit;
    std::atomic<Clock::rep> m_lastBeat {0};
    std::atomic<bool> m_ending {false};
    std::mutex m_stageLock;
    std::string m_stage = "before the first test";
};

} // namespace test
