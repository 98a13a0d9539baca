/*
 * Runs the file scan on a timer and keeps the finds that are new to the person. start sets up an
 * hourly check, runIfDue decides whether a scan may begin, and run does the search on the thread
 * pool, then filters the result through fresh into m_waiting. The settings hold the switch, the
 * permission to read files, the time of the last run and the seen marks. markSeen closes the loop:
 * what it records is left out by the next fresh. An unlocked vault is needed, because both the
 * comparison and the marks depend on the account.
 */
#include "import/daily/DailyScan.h"

#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "design/messages/QNToast.h"
#include "design/windows/OffScreen.h"
#include "import/VaultScan.h"
#include "import/sheets/NotesImportSheet.h"
#include "platform/BlockingPool.h"
#include "platform/Codec.h"
#include "platform/SeamSlots.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Kdf.h"
#include "text/VaultL.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QSet>
#include <QtConcurrent>
#include <atomic>
#include <memory>

namespace {

// A value of another type, such as the text "false", is not converted but gives the fallback. The
// daily switch then counts as on and the permission to read files as not given.
bool storedBool(const QString& key, bool fallback)
{
    const QVariant value = AppConfig::defaults().value(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

} // namespace

DailyScan::DailyScan(VaultSession& session, Hooks hooks)
    : m_session(session)
    , m_hooks(std::move(hooks))
{
    // The hour is only how often the question is asked; due decides whether a scan follows. The
    // timer stays idle until start.
    m_timer.setInterval(3600 * 1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { runIfDue(); });
}

DailyScan::Hooks DailyScan::Hooks::live()
{
    Hooks hooks;
    hooks.roots = [] { return NotesImportSheet::scanRoots(); };
    hooks.toast = [](const QString& text) { Toast::show(text, QStringLiteral("sparkle.magnifyingglass")); };
    return hooks;
}

DailyScan& DailyScan::shared()
{
    // Created on first use and never deleted, so no destructor runs while the application shuts
    // down.
    static DailyScan* scan = new DailyScan(VaultSession::shared(), Hooks::live());
    return *scan;
}

double DailyScan::now() const
{
    return m_hooks.clock.since1970();
}

bool DailyScan::isOn() const
{
    // A value that is not a boolean counts as on.
    return storedBool(dailyKey, true);
}

void DailyScan::setOn(bool on)
{
    AppConfig::defaults().setValue(dailyKey, on);
    // Turning the scan off leaves the timer running; runIfDue then returns at its isOn test.
    if (on)
        start();
}

std::optional<double> DailyScan::lastRun() const
{
    bool ok = false;
    const double seconds = AppConfig::defaults().value(lastKey).toDouble(&ok);
    // A missing or unreadable time gives no value, which due takes as a scan that never ran.
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

void DailyScan::start()
{
    // An active timer means start was called before, so turning the scan on twice does not add a
    // second one-minute check.
    if (m_timer.isActive() || OffScreen::on() || QCoreApplication::arguments().contains(QStringLiteral("--demo")))
        return;
    m_timer.start();
    QTimer::singleShot(60 * 1000, this, [this] { runIfDue(); });
}

bool DailyScan::due(std::optional<double> last, double now)
{
    // The limit itself is not enough: after a run at 1000, a check at 83800 is exactly 82800
    // seconds later and not due, while 83801 is.
    return !last || now - *last > dueAfter;
}

bool DailyScan::runIfDue()
{
    if (!isOn() || !m_session.isUnlocked() || m_running || !due(lastRun(), now()))
        return false;
    // The task runs at once up to its first wait, so m_running is already set when this returns.
    run(true, false);
    return true;
}

QCoro::Task<void> DailyScan::run(bool notify, bool askFirst)
{
    if (m_running || !m_session.isUnlocked())
        co_return;
    // Set before the first wait, so that a second call during the scan returns at the test above.
    // Each way out below must clear it and send the signal again.
    m_running = true;
    Q_EMIT DailyScanChanged();
    const VaultSession::Account account = m_session.account();
    // The walk stops between files once the vault locks or another account opens.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The flag is written here on the main thread and read by the pool, hence atomic; it is shared
    // so that it lives as long as either side needs it.
    const QMetaObject::Connection watch = connect(&m_session, &VaultSession::VaultSessionChanged, this,
        [this, stop, account] { *stop = m_session.account() != account; });
    QList<VaultNotes::Found> found;
    QStringList sources;
    // There is no Notes app to read here: only the files, when allowed.
    if (askFirst || storedBool(filesAllowedKey, false)) {
        // A scan the person asks for also stores the permission that later timed runs look up.
        AppConfig::defaults().setValue(filesAllowedKey, true);
        const QStringList roots = m_hooks.roots ? m_hooks.roots() : NotesImportSheet::scanRoots();
        const QString home = QDir::homePath();
        // Built in one statement and awaited in the next: GCC 12 mishandles temporaries in the awaited expression.
        QFuture<QList<VaultNotes::Found>> work = QtConcurrent::run(&BlockingPool::shared(), [roots, stop, home] {
            const VaultScan::Stop stopped = [stop] { return stop->load(); };
            return NotesImportSheet::findsInFiles(
                VaultScan::scan(VaultScan::candidates(roots, VaultScan::defaultDepth, VaultScan::defaultLimit, stopped),
                    {}, stopped),
                home);
        });
        QList<VaultNotes::Found> scanned = co_await work;
        found = scanned;
        sources << VaultL::t(QStringLiteral("your files"), QStringLiteral("ملفاتك"));
    }
    disconnect(watch);
    if (*stop || m_session.account() != account) {
        // Locked meanwhile: nothing is kept, and the next open looks again.
        m_running = false;
        Q_EMIT DailyScanChanged();
        co_return;
    }
    // Written only after a run that was not cut short, so an interrupted one stays due. A run
    // without permission to read files gets here too and counts as done.
    AppConfig::defaults().setValue(lastKey, now());
    // The list is replaced, not extended: finds still in the files and not marked seen come
    // through fresh again.
    m_waiting = fresh(found);
    if (notify && !m_waiting.isEmpty()) {
        const QString text = toastText(int(m_waiting.size()), sources);
        if (m_hooks.toast)
            m_hooks.toast(text);
        else
            Toast::show(text, QStringLiteral("sparkle.magnifyingglass"));
    }
    m_running = false;
    Q_EMIT DailyScanChanged();
}

QString DailyScan::mark(const VaultRecord& record) const
{
    if (!m_session.isUnlocked())
        return {};
    // A key of its own for the marks, so that a mark reveals nothing even beside others.
    const Crypto::SecretBytes key = Crypto::hkdfSha256(m_session.account()->accountKey().view(), QByteArrayView(),
        QByteArrayView("Quenor Rariv daily scan seen marks"), 32);
    // Equal records give equal marks under one account key, which is what lets fresh compare them.
    // Changing the prefix, the key label or the cut below would leave stored marks unmatched, and
    // finds already seen would return.
    const QByteArray digest = Crypto::hmac(Crypto::HashAlgorithm::sha256, key.view(),
        (QStringLiteral("seen|") + NotesImportSheet::fingerprint(record)).toUtf8());
    return Codec::hex(digest).left(32);
}

QList<VaultNotes::Found> DailyScan::fresh(const QList<VaultNotes::Found>& found) const
{
    QSet<QString> inVault;
    for (const VaultEntry& entry : m_session.snapshot().entries)
        if (!entry.trashed)
            inVault.insert(NotesImportSheet::fingerprint(entry.record));
    const QStringList stored = AppConfig::defaults().value(seenKey).toStringList();
    const QSet<QString> seen(stored.cbegin(), stored.cend());
    QSet<QString> kept;
    QList<VaultNotes::Found> out;
    for (const VaultNotes::Found& f : found) {
        const QString print = NotesImportSheet::fingerprint(f.record);
        // A find without a secret value says nothing about which entry it is: never "in the vault".
        const bool matches = NotesImportSheet::hasSecret(f.record) && inVault.contains(print);
        // The last test handles repeats within one scan: a login found in three files is listed
        // once, with the first file's find.
        if (matches || seen.contains(mark(f.record)) || kept.contains(print))
            continue;
        kept.insert(print);
        out.append(f);
    }
    return out;
}

void DailyScan::markSeen(const QList<VaultNotes::Found>& found)
{
    QStringList marks = AppConfig::defaults().value(seenKey).toStringList();
    QSet<QString> prints;
    for (const VaultNotes::Found& f : found) {
        const QString m = mark(f.record);
        // mark is empty while the vault is locked, and an empty mark would stand for no record.
        if (!m.isEmpty())
            marks.append(m);
        prints.insert(NotesImportSheet::fingerprint(f.record));
    }
    marks.removeDuplicates();
    // New marks are appended, so the oldest are in front: of 5003 marks the first three are
    // dropped.
    if (marks.size() > mostSeen)
        marks = marks.mid(marks.size() - mostSeen); // the newest stay
    AppConfig::defaults().setValue(seenKey, marks);
    // Matching by fingerprint also removes a waiting find that came from another file but holds
    // the same record.
    m_waiting.removeIf([&prints](const VaultNotes::Found& f) { return prints.contains(NotesImportSheet::fingerprint(f.record)); });
    Q_EMIT DailyScanChanged();
}

void DailyScan::review(QWidget* over)
{
    // Over this scan's own vault, whose seen marks the sheet keeps.
    if (NotesImportSheet* sheet = NotesImportSheet::openOver(over, m_session))
        sheet->show(m_waiting, VaultL::t(QStringLiteral("your files"), QStringLiteral("ملفاتك")));
}

QString DailyScan::toastText(int count, const QStringList& sources)
{
    // Three finds in "your files" read "Found 3 new passwords and keys in your files."; a count of
    // 1 takes the singular wording.
    const QString en = QStringLiteral("Found %1 new %2 in %3. Open the overview to bring them in.")
                           .arg(count)
                           .arg(count == 1 ? QStringLiteral("password or key") : QStringLiteral("passwords and keys"))
                           .arg(sources.join(QStringLiteral(" and ")));
    // The Arabic "and" is written joined to the word after it, so the separator has a space only
    // in front.
    const QString ar = QStringLiteral("وُجد في ") + sources.join(QStringLiteral(" و")) + QLatin1Char(' ')
        + VaultL::count(count, QString(), QString(),
            {QStringLiteral("كلمة مرور أو مفتاح جديد واحد"), QStringLiteral("اثنان جديدان من كلمات المرور والمفاتيح"),
                QStringLiteral("كلمات مرور ومفاتيح جديدة"), QStringLiteral("كلمة مرور ومفتاحاً جديداً")})
        + QStringLiteral(". افتح نظرة عامة لاستيرادها.");
    return VaultL::t(en, ar);
}

RARIV_INSTALLED(DailyScan::shared().hooks())
