// The page a one-time link opens in a browser: GET /v/<id> and the files it loads. The page never
// receives the key (a browser keeps the fragment to itself); its script derives the keys, asks the
// store's "open" operation for the sealed record and opens it in the browser.
#include "LinkPage.h"
#include "Store.h"

#include <httplib.h>

namespace teststore {

namespace {

void serve(httplib::Response& res, const char* text, const char* type)
{
    // Nothing from elsewhere, no inline script, no framing; the page is never cached or referred.
    res.set_header("Content-Security-Policy",
        "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'self'; frame-ancestors 'none'; "
        "base-uri 'none'; form-action 'none'");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(text, type);
}

} // namespace

void addLinkPageRoutes(httplib::Server& server)
{
    server.Get(R"(/v/([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}))",
        [](const httplib::Request&, httplib::Response& res) { serve(res, page::html, "text/html; charset=utf-8"); });
    server.Get("/v/link.mjs", [](const httplib::Request&, httplib::Response& res) {
        serve(res, page::script, "text/javascript; charset=utf-8");
    });
    server.Get("/v/link-open.mjs", [](const httplib::Request&, httplib::Response& res) {
        serve(res, page::opener, "text/javascript; charset=utf-8");
    });
    server.Get("/v/link.css",
        [](const httplib::Request&, httplib::Response& res) { serve(res, page::style, "text/css; charset=utf-8"); });
}

} // namespace teststore
