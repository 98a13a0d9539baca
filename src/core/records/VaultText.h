#pragma once
// Text helpers of the vault: comparison by canonical equivalence, and the folding every search
// applies to both the query and the texts it searches, so that a query matches whatever
// variant a text was written in (digits, case, accents, widths, Arabic spellings).
#include <QString>
#include <QStringList>
#include <optional>

namespace VaultText {

// Equal under Unicode canonical equivalence ("é" precomposed equals "e" + U+0301).
bool same(const QString& a, const QString& b);
bool same(const std::optional<QString>& a, const std::optional<QString>& b);

// The Unicode default, locale-independent full lower-case mapping (ICU's root locale): a final
// sigma becomes ς, "İ" becomes "i" with a combining dot. QString::toLower maps one code point at a
// time and would give σ, so an address folded with it derives other keys than any other client's.
QString lowerCase(const QString& text);

// Arabic-Indic (U+0660…) and extended Arabic-Indic (U+06F0…) digits become 0 to 9.
QString westernDigits(const QString& text);
// Only the digits 0 to 9 of the text, after westernDigits; a digit carrying a combining mark,
// and superscript or full-width digits, are not kept.
QString digits(const QString& text);
// The search form: Western digits, case folded, accents and width variants removed, Arabic
// letter variants unified and Arabic marks and tatweel dropped.
QString searchable(const QString& text);
// The words of the search form, split at white space.
QStringList searchWords(const QString& text);

} // namespace VaultText
