#pragma once
// Outside text (a server's sentence, an error's name and number, an address) set in a bidi isolate
// (U+2068 … U+2069), so that inside a line of the other direction it keeps its own order and
// punctuation; the Arabic digit shaping leaves isolates as they are.
#include <QString>

namespace VaultL {

QString isolated(const QString& text);

} // namespace VaultL
