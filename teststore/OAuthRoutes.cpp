// A fake OAuth provider for the drive sign-ins, one per provider name, present only with
// --test-routes. The test plays the browser and scripts the answers:
//
//   GET  /test/oauth/<p>/authorize?…   → 302 to redirect_uri with a fresh code and the state (or
//                                        error=access_denied when scripted "deny"); the
//                                        code_challenge is kept for the exchange.
//   POST /test/oauth/<p>/token         → the next scripted answer, else: an authorization code is
//                                        exchanged only with the verifier of its challenge (S256);
//                                        a refresh token gives a new access token.
//   GET|POST /test/oauth/<p>/identify  → the scripted identity, else one that fits the provider.
//   POST /test/oauth/<p>/script {"token": [{"status", "body" | "raw"}…], "identify": {…},
//                                 "authorize": "deny" | "allow"} → queues token answers (in order),
//                                        sets the identity answer and the authorize outcome.
//   GET  /test/oauth/<p>/seen          → {"authorize": [queries], "token": [form fields],
//                                        "identify": [{"method","authorization","body"}]}
#include "OAuthRoutes.h"
#include "Store.h"

#include "platform/Codec.h"
#include "platform/crypto/Hash.h"

#include <deque>
#include <httplib.h>

namespace teststore {

namespace {

// One canned answer. It is sent as JSON whatever the body holds.
struct Scripted {
    int status = 200;
    std::string body;
};

struct Provider {
    std::deque<Scripted> token;
    std::optional<Scripted> identify;
    bool deny = false;
    std::map<std::string, std::string> challenges; // code → challenge
    std::map<std::string, std::string> refreshes; // refresh tokens handed out
    // One count numbers codes and tokens alike: a first sign-in gets code-1, then access-2 with
    // refresh-2, and refreshing that gives access-3.
    int issued = 0;
    Json seenAuthorize = Json::array();
    Json seenToken = Json::array();
    Json seenIdentify = Json::array();
};

// Each handler holds the lock for as long as it uses a Provider, and the helpers that take a
// Provider& rely on that. A provider comes into being the first time its name is used.
struct Fake {
    std::mutex lock;
    std::map<std::string, Provider> providers;
};

Fake& fake()
{
    static Fake made;
    return made;
}

// "raw" wins over "body" and is sent as it stands, so a test can script an answer that isn't JSON.
// "body" is serialised; with neither the body stays empty, and without an integer "status" it
// stays 200.
Scripted scripted(const Json& answer)
{
    Scripted out;
    if (answer.contains("status") && answer["status"].is_number_integer())
        out.status = answer["status"].get<int>();
    if (answer.contains("raw") && answer["raw"].is_string())
        out.body = answer["raw"].get<std::string>();
    else if (answer.contains("body"))
        out.body = answer["body"].dump();
    return out;
}

// Encodes the digest's raw bytes, not its hex form, since S256 challenges are compared as
// base64url text.
std::string s256(const std::string& verifier)
{
    const QByteArray digest = Crypto::sha256(QByteArray::fromStdString(verifier));
    return Codec::base64url(digest).toStdString();
}

// Any name other than the two tested here gets the last shape.
Json defaultIdentity(const std::string& provider)
{
    if (provider == "google")
        return {{"user", {{"emailAddress", "ada@example.org"}, {"permissionId", "perm-ada"}}}};
    if (provider == "microsoft")
        return {{"mail", "ada@example.org"}, {"userPrincipalName", "ada@example.org"}, {"id", "ms-ada"}};
    return {{"email", "ada@example.org"}, {"account_id", "dbid:ada"}};
}

// Records the request first, so refused and scripted ones show up in "seen" too. The caller must
// hold the lock.
void tokenAnswer(Provider& p, const httplib::Request& req, httplib::Response& res)
{
    Json fields = Json::object();
    for (const auto& [name, value] : req.params)
        fields[name] = value;
    p.seenToken.push_back(fields);
    // A scripted answer is used up once and skips the checks below. It leaves the authorization
    // code alone, so after a scripted failure the same code can still be exchanged.
    if (!p.token.empty()) {
        const Scripted next = p.token.front();
        p.token.pop_front();
        res.status = next.status;
        res.set_content(next.body, jsonType);
        return;
    }
    const std::string grant = req.get_param_value("grant_type");
    if (grant == "authorization_code") {
        const auto found = p.challenges.find(req.get_param_value("code"));
        // A wrong verifier leaves the code in place, and a later try with the right one succeeds.
        if (found == p.challenges.end() || s256(req.get_param_value("code_verifier")) != found->second)
            return reply(res, 400, {{"error", "invalid_grant"}, {"error_description", "the code or verifier is wrong"}});
        // A code works once: a second exchange no longer finds it and gets invalid_grant.
        p.challenges.erase(found);
        const std::string refresh = "refresh-" + std::to_string(++p.issued);
        p.refreshes[refresh] = refresh;
        return reply(res, 200,
            {{"access_token", "access-" + std::to_string(p.issued)}, {"refresh_token", refresh}, {"expires_in", 3600},
                {"token_type", "bearer"}});
    }
    if (grant == "refresh_token") {
        // The refresh token isn't replaced or used up, so it can be sent again and the answer
        // carries no new one.
        if (!p.refreshes.count(req.get_param_value("refresh_token")))
            return reply(res, 400, {{"error", "invalid_grant"}});
        return reply(res, 200, {{"access_token", "access-" + std::to_string(++p.issued)}, {"expires_in", 3600}});
    }
    reply(res, 400, {{"error", "unsupported_grant_type"}});
}

void identifyAnswer(Provider& p, const std::string& provider, const httplib::Request& req, httplib::Response& res)
{
    p.seenIdentify.push_back(
        {{"method", req.method}, {"authorization", req.get_header_value("Authorization")}, {"body", req.body}});
    // Unlike the queued token answers, a scripted identity stays in force for later requests until
    // another replaces it.
    if (p.identify) {
        res.status = p.identify->status;
        res.set_content(p.identify->body, jsonType);
        return;
    }
    reply(res, 200, defaultIdentity(provider));
}

} // namespace

void addOAuthRoutes(httplib::Server& server)
{
    // The group captures the provider's name as matches[1]; only lowercase letters match.
    const std::string base = R"(/test/oauth/([a-z]+)/)";
    server.Get(base + "authorize", [](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(fake().lock);
        Provider& p = fake().providers[req.matches[1]];
        Json query = Json::object();
        for (const auto& [name, value] : req.params)
            query[name] = value;
        p.seenAuthorize.push_back(query);
        const std::string redirect = req.get_param_value("redirect_uri");
        // The parameter arrives decoded, so it is encoded again; otherwise a "&" in the state
        // would cut it short in the redirect.
        const std::string state = httplib::detail::encode_query_param(req.get_param_value("state"));
        if (redirect.empty())
            return reply(res, 400, {{"error", "invalid_request"}});
        std::string location;
        if (p.deny) {
            location = redirect + "?error=access_denied&state=" + state;
        } else {
            const std::string code = "code-" + std::to_string(++p.issued);
            // Without a code_challenge an empty one is kept, which no verifier's hash equals, so
            // that code can't be exchanged.
            p.challenges[code] = req.get_param_value("code_challenge");
            location = redirect + "?code=" + code + "&state=" + state;
        }
        res.status = 302;
        res.set_header("Location", location);
    });
    server.Post(base + "token", [](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(fake().lock);
        tokenAnswer(fake().providers[req.matches[1]], req, res);
    });
    const auto identify = [](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(fake().lock);
        identifyAnswer(fake().providers[req.matches[1]], req.matches[1], req, res);
    };
    server.Get(base + "identify", identify);
    server.Post(base + "identify", identify);
    // Token answers are added behind those still queued, while identity and authorize outcome
    // replace the earlier ones. Parts that are absent or of the wrong type change nothing and
    // still get "ok". Any "authorize" text but "deny" allows.
    server.Post(base + "script", [](const httplib::Request& req, httplib::Response& res) {
        const Json body = nestedTooDeep(req.body) ? Json() : Json::parse(req.body, nullptr, false);
        if (!body.is_object())
            return reply(res, 400, {{"error", "The script is a JSON object."}});
        std::lock_guard guard(fake().lock);
        Provider& p = fake().providers[req.matches[1]];
        if (body.contains("token") && body["token"].is_array()) {
            for (const Json& answer : body["token"])
                p.token.push_back(scripted(answer));
        }
        if (body.contains("identify") && body["identify"].is_object())
            p.identify = scripted(body["identify"]);
        if (body.contains("authorize") && body["authorize"].is_string())
            p.deny = body["authorize"] == "deny";
        reply(res, 200, {{"ok", true}});
    });
    // Reading doesn't clear the records, so they add up over the process's life. A provider not
    // used before answers with three empty lists.
    server.Get(base + "seen", [](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(fake().lock);
        const Provider& p = fake().providers[req.matches[1]];
        reply(res, 200, {{"authorize", p.seenAuthorize}, {"token", p.seenToken}, {"identify", p.seenIdentify}});
    });
}

} // namespace teststore
