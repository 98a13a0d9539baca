#pragma once
// API keys (records of kind secret): which service a key belongs to, and a project's keys as a
// .env text.
#include "core/VaultEntry.h"

#include <QList>
#include <QString>
#include <optional>

namespace VaultKeys {

// The service of an API key: its "Service" field when not empty, else the service its value's
// shape gives away ("sk-ant-…" is Anthropic), else the service its name mentions
// ("OPENAI_API_KEY"); none for other kinds or when nothing tells.
std::optional<QString> provider(const VaultRecord& record);

// One line per API key not in the Trash, sorted: its "Name" field (the title without one), "=",
// and its "Value" in single quotes, or, when it holds a single quote, in double quotes with
// backslash, double quote, dollar and backtick escaped and line breaks written \n. Ends in a line
// break; empty without keys.
QString dotenv(const QList<VaultEntry>& entries);

} // namespace VaultKeys
