#pragma once
// Wallet cards: which of the thirteen card kinds a record is drawn as, how it looks, and the log
// of a payment card's uses.
#include "text/RawEnum.h"
#include "core/records/VaultJsonFwd.h"

#include <QString>
#include <QUuid>
#include <optional>

enum class VaultCardKind {
    bank,
    drivingLicence,
    idCard,
    passport,
    residence,
    health,
    travel,
    flyer,
    loyalty,
    membership,
    gift,
    pass,
    other,
};

template <> struct RawCases<VaultCardKind> {
    using K = VaultCardKind;
    static constexpr std::array cases {
        RawCase<K> {K::bank, u"bank"},
        RawCase<K> {K::drivingLicence, u"drivingLicence"},
        RawCase<K> {K::idCard, u"idCard"},
        RawCase<K> {K::passport, u"passport"},
        RawCase<K> {K::residence, u"residence"},
        RawCase<K> {K::health, u"health"},
        RawCase<K> {K::travel, u"travel"},
        RawCase<K> {K::flyer, u"flyer"},
        RawCase<K> {K::loyalty, u"loyalty"},
        RawCase<K> {K::membership, u"membership"},
        RawCase<K> {K::gift, u"gift"},
        RawCase<K> {K::pass, u"pass"},
        RawCase<K> {K::other, u"other"},
    };
};

struct VaultCardLook {
    VaultCardKind kind = VaultCardKind::other;
    std::optional<bool> upright; // yes: drawn portrait; no or none: drawn wide
    std::optional<quint32> colour; // 0xRRGGBB; none: taken from the card itself

    VaultCardLook() = default;
    explicit VaultCardLook(
        VaultCardKind kind, std::optional<bool> upright = std::nullopt, std::optional<quint32> colour = std::nullopt);

    bool operator==(const VaultCardLook&) const = default;

    VaultJson::Json json() const;
    static VaultCardLook read(const VaultJson::Object& object);
};

// One logged use of a payment card.
struct VaultCardUse {
    QUuid id;
    double at = 0; // seconds since 2001-01-01 UTC
    QString site;
    std::optional<QString> amount; // a decimal number with a full stop: "12.50"
    std::optional<QString> currency;
    std::optional<QString> note;
    std::optional<QString> forWhom;
    std::optional<bool> refused;
    std::optional<bool> byHand; // yes: typed in by the person; otherwise logged by a fill

    VaultCardUse() = default;
    // A new line: a fresh id and the current time unless given.
    explicit VaultCardUse(
        QString site, std::optional<QUuid> id = std::nullopt, std::optional<double> at = std::nullopt);

    // The amount as a number; none without an amount or when it is not a plain decimal number
    // ("12,50" is not) within the range of VaultCardUses::Decimal, which sums use exactly.
    std::optional<double> value() const;

    bool operator==(const VaultCardUse& other) const;

    VaultJson::Json json() const;
    static VaultCardUse read(const VaultJson::Object& object);
};
