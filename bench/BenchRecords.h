/*
 * Each kind, title and value set here follows from the loop index alone, so a given count yields
 * the same ones on every run.
 */
#pragma once
// A vault-sized set of records for the benchmarks: mostly logins with English titles, with some
// Arabic titles, accented names and card and note records in between.
#include "core/records/VaultRecord.h"

#include <QList>

inline QList<VaultRecord> benchRecords(int count = 10000)
{
    using Kind = VaultRecord::Kind;
    const QString titles[]
        = {QStringLiteral("GitHub"), QStringLiteral("Bank of Example"), QStringLiteral("مصرف الراجحي"),
            QStringLiteral("Café Müller"), QStringLiteral("Work e-mail"), QStringLiteral("Ｆｕｌｌ width")};
    QList<VaultRecord> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Per ten records, eight are logins, one a card (7, 17) and one a note (9, 19). Cards and
        // notes fall on odd indexes, so they only get the titles at 1, 3 and 5; the Arabic one at
        // 2 always lands on a login.
        const Kind kind = i % 10 == 7 ? Kind::card : (i % 10 == 9 ? Kind::note : Kind::login);
        VaultRecord r(kind, titles[i % 6] + QStringLiteral(" %1").arg(i));
        // Labels must match exactly; a renamed one silently falls through to the s3cret value.
        for (auto& f : r.fields) {
            if (f.label == QLatin1String("Website"))
                f.value = QStringLiteral("https://site%1.example.com/login").arg(i);
            else if (f.label == QLatin1String("Username"))
                f.value = QStringLiteral("person%1@example.com").arg(i);
            else if (f.label == QLatin1String("Name on card"))
                f.value = QStringLiteral("Zoë Example");
            else
                f.value = QStringLiteral("s3cret-%1").arg(i);
        }
        r.notes = QStringLiteral("Notes for item %1").arg(i);
        if (i % 3 == 0)
            r.favourite = true;
        // Index 10 gets one past entry, old-10 with 725760010.25.
        if (i % 5 == 0)
            r.history = QList<VaultRecord::Past> {{QStringLiteral("old-%1").arg(i), 725760000.25 + i}};
        out.append(std::move(r));
    }
    return out;
}
