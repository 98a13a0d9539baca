// Any text as a statement: every account found is whole (a valid IBAN, or a sort code written
// NN-NN-NN with an eight-digit number), and no two share a key.
#include "core/banks/VaultBankScan.h"
#include "core/banks/VaultBanks.h"

#include <QSet>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<VaultBankScan::Account> accounts = VaultBankScan::read(text.split(u'\n'));
    QSet<QString> keys;
    for (const VaultBankScan::Account& account : accounts) {
        const bool byIban = account.iban && VaultBanks::ibanIsValid(*account.iban);
        const bool byNumber
            = account.sortCode && account.sortCode->size() == 8 && account.number && account.number->size() == 8;
        if (!byIban && !byNumber)
            __builtin_trap();
        if (keys.contains(account.key()))
            __builtin_trap();
        keys.insert(account.key());
        account.record();
    }
    if (const auto iban = VaultBankScan::iban(text); iban && !VaultBanks::ibanIsValid(*iban))
        __builtin_trap();
    VaultBanks::ibanProblem(text);
    // The look-up is given a field's value or a registry name (at most 120 characters), never a
    // page: a longer text only makes each run cost more.
    const QString field = text.left(120);
    VaultBanks::bank(field, field);
    VaultBanks::made(field);
    return 0;
}
