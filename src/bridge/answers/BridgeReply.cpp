#include "bridge/answers/BridgeReply.h"

#include <nlohmann/json.hpp>

namespace BridgeReply {

nlohmann::ordered_json out(const QString& text)
{
    return {{"out", text.toStdString()}};
}

nlohmann::ordered_json error(const QString& text)
{
    return {{"error", text.toStdString()}};
}

} // namespace BridgeReply
