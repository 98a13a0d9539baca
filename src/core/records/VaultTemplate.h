#pragma once
// Ready-made records for the codes and accounts of a home and an office: the front door's keypad,
// the alarm, the safe, the Wi-Fi, the car…
#include "core/records/VaultRecord.h"

#include <QList>
#include <QString>
#include <optional>

struct VaultTemplate {
    QString id; // stored in records made from it
    VaultRecord::Place place = VaultRecord::Place::home;
    QString name; // in the language in effect when the table was first used
    VaultRecord::Kind kind = VaultRecord::Kind::code;
    QString symbol;
    QList<VaultRecord::Field> fields; // labels and secret flags, values empty

    bool operator==(const VaultTemplate&) const = default;

    // The twenty built-in templates, home first; built once, on first use.
    static const QList<VaultTemplate>& all();
    static QList<VaultTemplate> list(VaultRecord::Place place);
    // Exact match of the id.
    static std::optional<VaultTemplate> find(const std::optional<QString>& id);

    // A new record: the template's kind, name as title and fields, with its place and id.
    VaultRecord make() const;

    // The symbol a record shows: its template's, else its kind's.
    static QString symbolOf(const VaultRecord& record);
};
