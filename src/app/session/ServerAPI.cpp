/*
 * Builds a new client on each call from the configured server and application tag.
 */
#include "app/session/ServerAPI.h"

#include "app/launch/AppConfig.h"
#include "core/account/VaultAPI.h"

namespace ServerAPI {

std::shared_ptr<VaultAPI> make()
{
    return std::make_shared<VaultAPI>(AppConfig::server(), AppConfig::serverAppTag());
}

} // namespace ServerAPI
