#pragma once
// The notes import sheet's test vault: a login record as the notes would make it, and a sheet over
// a vault of the test store with a daily scan of its own, so that its seen marks are this vault's.
#include "import/ImportVault.h"
#include "import/daily/DailyScan.h"
#include "import/sheets/NotesImportSheet.h"
#include "platform/Clock.h"

#include <QDateTime>

namespace importtest {

inline VaultRecord login(const QString& title, const QString& password, const QString& notes = {})
{
    return VaultRecord(VaultRecord::Kind::login, title,
        QList<VaultRecord::Field> {{QStringLiteral("Username"), QStringLiteral("me")},
            {QStringLiteral("Password"), password, true}},
        notes);
}

// A sheet over the vault with its own daily scan, so its seen marks are this vault's.
struct Notes {
    importtest::Vault vault;
    TestClock clock = TestClock::at(QDateTime::fromSecsSinceEpoch(1800000000)); // before the scan it is handed to
    DailyScan scan;
    DailyScan* before = NotesImportSheet::dailyScan();
    QStringList toasts;
    QStringList roots;

    explicit Notes(const QString& email)
        : vault(email)
        , scan(*vault.session, {clock, [this] { return roots; }, [this](const QString& t) { toasts << t; }})
    {
        NotesImportSheet::dailyScan() = &scan;
        for (const QString& key : {DailyScan::lastKey, DailyScan::seenKey, DailyScan::filesAllowedKey, DailyScan::dailyKey})
            AppConfig::defaults().remove(key);
    }
    ~Notes() { NotesImportSheet::dailyScan() = before; }
    NotesImportSheet* sheet() { return NotesImportSheet::openOver(nullptr, *vault.session); }
};

} // namespace importtest
