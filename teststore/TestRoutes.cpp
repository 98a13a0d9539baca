// Routes for tests, present only with --test-routes:
//
//   GET  /test/ping                 → {"ok": true}
//   GET  /test/mail?email=<address> → {"code": "NNNNNN"}: the last code "mailed" to the address;
//                                     404 when none was.
//   GET  /test/upload-headers       → {"headers": [[name, value]…]}: the header lines of the last
//                                     upload to a storage address, as received.
//   POST /test/clock {"advance": seconds} → {"now": ISO time}: moves the store's clock forward (or
//                                     back), for codes and storage addresses that expire.
//   /test/oauth/<provider>/…          → a fake OAuth provider for the drive sign-ins (OAuthRoutes.cpp).
#include "OAuthRoutes.h"
#include "RangeRoutes.h"
#include "Store.h"

#include <httplib.h>

namespace teststore {

void reply(httplib::Response& res, int status, const Json& body)
{
    res.status = status;
    res.set_content(body.dump(), jsonType);
}

void addTestRoutes(httplib::Server& server, Store& store)
{
    addRangeRoutes(server);
    server.Get("/test/ping", [](const httplib::Request&, httplib::Response& res) { reply(res, 200, {{"ok", true}}); });
    server.Get("/test/mail", [&store](const httplib::Request& req, httplib::Response& res) {
        const std::string email = normalisedEmail(req.get_param_value("email"));
        std::lock_guard guard(store.lock);
        const std::optional<std::string> code = store.outbox.find(email);
        if (!code)
            return reply(res, 404, {{"error", "No mail for that address."}});
        reply(res, 200, {{"code", *code}});
    });
    server.Get("/test/upload-headers", [&store](const httplib::Request&, httplib::Response& res) {
        Json lines = Json::array();
        std::lock_guard guard(store.lock);
        for (const auto& [name, value] : store.lastUploadHeaders)
            lines.push_back({name, value});
        reply(res, 200, {{"headers", std::move(lines)}});
    });
    server.Post("/test/clock", [&store](const httplib::Request& req, httplib::Response& res) {
        const Json body = nestedTooDeep(req.body) ? Json() : Json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("advance") || !body["advance"].is_number())
            return reply(res, 400, {{"error", "The request needs \"advance\" as a number of seconds."}});
        store.clockShift = store.clockShift.load() + body["advance"].get<double>();
        reply(res, 200, {{"now", isoTime(store.now())}});
    });
    addOAuthRoutes(server);
}

} // namespace teststore
