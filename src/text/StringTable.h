#pragma once
// Translated string tables shipped as resources: ":/strings/<language>/<table>.json", each a JSON
// object from the English text to its translation. English needs no table: the key is the text.
// The "family" table holds the words the maker's apps share; "Localizable" the design kit's own.
#include <QString>
#include <QStringList>

namespace StringTable {

// The languages the application ships texts for: "en" first, then every folder under :/strings.
QStringList localizations();

// The entry for `key` in the table of `language`, or the key itself when there is none.
QString lookup(const QString& table, const QString& key, const QString& language);

} // namespace StringTable
