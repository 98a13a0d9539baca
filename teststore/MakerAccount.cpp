/*
 * Signs people in by e-mail alone and answers for the sessions this creates. The GET form carries
 * the return link and state in hidden fields to the POST, which starts a session and redirects to
 * that link with the token. The API route later finds the session by the hash of the token it is
 * sent. The routes share one static set of accounts, whose mutex guards both the sessions and the
 * outage flag.
 */
#include "MakerAccount.h"

#include "Store.h"

#include <httplib.h>

#include <map>
#include <mutex>

namespace teststore {

namespace {

// One signed-in session of the maker's account.
struct Session {
    std::string email;
    std::string name;
};

// Sessions of the maker's account: SHA-256 of the token → who holds it. In memory: a restart signs
// everyone out, as tests expect of a fresh store.
struct MakerAccounts {
    std::mutex lock;
    std::map<std::string, Session> sessions;
    bool outage = false;
};

// Gives the token after "Bearer ", or an empty string when the header is missing, has another
// scheme or ends right after the prefix. The comparison is case-sensitive.
std::string bearerOf(const httplib::Request& req)
{
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return {};
    return header.substr(prefix.size());
}

// The name "me" gives when none was registered: the e-mail's part before the at sign.
std::string nameOf(const std::string& email)
{
    return email.substr(0, email.find('@'));
}

// Stores the session under the token's hash and returns the token itself, the only time it is
// available in clear. An empty token is replaced by a random one, so no session ever belongs to
// the empty token. A token already in use gets its session replaced. Takes the lock itself, so a
// caller must not hold it.
std::string startSession(MakerAccounts& accounts, const std::string& email, std::string token = {},
    std::string name = {})
{
    if (token.empty())
        token = randomHex(32);
    if (name.empty())
        name = nameOf(email);
    std::lock_guard guard(accounts.lock);
    accounts.sessions[sha256Hex(token)] = Session {email, name};
    return token;
}

// Makes text fit for a double-quoted attribute. Each input character is looked at once, so the
// ampersands it adds aren't escaped again: a&"b becomes a&amp;&quot;b.
std::string htmlEscaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Only the application's own scheme may receive a token: anything else would hand sessions to
// whatever address a crafted sign-in page named.
bool acceptableReturn(const std::string& link)
{
    // Searching from position 0 backwards tries only the start, so a link that merely contains the
    // scheme further in is refused.
    return link.rfind("quenor-vault://", 0) == 0;
}

bool looksLikeEmail(const std::string& email)
{
    return email.size() <= 320 && email.find('@') != std::string::npos
        && email.find_first_of(" \r\n") == std::string::npos;
}

} // namespace

void addMakerAccountRoutes(httplib::Server& server, Store& store)
{
    // Static, so the handlers reach it without a capture and it outlives the call that registers
    // them.
    static MakerAccounts accounts;

    server.Get("/account", [](const httplib::Request& req, httplib::Response& res) {
        const std::string back = req.get_param_value("return");
        const std::string state = req.get_param_value("state");
        if (!acceptableReturn(back)) {
            res.status = 400;
            res.set_content("<p>Unknown return link.</p>", "text/html; charset=utf-8");
            return;
        }
        const std::string page = "<!doctype html><meta charset=utf-8><title>Sign in with Quenor</title>"
                                 "<form method=post action=/account>"
                                 "<label>E-mail <input name=email type=email required></label>"
                                 "<input type=hidden name=return value=\""
            + htmlEscaped(back) + "\"><input type=hidden name=state value=\"" + htmlEscaped(state)
            + "\"><button>Sign in</button></form>";
        res.set_content(page, "text/html; charset=utf-8");
    });

    server.Post("/account", [](const httplib::Request& req, httplib::Response& res) {
        const std::string email = req.get_param_value("email");
        const std::string back = req.get_param_value("return");
        const std::string state = req.get_param_value("state");
        // The return link is checked again because the hidden field comes from the browser and
        // need not be what the GET accepted.
        if (!acceptableReturn(back) || !looksLikeEmail(email)) {
            res.status = 400;
            res.set_content("<p>That sign-in can't be finished.</p>", "text/html; charset=utf-8");
            return;
        }
        const std::string token = startSession(accounts, email);
        // A link that already has a query is continued with "&": one ending in "?x=1" becomes
        // "?x=1&token=…". The values are encoded so that a "&" or "=" in them can't split the
        // query.
        const std::string link = back + (back.find('?') == std::string::npos ? "?" : "&") + "token="
            + httplib::detail::encode_query_param(token) + "&email=" + httplib::detail::encode_query_param(email)
            + "&state=" + httplib::detail::encode_query_param(state);
        // 303 makes the browser follow with a GET instead of posting the form again.
        res.set_redirect(link, 303);
    });

    server.Post("/api/account", [](const httplib::Request& req, httplib::Response& res) {
        {
            // The inner block releases the lock before it is taken again below; std::mutex can't
            // be locked twice by one thread. The outage comes before the token check, so even an
            // unknown token gets the 500.
            std::lock_guard guard(accounts.lock);
            if (accounts.outage) {
                res.status = 500;
                res.set_content("<html><body>Internal Server Error</body></html>", "text/html");
                return;
            }
        }
        const std::string action = req.get_param_value("action");
        const std::string hash = sha256Hex(bearerOf(req));
        // Held until the answer is written, because the replies read through the iterator and
        // another request could erase the session meanwhile.
        std::lock_guard guard(accounts.lock);
        const auto session = accounts.sessions.find(hash);
        if (bearerOf(req).empty() || session == accounts.sessions.end())
            return reply(res, 401, {{"error", "Your Quenor sign-in has ended. Sign in again."}});
        if (action == "me")
            return reply(res, 200, {{"email", session->second.email}, {"name", session->second.name}});
        if (action == "logout") {
            accounts.sessions.erase(session);
            return reply(res, 200, Json::object());
        }
        reply(res, 400, {{"error", "No such action."}});
    });

    if (!store.testRoutes)
        return;
    server.Post("/test/account", [](const httplib::Request& req, httplib::Response& res) {
        // A body nested too deep becomes null and a malformed one a discarded value instead of an
        // exception; neither is an object, so both end in the 400 below.
        const Json body = nestedTooDeep(req.body) ? Json() : Json::parse(req.body, nullptr, false);
        if (!body.is_object())
            return reply(res, 400, {{"error", "The request body must be a JSON object."}});
        // A body with "outage" only flips the switch: an "email" beside it is ignored and no
        // session starts.
        if (body.contains("outage")) {
            if (!body["outage"].is_boolean())
                return reply(res, 400, {{"error", "\"outage\" must be true or false."}});
            std::lock_guard guard(accounts.lock);
            accounts.outage = body["outage"].get<bool>();
            return reply(res, 200, {{"outage", accounts.outage}});
        }
        if (!body.contains("email") || !body["email"].is_string() || !looksLikeEmail(body["email"].get<std::string>()))
            return reply(res, 400, {{"error", "The request needs \"email\"."}});
        // The demonstration signs in with a token it knows beforehand, so it may name the token
        // (and the account's name) itself; otherwise the store makes one.
        std::string token;
        if (body.contains("token")) {
            if (!body["token"].is_string() || body["token"].get<std::string>().empty()
                || body["token"].get<std::string>().size() > 4095)
                return reply(res, 400, {{"error", "\"token\" must be a text of 1 to 4,095 characters."}});
            token = body["token"].get<std::string>();
        }
        std::string name;
        if (body.contains("name")) {
            if (!body["name"].is_string() || body["name"].get<std::string>().size() > 200)
                return reply(res, 400, {{"error", "\"name\" must be a text of at most 200 characters."}});
            name = body["name"].get<std::string>();
        }
        reply(res, 200, {{"token", startSession(accounts, body["email"].get<std::string>(), token, name)}});
    });
}

} // namespace teststore
