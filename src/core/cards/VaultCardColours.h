#pragma once
// The face colour of a wallet card and whether text on it is dark, the swatches offered for it,
// a known bank's name inside free text, and the card's title. Colours are 0xRRGGBB.
#include "core/cards/VaultCardLook.h"
#include "core/records/VaultRecord.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace VaultCardColours {

// Known banks and their brand colours, in table order.
const QList<std::pair<QString, quint32>>& banks();
// The eight swatches of the card editor, in order.
const QList<quint32>& choices();

quint32 colour(const VaultRecord& record);
bool isLight(quint32 colour);
// The standard colour of a card kind; none stands for a record that is no card.
quint32 standard(std::optional<VaultCardKind> kind);
// The longest known bank name that occurs in the text as whole words, ignoring case.
std::optional<QString> bankName(const QString& text);
std::optional<quint32> bank(const QString& text);

} // namespace VaultCardColours

namespace VaultCardTitle {

// "Passport · Jane Doe", "Visa ·4242", "Clubcard loyalty card".
QString make(const VaultRecord& record);

} // namespace VaultCardTitle
