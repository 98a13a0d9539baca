#include "Store.h"

#include <httplib.h>

namespace teststore {

void addTestRoutes(httplib::Server& server, Database&, std::mutex&)
{
    server.Get("/test/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"ok":true})", "application/json");
    });
}

} // namespace teststore
