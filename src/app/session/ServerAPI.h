#pragma once
// The one place that makes a client of the vault server for this run: the server the command line
// named at launch (else the built-in one), speaking as this application. Every screen that talks
// to the server before a session exists takes its client from here.
#include <memory>

class VaultAPI;

namespace ServerAPI {

std::shared_ptr<VaultAPI> make();

} // namespace ServerAPI
