#pragma once
// The HTTP server of the test store, held to limits that one slow or hostile client cannot outlast:
// a request's head (request line and header lines) is capped in bytes and in time, an idle
// keep-alive connection is let go after a short wait, and every connection serves a bounded number
// of requests, so a crowd of clients takes turns instead of holding every worker.
#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace teststore {

struct ServerLimits {
    size_t headBytes = 64 * 1024;
    std::chrono::milliseconds headTime {10'000};
    std::chrono::milliseconds idleTime {2'000};
    std::chrono::milliseconds readTime {5'000};
    std::chrono::milliseconds writeTime {5'000};
    size_t requestsPerConnection = 100;
    size_t workers = 256;
};

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(ServerLimits limits = {});

    // After binding: lets many clients wait to be accepted at once. The library listens with a
    // queue of five, and a crowd connecting together then waits a second for the retry of each
    // refused connection.
    void widenQueue();

private:
    bool process_and_close_socket(socket_t sock) override;

    ServerLimits m_limits;
};

} // namespace teststore
