// A stand-in for the leaked-password range service, present only with --test-routes:
//
//   GET  /range/<5 hex digits>  → "SUFFIX:COUNT" lines (CRLF) for the seeded hashes under that
//                                 prefix, plus two padding lines with count 0; 400 for a bad prefix.
//   POST /test/range {"hashes": {"<40 hex>": count, …}, "faults": {"<prefix>": {"status": N} |
//                    {"body": "…"} | {"delayMs": N}}} → {"ok": true}: replaces the seed and faults,
//                    and clears the log.
//   GET  /test/range/log        → {"requests": ["<request line and headers>", …], "mostAtOnce": N}:
//                                 everything the range route was sent, so tests can check that no
//                                 password or whole hash left the client.
#include "RangeRoutes.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace teststore {

namespace {

using Json = nlohmann::ordered_json;

struct Fault {
    int status = 200;
    std::string body;
    bool replaces = false;
    int delayMs = 0;
};

struct RangeState {
    std::mutex lock;
    std::map<std::string, long long> hashes; // upper-case 40-digit hash → count
    std::map<std::string, Fault> faults; // upper-case prefix
    std::vector<std::string> log;
    int inFlight = 0;
    int mostAtOnce = 0;
};

RangeState& state()
{
    static RangeState s;
    return s;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

bool isHex(const std::string& text, size_t length)
{
    return text.size() == length
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

void json(httplib::Response& res, int status, const Json& body)
{
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

} // namespace

void addRangeRoutes(httplib::Server& server)
{
    server.Get(R"(/range/([^/]*))", [](const httplib::Request& req, httplib::Response& res) {
        RangeState& s = state();
        const std::string prefix = upper(req.matches[1].str());
        Fault fault;
        {
            std::lock_guard guard(s.lock);
            std::string entry = req.method + " " + req.target;
            for (const auto& [name, value] : req.headers)
                entry += "\n" + name + ": " + value;
            s.log.push_back(std::move(entry));
            s.mostAtOnce = std::max(s.mostAtOnce, ++s.inFlight);
            if (const auto found = s.faults.find(prefix); found != s.faults.end())
                fault = found->second;
        }
        if (fault.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
        std::lock_guard guard(s.lock);
        --s.inFlight;
        if (!isHex(prefix, 5)) {
            res.status = 400;
            res.set_content("The hash was not in a valid format", "text/plain");
            return;
        }
        res.status = fault.status;
        if (fault.replaces) {
            res.set_content(fault.body, "text/plain");
            return;
        }
        std::string body;
        for (auto it = s.hashes.lower_bound(prefix); it != s.hashes.end() && it->first.rfind(prefix, 0) == 0; ++it)
            body += it->first.substr(5) + ":" + std::to_string(it->second) + "\r\n";
        // Padding, as the real service adds when asked: suffixes that match nothing, count 0.
        body += std::string(35, '0') + ":0\r\n" + std::string(35, 'F') + ":0";
        res.set_content(body, "text/plain");
    });

    server.Post("/test/range", [](const httplib::Request& req, httplib::Response& res) {
        const Json body = Json::parse(req.body, nullptr, false);
        if (!body.is_object())
            return json(res, 400, {{"error", "The request body must be a JSON object."}});
        std::map<std::string, long long> hashes;
        std::map<std::string, Fault> faults;
        if (const auto h = body.find("hashes"); h != body.end() && h->is_object()) {
            for (const auto& [hash, count] : h->items()) {
                if (!isHex(hash, 40) || !count.is_number_integer())
                    return json(res, 400, {{"error", "Hashes are 40 hex digits, each with a whole count."}});
                hashes[upper(hash)] = count.get<long long>();
            }
        }
        if (const auto f = body.find("faults"); f != body.end() && f->is_object()) {
            for (const auto& [prefix, spec] : f->items()) {
                if (!spec.is_object())
                    return json(res, 400, {{"error", "Each fault is an object."}});
                Fault fault;
                fault.status = spec.value("status", 200);
                fault.delayMs = spec.value("delayMs", 0);
                if (spec.contains("body") && spec["body"].is_string()) {
                    fault.body = spec["body"].get<std::string>();
                    fault.replaces = true;
                } else if (fault.status != 200) {
                    fault.body = "<html><body>Something went wrong</body></html>";
                    fault.replaces = true;
                }
                faults[upper(prefix)] = fault;
            }
        }
        RangeState& s = state();
        std::lock_guard guard(s.lock);
        s.hashes = std::move(hashes);
        s.faults = std::move(faults);
        s.log.clear();
        s.mostAtOnce = 0;
        json(res, 200, {{"ok", true}});
    });

    server.Get("/test/range/log", [](const httplib::Request&, httplib::Response& res) {
        RangeState& s = state();
        std::lock_guard guard(s.lock);
        json(res, 200, {{"requests", s.log}, {"mostAtOnce", s.mostAtOnce}});
    });
}

} // namespace teststore
