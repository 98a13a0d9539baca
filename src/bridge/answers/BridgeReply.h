#pragma once
// The two shapes every bridge command answers a program with: {"out": text} or {"error": text}.
#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace BridgeReply {

nlohmann::ordered_json out(const QString& text);
nlohmann::ordered_json error(const QString& text);

} // namespace BridgeReply
