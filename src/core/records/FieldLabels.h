#pragma once
// The labels code finds a record's common fields by (VaultRecord::Field::label). Records keep them
// in English, and the maker's other apps look for the same words.
#include <QString>

namespace FieldLabels {

inline const QString website = QStringLiteral("Website");
inline const QString username = QStringLiteral("Username");
inline const QString password = QStringLiteral("Password");

} // namespace FieldLabels
