#pragma once
// The maker's web account, as the test store plays it for tests and the demo run. It is separate
// from the vault account: its sessions are e-mail addresses behind random tokens, kept in memory.
//
//   GET  /account?app=&return=&state=      the sign-in page: a form asking for an e-mail
//   POST /account (form: email, return, state)
//                                           signs in and redirects to the return link with
//                                           token, email and state; only quenor-vault: links
//   POST /api/account?action=me|logout      with "Authorization: Bearer <token>":
//                                           me → {"email", "name"}; logout → {} and the token ends;
//                                           401 {"error"} for an unknown token
//   with --test-routes:
//   POST /test/account {"email"}            → {"token"}: a session without the browser
//   POST /test/account {"email", "token", "name"}
//                                           the same with a token (and name) chosen by the caller
//   POST /test/account {"outage": bool}     while on, /api/account answers 500 with an HTML page
namespace httplib {
class Server;
}

namespace teststore {
struct Store;
void addMakerAccountRoutes(httplib::Server& server, Store& store);
} // namespace teststore
