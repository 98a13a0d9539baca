#pragma once
// What each wallet card kind means for records: its names, symbol, record kind and starter
// fields, the labels that belong on a card's back, and how the card kind of any record is told.
#include "core/cards/VaultCardLook.h"
#include "core/records/VaultRecord.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

QString englishName(VaultCardKind kind);
// The name in the interface language.
QString name(VaultCardKind kind);
QString symbol(VaultCardKind kind);
VaultRecord::Kind recordKind(VaultCardKind kind);
QList<VaultRecord::Field> starterFields(VaultCardKind kind);
// A new record of the kind's record kind: empty title, the starter fields, a look of this kind.
VaultRecord newRecord(VaultCardKind kind);

namespace VaultCardKinds {

// Labels whose fields go on the back of a card, the same for every kind.
const QSet<QString>& backFields();
// The card kind of a record: its look's, else told from its kind and "Type" or "Card type"
// field; none for a record that is no card.
std::optional<VaultCardKind> of(const VaultRecord& record);

} // namespace VaultCardKinds
