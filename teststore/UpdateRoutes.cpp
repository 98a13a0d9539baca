/*
 * Both handlers work on one process-wide map under its mutex: PUT stores a request body by name,
 * GET serves it back.
 */
#include "UpdateRoutes.h"

#include <httplib.h>
#include <map>
#include <mutex>
#include <string>

namespace teststore {

namespace {

struct Files {
    std::mutex lock;
    std::map<std::string, std::string> bytes;
};

Files& files()
{
    static Files f;
    return f;
}

} // namespace

void addUpdateRoutes(httplib::Server& server)
{
    server.Put(R"(/test/updates/([A-Za-z0-9._-]+))", [](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(files().lock);
        // A repeated PUT of a name replaces the earlier bytes.
        files().bytes[req.matches[1].str()] = req.body;
        res.set_content(R"({"ok":true})", "application/json");
    });
    server.Get(R"(/updates/([A-Za-z0-9._-]+))", [](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(files().lock);
        const auto found = files().bytes.find(req.matches[1].str());
        if (found == files().bytes.end()) {
            // The body stays empty, so the error handler set in main fills in its "Not found."
            // JSON.
            res.status = 404;
            return;
        }
        // The size check keeps the subtraction from wrapping: "a.json" (6 characters) is JSON, a
        // bare ".json" (5) goes out as binary.
        const bool json = found->first.size() > 5 && found->first.substr(found->first.size() - 5) == ".json";
        res.set_content(found->second, json ? "application/json" : "application/octet-stream");
    });
}

} // namespace teststore
