// The answers of the change check and of Travel Mode, whatever their shape: read or refused,
// never a crash.
#include "app/session/SessionServer.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto answer = nlohmann::ordered_json::parse(
        reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (answer.is_discarded())
        return 0;
    try {
        LiveSessionServer::readChanges(answer);
    } catch (const std::exception&) {
    }
    try {
        LiveSessionServer::readTravelMode(answer);
    } catch (const std::exception&) {
    }
    return 0;
}
