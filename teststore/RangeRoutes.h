#pragma once
namespace httplib {
class Server;
}

namespace teststore {
// The leaked-password range service, with --test-routes only (see RangeRoutes.cpp).
void addRangeRoutes(httplib::Server& server);
} // namespace teststore
