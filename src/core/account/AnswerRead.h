#pragma once
// Small readers the sharing answers have in common.
#include <QByteArray>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace AnswerRead {

// A time stamp that is there only when the value is a text; unreadable text is the current time.
std::optional<double> optionalDate(const nlohmann::ordered_json& object, const char* name);
// Opened bytes as UTF-8 text, or none when they are not UTF-8; the bytes are wiped either way.
std::optional<QString> utf8(QByteArray& plain);

} // namespace AnswerRead
