#pragma once
// Finding bank accounts in text: the lines recognised on a screenshot, statement or photo, or
// pasted text. UK details (sort code, 8-digit account number), IBANs and BICs, the bank, the kind
// of account and the holder are gathered line by line into accounts; accounts the vault already
// holds can be left out, and each account becomes a bank-account record.
#include "core/records/VaultRecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct VaultEntry;

namespace VaultBankScan {

struct Account {
    std::optional<QString> bank;
    std::optional<QString> name; // the kind of account as read: "Current account", "Savings"
    std::optional<QString> holder;
    std::optional<QString> iban; // compact
    std::optional<QString> sortCode; // NN-NN-NN
    std::optional<QString> number; // eight digits
    std::optional<QString> bic;

    bool operator==(const Account&) const = default;

    // The IBAN when there is one, else "sortcode:number" of the parts present.
    QString key() const;
    VaultRecord record() const;
};

// The accounts found, in the order they were completed.
QList<Account> read(const QStringList& lines);
// The first valid IBAN in the text, compact.
std::optional<QString> iban(const QString& text);
// The accounts whose key no bank-account entry outside the Trash has, in their order.
QList<Account> newAccounts(const QList<Account>& accounts, const QList<VaultEntry>& entries);

} // namespace VaultBankScan
