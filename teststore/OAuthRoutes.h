#pragma once
namespace httplib {
class Server;
}

namespace teststore {
// A fake OAuth provider for the drive sign-ins, with --test-routes only (see OAuthRoutes.cpp).
void addOAuthRoutes(httplib::Server& server);
} // namespace teststore
