#pragma once
// Update feeds and archives for the updater's tests, present only with --test-routes:
//
//   PUT /test/updates/<name>   (body: the bytes) → {"ok": true}: keeps the file in memory
//   GET /updates/<name>                          → the bytes kept under that name; 404 otherwise
namespace httplib {
class Server;
}

namespace teststore {
void addUpdateRoutes(httplib::Server& server);
} // namespace teststore
