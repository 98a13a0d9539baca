#pragma once
// Which brand mark stands for an item: the table of brand names to logo files (the files live in
// the "Logos" resources), the table of drawn badges for banks and card networks without a file,
// and the rules that pick one for a record. It holds no images; everything is a pure function of
// its arguments and the two constant tables, which are built once and safe to share.
#include "core/banks/VaultBanks.h"
#include "core/records/VaultRecord.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace VaultLogos {

// What to draw for a brand: a logo file's name, or a drawn badge.
struct Mark {
    std::variant<QString, VaultBanks::Bank> what;

    static Mark logo(QString file) { return { std::move(file) }; }
    static Mark badge(VaultBanks::Bank bank) { return { std::move(bank) }; }
    const QString* file() const { return std::get_if<QString>(&what); }
    const VaultBanks::Bank* bank() const { return std::get_if<VaultBanks::Bank>(&what); }
    bool operator==(const Mark&) const = default;
};

// Brand name → logo file name (without ".svg"), and brand name → badge, in the tables' order.
using Files = QList<std::pair<QString, QString>>;
using Badges = QList<std::pair<QString, VaultBanks::Bank>>;
const Files& files();
const Badges& badges();

std::optional<QString> file(const QString& name);
std::optional<VaultBanks::Bank> badge(const QString& name);

// Whether the name (exact case) is a key of either table.
bool hasLogo(const QString& name);
// The file logo of a name, else its badge, else none.
std::optional<Mark> named(const QString& name);
// The longest brand or badge name (more than two characters) standing as a whole word, in any
// case, inside a bank's name.
std::optional<QString> brandName(const QString& bankName);
// The name of the network of a record's "Card number".
std::optional<QString> network(const VaultRecord& record);
// The brand of the bank behind a card or bank record, unless it is only the card's network.
std::optional<QString> issuer(const VaultRecord& record);
// The name under which a record has a mark.
std::optional<QString> name(const VaultRecord& record);
// The mark of a record.
std::optional<Mark> mark(const VaultRecord& record);
// The same, for a record whose name(record) is already known.
std::optional<Mark> mark(const VaultRecord& record, const std::optional<QString>& knownName);
// The first characters of the first two words, upper-cased.
QString letters(const QString& text);

} // namespace VaultLogos
