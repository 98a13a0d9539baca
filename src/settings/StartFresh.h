#pragma once
// The rules of "Start fresh": which items it moves to the vault's Trash, how it sums them up for
// the person, and whether the typed words confirm it. Pure; the Settings window asks them.
#include "core/records/VaultEntry.h"

#include <QList>
#include <QString>

namespace StartFresh {

// The words the person types to confirm.
inline const QString words = QStringLiteral("start fresh");

// The person's own items that are not in the Trash yet: not shared in by somebody else, in the
// person's own space ("vault"), never app data; in the order given.
QList<VaultEntry> items(const QList<VaultEntry>& entries);

// "3 passwords", "1 bank card", "2 sets of recovery codes", in the interface language with the
// proper singular and plural words (Arabic's forms for one, two, three to ten and more).
QString phrase(VaultRecord::Kind kind, qsizetype count);

// One phrase per kind, sorted as texts (so "12 passwords" comes before "2 bank cards"), joined by
// ", " (Arabic "، ").
QString summary(const QList<VaultEntry>& items);

// True when the typed text, without spaces and tabs at either end and case-folded, is exactly
// the words: " START FRESH " confirms, "start-fresh" does not.
bool confirms(const QString& typed);

} // namespace StartFresh
