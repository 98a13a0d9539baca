#pragma once
// What earlier runs did with each item in the Trash, keyed by the item's identity text, so that
// nothing is backed up twice and an item whose backup was verified is emptied without a second
// upload. Kept as mac-trash-ledger.json in the data folder:
//   {"<identity>":{"verified":{}}, "<identity>":{"skipped":{"_0":"<English reason>"}}}
#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

struct Ledger {
    struct State {
        bool verified = false;
        QString reason; // when skipped
        static State verifiedState() { return {true, {}}; }
        static State skipped(QString reason) { return {false, std::move(reason)}; }
        bool operator==(const State&) const = default;
    };

    QString file;
    QMap<QString, State> entries;

    // Reads the file; a missing, unreadable or malformed one (any entry that is not one of the
    // two states) gives an empty ledger, silently.
    explicit Ledger(QString file);

    static QString fileIn(const QString& support);
    static std::optional<QMap<QString, State>> decode(const QByteArray& json);
    static QByteArray encode(const QMap<QString, State>& entries);

    // Writes the whole ledger atomically, readable by its owner only, making the folder when it is
    // missing. Failures are ignored: the run goes on with the ledger it holds.
    void save() const;
};
