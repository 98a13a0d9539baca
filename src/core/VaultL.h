#pragma once
// The Rariv's text helper: every visible text is an English/Arabic pair chosen here.
#include <QString>
#include <functional>
#include <optional>

namespace VaultL {

// Whether the interface is Arabic: decided once per process from the language setting.
bool isArabic();

// Tests switch the interface language with this; nothing else calls it. nullopt restores the
// decision made from the setting.
void setArabicForTesting(std::optional<bool> arabic);

// The shaping hook applied to Arabic output (digit shaping once the entry installs it).
using Shape = std::function<QString(const QString&)>;
void setShape(Shape shape);
QString shape(const QString& text);

// Picks one text of a pair.
QString t(const QString& en, const QString& ar);

} // namespace VaultL
