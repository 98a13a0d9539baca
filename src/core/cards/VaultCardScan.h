#pragma once
// Reading the text recognised on a photo of a card: a passport's machine-readable zone, a driving
// licence with the numbered fields of the European model, a payment card, or any other card
// (loyalty, membership, travel). What is found becomes labelled values for the card editor; what
// is not found is left out. Nothing fails and nothing is stored.
#include "core/cards/VaultCardLook.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace VaultCardScan {

struct Found {
    VaultCardKind kind = VaultCardKind::other;
    QMap<QString, QString> fields; // English field label → value read
    bool operator==(const Found&) const = default;
};

// The lines in reading order; the hint is the kind the person chose, or none to let the text
// decide. A passport zone wins whatever the hint.
Found read(const QStringList& lines, std::optional<VaultCardKind> hint = std::nullopt);

// The readers below take cleaned lines (trimmed, none empty).
std::optional<Found> mrz(const QStringList& lines);
Found licence(const QStringList& lines);
// Bare number characters of the first 13 to 19 that pass the Luhn check, on one line or two.
std::optional<QString> cardNumber(const QStringList& lines);
// The latest month and year written on the card, as MM/YY.
std::optional<QString> expiry(const QStringList& lines);
// The embossed holder's name in title case ("JANE M DOE" → "Jane M Doe").
std::optional<QString> holder(const QStringList& lines);
std::optional<QString> bank(const QStringList& lines);
std::optional<QString> securityCode(const QStringList& lines, const QString& number);

} // namespace VaultCardScan
