#pragma once
// Once a day, while the vault is open, a look for passwords, PINs, cards and keys written in plain
// files on the Desktop, in Documents and in Downloads that are neither in the vault nor shown to
// the person before. Timed runs read only what the person allowed by scanning once; new finds
// wait for the dashboard, are announced with a toast and come in through the notes sheet. There is
// no Notes app on Linux to read, so a run reads files only.
//
// Seen marks hold no secret: each is an HMAC-SHA-256 of the find's fingerprint under a key derived
// from the account key, cut to 32 hex digits. Main thread only; the folder walk and the reading run
// on the thread pool and stop when the vault locks.
#include "import/VaultNotes.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

class QWidget;
class VaultSession;

class DailyScan : public QObject {
    Q_OBJECT
public:
    static inline const QString dailyKey = QStringLiteral("scan.daily");
    static inline const QString lastKey = QStringLiteral("scan.last"); // seconds since 1970
    static inline const QString seenKey = QStringLiteral("scan.seen");
    static inline const QString notesAllowedKey = QStringLiteral("scan.notesAllowed");
    static inline const QString filesAllowedKey = QStringLiteral("scan.filesAllowed");
    static constexpr double dueAfter = 82800; // 23 hours, so a daily habit drifts no later
    static constexpr int mostSeen = 5000;

    struct Hooks {
        Clock clock;
        std::function<QStringList()> roots; // the folders a scan searches
        std::function<void(const QString& text)> toast;
        RARIV_SLOTS(clock, roots, toast)
        // The system clock, the notes sheet's folders and a toast over the front window.
        static Hooks live();
    };

    explicit DailyScan(VaultSession& session, Hooks hooks = {});
    static DailyScan& shared();
    const Hooks& hooks() const { return m_hooks; }

    bool isOn() const;
    void setOn(bool on);
    std::optional<double> lastRun() const;

    // The hourly timer and one check a minute from now; nothing under OffScreen or the demo.
    void start();
    // Whether a run is due: the scan on, the vault open and more than 23 hours since the last.
    static bool due(std::optional<double> last, double now);
    // Starts a run when one is due; true when it did.
    bool runIfDue();
    QCoro::Task<void> run(bool notify, bool askFirst = false);

    // The finds among `found` that are neither in the vault nor seen, each fingerprint once.
    QList<VaultNotes::Found> fresh(const QList<VaultNotes::Found>& found) const;
    void markSeen(const QList<VaultNotes::Found>& found);
    // The seen mark of a record; empty while the vault is locked.
    QString mark(const VaultRecord& record) const;
    void review(QWidget* over);

    static QString toastText(int count, const QStringList& sources);

    const QList<VaultNotes::Found>& waiting() const { return m_waiting; }
    bool running() const { return m_running; }
    bool hasTimer() const { return m_timer.isActive(); }

Q_SIGNALS:
    void DailyScanChanged();

private:
    double now() const;

    VaultSession& m_session;
    Hooks m_hooks;
    QList<VaultNotes::Found> m_waiting;
    bool m_running = false;
    QTimer m_timer;
};
