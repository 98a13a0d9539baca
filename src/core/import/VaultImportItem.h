#pragma once
// One thing to decide about when passwords come in: a record of the file (or the file's copies of
// one account grouped together), what it is compared with the vault, and what will happen to it.
#include "text/RawEnum.h"
#include "core/records/VaultEntry.h"
#include "core/records/VaultRecord.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct VaultImportItem {
    enum class Choice { add, skip, useFile, keepMine, keepBoth, oneLogin, keepAll };

    // The choice's words in the interface language.
    static QString words(Choice choice);

    struct Status {
        enum class Case {
            changed, // a stored login for the same account has another password
            copies, // several logins of the file for one account, met under different hosts
            new_, // nothing in the vault matches ("new" is a C++ keyword)
            same, // already in the vault with the same password (notes: same title and text)
        };
        Case is = Case::new_;
        // changed: the stored entry compared. Shared, so that an item stays small: a file of
        // hundreds of thousands of rows makes as many items.
        std::shared_ptr<const VaultEntry> stored;
        int count = 0; // copies: how many records were grouped

        static Status changed(VaultEntry stored);
        static Status copies(int count);
        static Status new_();
        static Status same();

        // Stored entries compare by value.
        bool operator==(const Status& other) const;
    };

    QList<VaultRecord> records; // never empty
    Status status;
    Choice choice = Choice::add;

    VaultImportItem() = default;
    // Without a choice the item takes its status's default, the first of `choices()`.
    VaultImportItem(QList<VaultRecord> records, Status status, std::optional<Choice> choice = std::nullopt);

    const VaultRecord& record() const { return records.front(); }
    // The choices offered for the status, the default first.
    QList<Choice> choices() const;
    static QList<Choice> choices(Status::Case status);
    // Whether the person should look at it before bringing things in.
    bool needsYou() const { return status.is == Status::Case::changed || status.is == Status::Case::copies; }

    bool operator==(const VaultImportItem&) const = default;
};

template <> struct RawCases<VaultImportItem::Choice> {
    using C = VaultImportItem::Choice;
    static constexpr std::array cases {
        RawCase<C> {C::add, u"add"},
        RawCase<C> {C::skip, u"skip"},
        RawCase<C> {C::useFile, u"useFile"},
        RawCase<C> {C::keepMine, u"keepMine"},
        RawCase<C> {C::keepBoth, u"keepBoth"},
        RawCase<C> {C::oneLogin, u"oneLogin"},
        RawCase<C> {C::keepAll, u"keepAll"},
    };
};
