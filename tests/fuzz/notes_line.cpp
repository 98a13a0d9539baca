// One line of a note, as the notes reader's line recognisers take it: a labelled line names a key
// of the vocabulary, a card number is 13 to 19 digits passing the Luhn check, a mask gives away at
// most two characters, a line longer than the limit is taken by none of the line recognisers, and
// the web address found is the one searching the address pattern from every position finds.
#include "import/VaultNotes.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void checkMask(const QString& value)
{
    const QList<uint> masked = VaultNotes::mask(value).toUcs4();
    if (masked.size() > 10 || std::count_if(masked.begin(), masked.end(), [](uint c) { return c != 0x2022; }) > 2)
        __builtin_trap();
}

bool asciiDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader hands its recognisers single trimmed lines.
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).section(u'\n', 0, 0).trimmed();
    const bool tooLong = line.size() > VaultNotes::maxLine;

    static const QStringList keys {QStringLiteral("password"), QStringLiteral("username"), QStringLiteral("email"),
        QStringLiteral("pin"), QStringLiteral("code"), QStringLiteral("website"), QStringLiteral("network"),
        QStringLiteral("licence"), QStringLiteral("cvv"), QStringLiteral("expires"), QStringLiteral("account"),
        QStringLiteral("sort"), QStringLiteral("name"), QStringLiteral("address")};
    if (const auto found = VaultNotes::labelled(line)) {
        if (tooLong || !keys.contains(found->key))
            __builtin_trap();
        checkMask(found->value);
    }
    if (const auto found = VaultNotes::userSlashPassword(line)) {
        if (tooLong || found->user.isEmpty() || found->password.isEmpty() || found->name.size() > 40)
            __builtin_trap();
        checkMask(found->password);
    }
    if (VaultNotes::headingText(line) && tooLong)
        __builtin_trap();
    if (const auto number = VaultNotes::cardNumber(line)) {
        if (number->size() < 13 || number->size() > 19 || !asciiDigits(*number) || !VaultNotes::luhn(*number))
            __builtin_trap();
    }
    if (const auto found = VaultNotes::iban(line); found && found->contains(u' '))
        __builtin_trap();
    VaultNotes::expiry(line);
    VaultNotes::isPlainWordish(line);
    checkMask(line);

    // The plain search costs time by the square of a long dotted run: short lines only.
    if (line.size() <= 256) {
        static const QRegularExpression address(
            QStringLiteral("(*LIMIT_MATCH=200000)(https?://)?([a-z0-9-]+\\.)+[a-z]{2,}(/[^\\s]*)?"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        const QRegularExpressionMatch match = address.match(line);
        const std::optional<QString> expected = match.hasMatch() && !match.captured(0).contains(u'@')
            ? std::optional<QString>(match.captured(0))
            : std::nullopt;
        if (VaultNotes::website(line) != expected)
            __builtin_trap();
    }
    return 0;
}
