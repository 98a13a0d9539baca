// qv-teststore: the local account server for tests and the demo run. Bound to 127.0.0.1 only.
#include "GuardedServer.h"
#include "MakerAccount.h"
#include "Store.h"
#include "UpdateRoutes.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>

using namespace teststore;

namespace {

constexpr size_t maxBody = 16u * 1024u * 1024u;

void reply(httplib::Response& res, const Answer& answer)
{
    res.status = answer.status;
    res.set_content(answer.text.empty() ? answer.body.dump() : answer.text, jsonType);
}

// Packed a stretch at a time while the answer is being sent: the client unpacks and reads the
// first stretches while the later ones are still being packed, rather than waiting for the whole
// text to be packed first. Small enough that the first bytes leave at once, large enough that a
// listing of megabytes goes in a few dozen writes.
constexpr size_t packedStretch = 128 * 1024;

struct PackedText {
    std::string text;
    size_t at = 0;
    z_stream z {};
    bool open = false;
    std::string out;

    ~PackedText()
    {
        if (open)
            deflateEnd(&z);
    }

    // Packs the next stretch into the sink; false when zlib or the connection failed.
    bool sendNext(httplib::DataSink& sink)
    {
        const size_t stretch = std::min(packedStretch, text.size() - at);
        const int flush = at + stretch == text.size() ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(text.data() + at);
        z.avail_in = uInt(stretch);
        int result = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            result = deflate(&z, flush);
            if (result == Z_STREAM_ERROR)
                return false;
            const size_t made = out.size() - z.avail_out;
            if (made > 0 && !sink.write(out.data(), made))
                return false;
        } while (flush == Z_FINISH ? result != Z_STREAM_END : z.avail_out == 0);
        at += stretch;
        if (result == Z_STREAM_END) {
            text = std::string();
            sink.done();
        }
        return true;
    }
};

// Sends `text` gzip-packed at zlib's fastest level; false, with nothing set, when zlib fails.
bool sendPacked(httplib::Response& res, std::string& text)
{
    auto packed = std::make_shared<PackedText>();
    if (deflateInit2(&packed->z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    packed->open = true;
    packed->out.resize(deflateBound(&packed->z, uLong(packedStretch)));
    packed->text = std::move(text);
    res.set_header("Content-Encoding", "gzip");
    res.set_chunked_content_provider(
        jsonType, [packed](size_t, httplib::DataSink& sink) { return packed->sendNext(sink); });
    return true;
}

// An operation's answer. It is compressed only when the client asks for gzip and only when it is
// large enough to gain from it, and then at the fastest level: on loopback, time spent squeezing
// an answer is never won back in the transfer.
void reply(const httplib::Request& req, httplib::Response& res, Answer&& answer)
{
    res.status = answer.status;
    if (!answer.setCookie.empty())
        res.set_header("Set-Cookie", answer.setCookie);
    const auto packable = [&](const std::string& text) {
        return text.size() >= 1024 && req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
    };
    if (answer.shared && !packable(*answer.shared)) {
        // Sent from the kept text itself, which other answers are sending too.
        res.set_content_provider(answer.shared->size(), jsonType,
            [text = answer.shared](size_t offset, size_t length, httplib::DataSink& sink) {
                return sink.write(text->data() + offset, length);
            });
        return;
    }
    std::string text = answer.shared ? *answer.shared : answer.text.empty() ? answer.body.dump() : std::move(answer.text);
    if (packable(text) && sendPacked(res, text))
        return;
    // set_content would copy a listing of many megabytes once more.
    res.body = std::move(text);
    res.set_header("Content-Type", jsonType);
}

std::string bearer(const httplib::Request& req)
{
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return {};
    return header.substr(prefix.size());
}

httplib::Server* running = nullptr;
volatile std::sig_atomic_t stopAsked = 0;

void stopOnSignal(int)
{
    stopAsked = 1;
    if (running)
        running->stop();
}

int usage()
{
    std::fprintf(stderr, "usage: qv-teststore [--port N] [--db FILE] [--test-routes] [--token-lifetime SECONDS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The database, the blobs and their folders hold accounts: only this user reads them.
    ::umask(077);
    // Answers of a megabyte and more are made and freed by a few hundred worker threads. The
    // allocator would give many of them pools of their own, each keeping what its thread freed;
    // a few shared pools keep the memory near what the answers in flight take. (Answers are not
    // handed back to the system one by one: each would then be written into fresh pages, which
    // cost more than the answer's text.)
    ::mallopt(M_ARENA_MAX, 8);
    int port = 0;
    std::string dbPath;
    bool testRoutes = false;
    double tokenLifetime = Store::defaultTokenLifetime;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 65535)
                return usage();
            port = int(value);
        } else if (arg == "--db" && i + 1 < argc) {
            dbPath = argv[++i];
        } else if (arg == "--token-lifetime" && i + 1 < argc) {
            char* end = nullptr;
            tokenLifetime = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(tokenLifetime > 0))
                return usage();
        } else if (arg == "--test-routes") {
            testRoutes = true;
        } else {
            return usage();
        }
    }
    std::filesystem::path tempFolder;
    if (dbPath.empty()) {
        // A fresh database in a private folder of its own, removed at exit.
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-teststore-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        tempFolder = pattern;
        dbPath = (tempFolder / "store.sqlite").string();
    }

    Store store(dbPath, testRoutes);
    store.tokenLifetime = tokenLifetime;

    OperationTable operations;
    addAccountOperations(operations);
    addItemOperations(operations);
    addShareOperations(operations);
    addRequestOperations(operations);
    addTrustOperations(operations);
    addLinkOperations(operations);
    addGrantOperations(operations);

    GuardedServer server;
    // The server's own limit must let whole files through to the routes that take files (blobs and
    // the test store's update archives), which count the bytes themselves. Every other route is
    // held to maxBody before its body is read, whatever way the body is sent.
    server.set_payload_max_length(size_t(maxFileSize));
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        const bool takesFiles = req.path.rfind("/blob/", 0) == 0 || req.path.rfind("/test/updates/", 0) == 0;
        if (takesFiles)
            return httplib::Server::HandlerResponse::Unhandled;
        if (req.has_header("Transfer-Encoding")) {
            reply(res, Answer::error(411, "The request needs a length."));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.has_header("Content-Length")
            && std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > maxBody) {
            reply(res, Answer::error(413, "The request is too large."));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A route that fails answers in general terms; what went wrong goes to the store's own log.
    server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            std::cerr << "qv-teststore: " << req.path << ": " << e.what() << std::endl;
        } catch (...) {
            std::cerr << "qv-teststore: " << req.path << ": failed" << std::endl;
        }
        reply(res, Answer::error(500, "The server failed."));
    });
    server.Post(R"(/api/vault/([A-Za-z0-9._-]+))",
        [&](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
            std::string text;
            const bool whole = read([&](const char* data, size_t n) {
                if (text.size() + n > maxBody)
                    return false;
                text.append(data, n);
                return true;
            });
            if (!whole)
                return reply(res, Answer::error(413, "The request is too large."));
            const auto found = operations.find(req.matches[1].str());
            if (found == operations.end())
                return reply(res, Answer::error(404, "No such operation."));
            if (nestedTooDeep(text))
                return reply(res, Answer::error(400, "The request body is nested too deeply."));
            Json body = Json::parse(text, nullptr, false);
            if (body.is_discarded() || !body.is_object())
                return reply(res, Answer::error(400, "The request body must be a JSON object."));
            const Operation& operation = found->second;
            Answer answer;
            {
                // An operation that only reads runs beside all others, in a read transaction on a
                // connection of its own; every other operation runs alone under the store's lock.
                std::optional<Readers::Lease> reader;
                std::optional<unsigned long long> seenCommits;
                std::unique_lock<std::mutex> alone(store.lock, std::defer_lock);
                if (operation.readOnly) {
                    reader.emplace(store.readers.borrow());
                    seenCommits = store.beginRead(reader->db());
                } else {
                    alone.lock();
                }
                Database& db = reader ? reader->db() : store.db;
                const auto run = [&]() -> Answer {
                    try {
                        std::optional<TokenHolder> holder;
                        if (!operation.open) {
                            holder = holderOfToken(store, db, bearer(req), !reader);
                            if (!holder)
                                return Answer::error(401, "Please sign in again.");
                        }
                        Request request {store, db, body,
                            holder ? std::optional<long long>(holder->account) : std::nullopt,
                            "http://127.0.0.1:" + std::to_string(port), holder ? holder->grant : std::nullopt,
                            req.get_header_value("Cookie"), seenCommits};
                        if (request.grant)
                            scopeToGrant(request, found->first, body);
                        return operation.run(request);
                    } catch (const Refusal& refusal) {
                        return Answer::error(refusal.status, refusal.text);
                    } catch (const std::exception& e) {
                        std::cerr << "qv-teststore: " << found->first << ": " << e.what() << std::endl;
                        return Answer::error(500, "The server failed.");
                    } catch (...) {
                        std::cerr << "qv-teststore: " << found->first << ": failed" << std::endl;
                        return Answer::error(500, "The server failed.");
                    }
                };
                answer = run();
                if (reader)
                    reader->db().exec("COMMIT");
            }
            // Written out and compressed after the lock is let go: that is most of an answer's work.
            reply(req, res, std::move(answer));
        });
    // How much the code sibling app keeps backed up: each live item of the "git" space is one
    // project, and its bytes are what the projects take.
    server.Post("/api/git/usage", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(store.lock);
        const std::optional<long long> account = accountForToken(store, bearer(req));
        if (!account)
            return reply(res, Answer::error(401, "Please sign in again."));
        const auto rows = store.db.query("SELECT COUNT(*), COALESCE(SUM(size), 0) FROM items WHERE account = ? "
                                         "AND space = 'git' AND trashed IS NULL",
            {*account});
        reply(res,
            Answer::ok({{"repos", Database::integer(rows[0][0])}, {"bytes", Database::integer(rows[0][1])}}));
    });
    addBlobRoutes(server, store);
    addMakerAccountRoutes(server, store);
    addLinkPageRoutes(server);
    if (testRoutes)
        addTestRoutes(server, store);
    if (testRoutes)
        addUpdateRoutes(server);
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 413)
            res.set_content(R"({"error":"The request is too large."})", jsonType);
        else if (res.body.empty())
            res.set_content(R"({"error":"Not found."})", jsonType);
    });

    if (port == 0)
        port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port < 0) {
        std::fprintf(stderr, "qv-teststore: cannot listen on 127.0.0.1\n");
        return 1;
    }
    server.widenQueue();
    running = &server;
    std::signal(SIGTERM, stopOnSignal);
    std::signal(SIGINT, stopOnSignal);
    std::printf("listening %d\n", port);
    std::fflush(stdout);
    // The HTTP library ends its accept loop, and closes the port, on any failed accept but one for
    // want of descriptors; clients then find the port refused. Said here, so that it is not
    // mistaken for an ordinary stop.
    const bool failed = !server.listen_after_bind() && !stopAsked;
    if (failed)
        std::fprintf(stderr, "qv-teststore: stopped accepting connections: %s\n", std::strerror(errno));
    if (!tempFolder.empty())
        std::filesystem::remove_all(tempFolder);
    return failed ? 1 : 0;
}
