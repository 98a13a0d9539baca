// File contents at the storage addresses the store hands out ("put" and "download"):
//
//   PUT /blob/<blob>?expires=<unix seconds>&signature=<hex>   body: the locked file's bytes
//       → 200 {}; 403 wrong or expired signature; 404 nothing waiting for that upload;
//         413 more bytes than "put" announced; 400 fewer.
//   GET /blob/<blob>?expires=…&signature=…   → 200 with the bytes; 403; 404 when it is gone.
//
// The signature is HMAC-SHA256 of "<method>\n<blob>\n<expires>" under a secret made at start, so
// an address is good for ten minutes, for one method and for one blob. Blob names are random ids
// the store made; no text of a request ever becomes part of a path. Bytes are streamed to and
// from disk without holding the store's lock, and an upload lands under its final name only
// whole (written to a private name, synced, then renamed).
#include "Store.h"

#include "platform/files/Descriptors.h"

#include <httplib.h>

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <condition_variable>
#include <thread>
#include <memory>
#include <set>
#include <vector>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teststore {

namespace {

constexpr double addressLifetime = 10 * 60;
// Bytes move to and from disk in pieces this large: the server hands an upload over in small
// chunks, and one system call per chunk held the transport far below what loopback can carry.
constexpr size_t pieceSize = 1024 * 1024;

void reply(httplib::Response& res, int status, const std::string& error)
{
    res.status = status;
    res.set_content(error.empty() ? "{}" : Json {{"error", error}}.dump(), jsonType);
}

std::string signature(
    const Store& store, const std::string& method, const std::string& blob, const std::string& expires)
{
    return hmacHex(store.blobSecret, method + "\n" + blob + "\n" + expires);
}

// Empty when the address is good; otherwise why not.
std::string checkAddress(
    const Store& store, const httplib::Request& req, const std::string& method, const std::string& blob)
{
    const std::string expires = req.get_param_value("expires");
    const std::string given = req.get_param_value("signature");
    if (expires.empty() || given.empty() || !constantTimeEquals(given, signature(store, method, blob, expires)))
        return "This storage address isn't valid.";
    // The signature covers the text, so it is one the store wrote: a plain number.
    if (std::stod(expires) < store.now())
        return "This storage address has expired. Ask for a new one.";
    return {};
}

// Reads and drops what a refused request still sends, so that the answer reaches a sender that
// reads it only once its body is out. Beyond 64 MiB the connection is simply dropped.
void drain(const httplib::ContentReader& read)
{
    size_t seen = 0;
    read([&](const char*, size_t n) { return (seen += n) <= 64u * 1024 * 1024; });
}

// The pieces of one upload on their way to disk. The connection's thread fills one buffer after
// another and passes each on; every stage (hashing, writing) takes the pieces in order on a thread
// of its own, and a buffer is filled again once every stage is done with it. So receiving, hashing
// and writing overlap, and a stage that falls behind for a moment holds up the sender only when
// every buffer waits for it.
class PiecePipeline {
public:
    using Stage = std::function<bool(const char*, size_t)>;

    PiecePipeline(std::vector<Stage> stages, size_t buffers)
        : m_stages(std::move(stages))
        , m_buffers(buffers)
        , m_users(buffers, 0)
        , m_done(m_stages.size(), 0)
    {
        for (auto& buffer : m_buffers)
            buffer.reserve(pieceSize);
        for (size_t stage = 0; stage < m_stages.size(); ++stage)
            m_threads.emplace_back([this, stage] { run(stage); });
    }
    ~PiecePipeline() { finish(); }
    PiecePipeline(const PiecePipeline&) = delete;
    PiecePipeline& operator=(const PiecePipeline&) = delete;

    // The buffer to fill next, empty, once every stage is done with what it held before.
    std::vector<char>& filling()
    {
        std::unique_lock guard(m_mutex);
        const size_t index = m_passed % m_buffers.size();
        m_changed.wait(guard, [&] { return m_users[index] == 0; });
        m_buffers[index].clear();
        return m_buffers[index];
    }

    // Passes the buffer filling() gave to every stage.
    void pass()
    {
        std::lock_guard guard(m_mutex);
        m_users[m_passed % m_buffers.size()] = int(m_stages.size());
        ++m_passed;
        m_changed.notify_all();
    }

    bool failed() const { return m_failed; }

    // Waits for every stage to finish every piece and stops the threads; false when a stage failed.
    bool finish()
    {
        {
            std::unique_lock guard(m_mutex);
            m_changed.wait(guard, [&] {
                return std::all_of(m_done.begin(), m_done.end(), [&](size_t done) { return done == m_passed; });
            });
            m_stop = true;
            m_changed.notify_all();
        }
        for (auto& thread : m_threads)
            if (thread.joinable())
                thread.join();
        return !m_failed;
    }

private:
    void run(size_t stage)
    {
        std::unique_lock guard(m_mutex);
        for (;;) {
            m_changed.wait(guard, [&] { return m_done[stage] < m_passed || m_stop; });
            if (m_done[stage] == m_passed)
                return;
            const size_t index = m_done[stage] % m_buffers.size();
            guard.unlock();
            // After a failure the pieces are only counted off, so that the others never wait.
            if (!m_failed && !m_stages[stage](m_buffers[index].data(), m_buffers[index].size()))
                m_failed = true;
            guard.lock();
            ++m_done[stage];
            --m_users[index];
            m_changed.notify_all();
        }
    }

    std::vector<Stage> m_stages;
    std::vector<std::vector<char>> m_buffers;
    std::vector<int> m_users;
    std::vector<size_t> m_done;
    size_t m_passed = 0;
    bool m_stop = false;
    std::atomic<bool> m_failed = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
};

void upload(Store& store, const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read)
{
    const std::string blob = req.matches[1].str();
    if (auto why = checkAddress(store, req, "PUT", blob); !why.empty()) {
        drain(read);
        return reply(res, 403, why);
    }
    long long expected = 0;
    {
        std::lock_guard guard(store.lock);
        const auto rows = store.db.query("SELECT size FROM uploads WHERE blob = ?", {blob});
        if (rows.empty()) {
            drain(read);
            return reply(res, 404, "Nothing is waiting for this upload.");
        }
        expected = Database::integer(rows[0][0]);
    }
    if (req.has_header("Content-Length")
        && std::strtoll(req.get_header_value("Content-Length").c_str(), nullptr, 10) > expected) {
        drain(read);
        return reply(res, 413, "The file is larger than announced.");
    }

    const std::filesystem::path part = store.blobs / (blob + "." + randomHex(8) + ".part");
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return reply(res, 500, "The store can't keep the file.");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr);
    long long received = 0;
    bool tooBig = false;
    // Four pieces in flight at most: enough to ride out a moment in which a stage gets no processor.
    PiecePipeline pipeline(
        {[&sha](const char* data, size_t n) { return EVP_DigestUpdate(sha.get(), data, n) == 1; },
            [fd](const char* data, size_t n) { return Descriptors::writeAll(fd, data, n); }},
        4);
    std::vector<char>* piece = &pipeline.filling();
    auto flush = [&] {
        if (!piece->empty()) {
            pipeline.pass();
            piece = &pipeline.filling();
        }
        return !pipeline.failed();
    };
    const bool whole = read([&](const char* data, size_t n) {
        received += (long long)n;
        if (received > expected) {
            // Keep reading (and dropping) a little, so that the refusal reaches the sender.
            tooBig = true;
            return received <= expected + 64LL * 1024 * 1024;
        }
        while (n > 0) {
            const size_t take = std::min(n, pieceSize - piece->size());
            piece->insert(piece->end(), data, data + take);
            data += take;
            n -= take;
            if (piece->size() == pieceSize && !flush())
                return false;
        }
        return true;
    });
    flush();
    const bool synced = pipeline.finish() && ::fsync(fd) == 0;
    ::close(fd);
    auto giveUp = [&](int status, const std::string& why) {
        std::filesystem::remove(part);
        reply(res, status, why);
    };
    if (tooBig)
        return giveUp(413, "The file is larger than announced.");
    if (!synced)
        return giveUp(500, "The store can't keep the file.");
    if (!whole || received != expected)
        return giveUp(400, "The file arrived incomplete. Send it again.");

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(sha.get(), digest, &length);
    std::string hex = QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex().toStdString();

    std::lock_guard guard(store.lock);
    // The upload may have been committed by an earlier attempt or dropped meanwhile.
    if (store.db.query("SELECT 1 FROM uploads WHERE blob = ?", {blob}).empty())
        return giveUp(404, "Nothing is waiting for this upload.");
    std::error_code error;
    std::filesystem::rename(part, blobPath(store, blob), error);
    if (error)
        return giveUp(500, "The store can't keep the file.");
    store.db.query("UPDATE uploads SET received_sha256 = ? WHERE blob = ?", {hex, blob});
    reply(res, 200, {});
}

void fetch(Store& store, const httplib::Request& req, httplib::Response& res)
{
    const std::string blob = req.matches[1].str();
    if (auto why = checkAddress(store, req, "GET", blob); !why.empty())
        return reply(res, 403, why);
    int fd = -1;
    {
        // Opened under the lock, so a purge that removes the file afterwards can't cut it short.
        std::lock_guard guard(store.lock);
        if (store.db.query("SELECT 1 FROM items WHERE blob = ?", {blob}).empty())
            return reply(res, 404, "This file is gone.");
        fd = ::open(blobPath(store, blob).c_str(), O_RDONLY | O_CLOEXEC);
    }
    struct stat info { };
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0)
            ::close(fd);
        return reply(res, 404, "This file is gone.");
    }
    res.status = 200;
    res.set_content_provider(
        size_t(info.st_size), "application/octet-stream",
        [fd, buffer = std::make_shared<std::vector<char>>(pieceSize)](
            size_t offset, size_t length, httplib::DataSink& sink) {
            const ssize_t n = ::pread(fd, buffer->data(), std::min(length, pieceSize), off_t(offset));
            if (n <= 0)
                return false;
            return sink.write(buffer->data(), size_t(n));
        },
        [fd](bool) { ::close(fd); });
}

} // namespace

std::string blobAddress(
    const Store& store, const std::string& baseUrl, const std::string& method, const std::string& blob)
{
    const std::string expires = std::to_string((long long)(store.now() + addressLifetime));
    return baseUrl + "/blob/" + blob + "?expires=" + expires + "&signature=" + signature(store, method, blob, expires);
}

std::filesystem::path blobPath(const Store& store, const std::string& blob)
{
    return store.blobs / blob;
}

void removeBlob(const Store& store, const std::string& blob)
{
    std::error_code ignored; // a file that never arrived has nothing to remove
    std::filesystem::remove(blobPath(store, blob), ignored);
}

void sweepBlobs(Store& store, bool atStart, double pieceLifetime)
{
    std::set<std::string> kept;
    if (atStart) {
        for (const auto& row : store.db.query("SELECT blob FROM items WHERE blob IS NOT NULL UNION SELECT blob FROM uploads"))
            kept.insert(Database::text(row[0]));
    }
    const auto oldest = std::filesystem::file_time_type::clock::now()
        - std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
            std::chrono::duration<double>(pieceLifetime));
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator(store.blobs, error)) {
        const std::string name = file.path().filename().string();
        const bool piece = name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
        std::error_code ignored;
        // A piece still arriving is written to all the time; one untouched for an upload's whole
        // lifetime belongs to an upload that was cut off.
        const bool drop = piece ? atStart || file.last_write_time(ignored) < oldest : atStart && !kept.count(name);
        if (drop)
            std::filesystem::remove(file.path(), ignored);
    }
}

void addBlobRoutes(httplib::Server& server, Store& store)
{
    server.Put(R"(/blob/([0-9a-f]{32}))",
        [&store](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
            if (store.testRoutes) {
                std::lock_guard guard(store.lock);
                store.lastUploadHeaders.assign(req.headers.begin(), req.headers.end());
            }
            upload(store, req, res, read);
        });
    server.Get(R"(/blob/([0-9a-f]{32}))",
        [&store](const httplib::Request& req, httplib::Response& res) { fetch(store, req, res); });
}

} // namespace teststore
