/*
 * Leads through a queue of logins with leaked, reused or weak passwords and notices by itself when
 * one is changed. showCurrent() remembers the password on show in m_before; on each session change
 * checkChanged() compares the live password with it, and a difference goes to markFixed(), which
 * counts the login and moves on after a short pause. changeHere() takes the other way: it saves a
 * new password itself and calls markFixed() directly. Once current() is empty the run is over and
 * the main button becomes Done.
 */
#include "healthviews/FixRunSheet.h"

#include "app/session/PasswordMaker.h"
#include "app/session/SafeClipboard.h"
#include "app/session/VaultSession.h"
#include "app/views/Card.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "core/sites/VaultSites.h"
#include "core/account/VaultSpace.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNSurface.h"
#include "design/messages/QNToast.h"
#include "healthviews/HealthSheets.h"

#include <QApplication>
#include <QCollator>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

using P = VaultHealth::Problem;
using VaultL::t;

// The order is the ranking: a position in this list is the rank in fixable(), so leaked logins
// come first. showCurrent() also uses the list to choose which problems it names.
const QList<P> fixing {P::leaked, P::reused, P::weak};

QString stepLines()
{
    return t(QStringLiteral("1.  Open its change-password page. Sign in if the site asks: the Rariv menu under the box "
                            "fills your current password.\n"
                            "2.  In the new-password box, pick \"Use a strong password\".\n"
                            "3.  Save on the site, then press Update when Rariv asks. This moves on by itself."),
        QStringLiteral("١.  افتح صفحة تغيير كلمة المرور. سجّل الدخول إن طلب الموقع ذلك: قائمة Rariv تحت المربع تملأ "
                       "كلمة مرورك الحالية.\n"
                       "٢.  في مربع كلمة المرور الجديدة، اختر \"استخدم كلمة مرور قوية\".\n"
                       "٣.  احفظ في الموقع، ثم اضغط تحديث حين يسألك Rariv. ينتقل هذا إلى التالي وحده."));
}

// Shared because openPage() replaces this title while it waits, and showCurrent() has to put it
// back for the next login.
QString openTitle()
{
    return t(QStringLiteral("Open its change-password page"), QStringLiteral("افتح صفحة تغيير كلمة المرور"));
}

} // namespace

FixRunSheet::FixRunSheet(VaultSession& session, QList<VaultEntry> queue)
    // 700 wide: four buttons in one footer row, the longest "Open its change-password page".
    : Sheet(700, t(QStringLiteral("Fix them one by one"), QStringLiteral("أصلحها واحدة تلو الأخرى")),
        t(QStringLiteral("A site at a time: Rariv opens its change-password page, the browser makes the new password, "
                         "and Rariv saves it once the site has taken it."),
            QStringLiteral("موقعاً تلو الآخر: يفتح Rariv صفحة تغيير كلمة المرور، ويصنع المتصفح كلمة المرور الجديدة، "
                           "ويحفظها Rariv حين يقبلها الموقع.")))
    , m_session(session)
    , m_queue(std::move(queue))
{
    const HealthSheets::Steps views = HealthSheets::addSteps(this, QN::warnText(), 3);
    m_progress = views.progress;
    m_bar = views.bar;
    m_name = views.name;
    m_who = views.who;
    m_why = views.third;
    m_steps = UI::label({}, QNType::Role::body, QFont::Normal, QN::text(), 8);
    add(m_steps, std::nullopt, true);

    m_openButton = UI::button(openTitle(), true, QNButton::Size::regular, [this] {
        if (m_ended)
            dismiss();
        else
            openPage();
    });
    m_openButton->setDefault(true);
    m_openButton->setToolTip(t(QStringLiteral("Opens the site's own page for changing your password, in your browser"),
        QStringLiteral("يفتح صفحة الموقع نفسه لتغيير كلمة مرورك، في متصفحك")));
    m_skipButton = UI::button(t(QStringLiteral("Skip"), QStringLiteral("تخطَّ")), false, QNButton::Size::regular,
        [this] { skip(); });
    m_skipButton->setToolTip(t(QStringLiteral("Leave this one for now and go to the next"),
        QStringLiteral("اترك هذا الآن وانتقل إلى التالي")));
    m_hereButton = UI::button(t(QStringLiteral("Change it here instead"), QStringLiteral("غيّرها هنا بدلاً من ذلك")),
        false, QNButton::Size::regular, [this] { changeHere(); });
    m_hereButton->setToolTip(t(QStringLiteral("Saves a new strong password now and copies it, for you to paste on the site"),
        QStringLiteral("يحفظ كلمة مرور قوية جديدة الآن وينسخها، لتلصقها في الموقع")));
    QNButton* close = UI::button(t(QStringLiteral("Close"), QStringLiteral("أغلق")), false, QNButton::Size::regular,
        [this] { dismiss(); });
    close->setToolTip(t(QStringLiteral("Stop here. What's fixed stays fixed."),
        QStringLiteral("توقّف هنا. ما أُصلح يبقى مُصلحاً.")));
    markCancel(close);
    addButtons({close, m_hereButton, m_skipButton, m_openButton});

    // The handle is kept so that dismiss() can stop the listening while the sheet object still
    // exists.
    m_watch = connect(&m_session, &VaultSession::VaultSessionChanged, this, [this] { checkChanged(); });
    showCurrent();
}

FixRunSheet::~FixRunSheet()
{
    // Cut before the members are destroyed, so that no notice can run checkChanged() on a
    // half-destroyed sheet. After dismiss() the handle is empty and this does nothing.
    disconnect(m_watch);
}

QLabel* FixRunSheet::progress() const { return m_progress; }
QLabel* FixRunSheet::name() const { return m_name; }
QLabel* FixRunSheet::who() const { return m_who; }
QLabel* FixRunSheet::why() const { return m_why; }
QLabel* FixRunSheet::steps() const { return m_steps; }

// Takes only logins that are the person's own, not in the Trash, and have both a host to open and
// a password to replace; each is ranked by its problems, then sorted by rank and title.
QList<VaultEntry> FixRunSheet::fixable(const VaultSession& session)
{
    struct Ranked {
        int rank;
        VaultEntry entry;
    };
    QList<Ranked> ranked;
    for (const VaultEntry& entry : session.snapshot().entries) {
        if (entry.trashed || entry.sharedBy || entry.record.kind != VaultRecord::Kind::login)
            continue;
        if (HealthSheets::host(entry.record).isEmpty())
            continue;
        if (entry.record.value(QStringLiteral("Password")).value_or(QString()).isEmpty())
            continue;
        const QList<P> problems = session.problems(entry);
        // Stops at the first match, so a login is queued once, under its foremost problem: one
        // that is both reused and weak gets rank 1, not 2.
        for (int rank = 0; rank < int(fixing.size()); ++rank)
            if (problems.contains(fixing.at(rank))) {
                ranked.append({rank, entry});
                break;
            }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Within a rank, titles are compared without regard to case; the stable sort leaves equal
    // titles in snapshot order.
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return collator.compare(a.entry.record.title, b.entry.record.title) < 0;
    });
    QList<VaultEntry> out;
    for (const Ranked& r : ranked)
        out.append(r.entry);
    return out;
}

FixRunSheet* FixRunSheet::openOver(QWidget* over)
{
    return openOver(over, VaultSession::shared());
}

FixRunSheet* FixRunSheet::openOver(QWidget* over, VaultSession& session)
{
    QList<VaultEntry> queue = fixable(session);
    if (queue.isEmpty()) {
        Toast::show(t(QStringLiteral("Nothing to fix: no leaked, reused or easy passwords."),
                        QStringLiteral("لا شيء لإصلاحه: لا كلمات مرور مسرّبة أو مكررة أو سهلة.")),
            QStringLiteral("checkmark.shield.fill"), over);
        return nullptr;
    }
    auto* sheet = new FixRunSheet(session, std::move(queue));
    sheet->present(over);
    return sheet;
}

// The queue holds copies from when the sheet was opened, so the entry is looked up again by id;
// only this live copy lets checkChanged() see a new password. A login that has left the snapshot
// falls back to its queued copy instead of ending the run early.
std::optional<VaultEntry> FixRunSheet::current() const
{
    if (m_index >= m_queue.size())
        return std::nullopt;
    const VaultEntry& queued = m_queue.at(m_index);
    for (const VaultEntry& entry : m_session.snapshot().entries)
        if (entry.id == queued.id)
            return entry;
    return queued;
}

void FixRunSheet::showCurrent()
{
    const qsizetype n = m_queue.size();
    const std::optional<VaultEntry> login = current();
    if (!login) {
        m_ended = true;
        m_bar->setFraction(1);
        m_progress->setText(t(QStringLiteral("All done"), QStringLiteral("اكتمل")));
        m_name->setText(m_fixed > 0 ? t(QStringLiteral("%1 of %2 fixed.").arg(m_fixed).arg(n),
                                          QStringLiteral("أُصلح %1 من %2.").arg(VaultL::n(m_fixed), VaultL::n(n)))
                                    : t(QStringLiteral("Nothing changed this time."),
                                        QStringLiteral("لم يتغير شيء هذه المرة.")));
        m_who->setText(t(QStringLiteral("Each new password is in its login, with the old one kept in history."),
            QStringLiteral("كل كلمة مرور جديدة في تسجيل دخولها، والقديمة محفوظة في السجل.")));
        m_why->clear();
        m_steps->clear();
        m_openButton->setTitle(t(QStringLiteral("Done"), QStringLiteral("تم")));
        // The last login may have been skipped while openPage() still had the button disabled, and
        // Done has to be pressable.
        m_openButton->setEnabled(true);
        m_skipButton->hide();
        m_hereButton->hide();
        fit();
        return;
    }
    // The baseline for checkChanged(), taken anew for each login. One left over from the login
    // before would differ from this password, and the next notice would count an untouched login
    // as fixed.
    m_before = login->record.value(QStringLiteral("Password"));
    m_progress->setText(t(QStringLiteral("%1 of %2 · %3 fixed").arg(m_index + 1).arg(n).arg(m_fixed),
        QStringLiteral("%1 من %2، أُصلح %3").arg(VaultL::n(m_index + 1), VaultL::n(n), VaultL::n(m_fixed))));
    m_bar->setFraction(n > 0 ? double(m_index) / double(n) : 0);
    m_name->setText(login->record.title);
    m_who->setText(HealthSheets::who(login->record));
    QStringList why;
    for (const P problem : m_session.problems(*login))
        if (fixing.contains(problem))
            why.append(VaultHealth::title(problem));
    m_why->setText(VaultL::joined(why));
    m_steps->setText(stepLines());
    m_openButton->setEnabled(true);
    m_openButton->setTitle(openTitle());
    fit();
}

// Runs on each session change, whatever caused it, so it has to tell a new password from other
// edits. With "old" in m_before, a notice that still finds "old", or finds no password or an empty
// one, does nothing; one that finds "new" marks the login as fixed.
void FixRunSheet::checkChanged()
{
    // While the tick of one fix shows, a further notice would count the same login again.
    const std::optional<VaultEntry> login = current();
    if (!login || m_moving)
        return;
    const std::optional<QString> password = login->record.value(QStringLiteral("Password"));
    if (password && !password->isEmpty() && password != m_before)
        markFixed();
}

void FixRunSheet::openPage()
{
    const std::optional<VaultEntry> login = current();
    if (!login)
        return;
    const std::optional<QUrl> page = VaultSites::changePasswordPage(login->record);
    // With no known page, or when opening fails, the button stays as it was and no wait begins.
    if (!page || !HealthSheets::open(*page))
        return;
    m_openButton->setTitle(t(QStringLiteral("Waiting for the site…"), QStringLiteral("في انتظار الموقع…")));
    m_openButton->setEnabled(false);
    const QUuid id = login->id;
    // After eight seconds the button comes back for another try. By then the person may have moved
    // on, and showCurrent() has already enabled the button with its proper title; the checks on id
    // and disabled state keep this from relabelling it, or from touching Done at the end, where
    // current() is empty.
    QTimer::singleShot(8000, this, [this, id] {
        const std::optional<VaultEntry> still = current();
        if (still && still->id == id && !m_openButton->isEnabled()) {
            m_openButton->setEnabled(true);
            m_openButton->setTitle(t(QStringLiteral("Open it again"), QStringLiteral("افتحها مرة أخرى")));
        }
    });
}

// Leaves m_fixed alone, so a skipped login is missing from the final count.
void FixRunSheet::skip()
{
    ++m_index;
    showCurrent();
}

// Saves first and leaves the clipboard, the page and the notice until that has succeeded, so the
// person is not sent to the site with a password the vault did not take.
QCoro::Task<void> FixRunSheet::changeHere()
{
    const std::optional<VaultEntry> login = current();
    if (!login)
        co_return;
    const QString password = PasswordMaker::make();
    // A second press during the waits would make and save yet another password.
    m_hereButton->setEnabled(false);
    // The sheet can be deleted during a wait, so its members are reached through `self`
    // afterwards, and the session through a pointer taken now.
    QPointer<FixRunSheet> self(this);
    VaultSession* session = &m_session;
    try {
        const VaultSpace space = co_await session->space(login->space);
        // Set ahead of the save, so that a notice arriving with the new password finds it equal to
        // the baseline and checkChanged() does not count it; the direct call to markFixed() below
        // does the counting.
        if (self)
            self->m_before = password;
        const VaultRecord record = VaultSites::withPassword(login->record, password, HealthSheets::now());
        co_await space.save(record, *login);
        co_await session->refresh();
    } catch (const std::exception& error) {
        if (self) {
            Toast::warn(HealthSheets::failure(error), self);
            self->m_hereButton->setEnabled(true);
        }
        co_return;
    }
    if (!self)
        co_return;
    // Copied before the page opens, so the password is ready to paste when the browser comes up.
    SafeClipboard::shared().copy(password, t(QStringLiteral("The new password"), QStringLiteral("كلمة المرور الجديدة")), self);
    if (const std::optional<QUrl> page = VaultSites::changePasswordPage(login->record))
        HealthSheets::open(*page);
    Toast::show(t(QStringLiteral("Saved and copied. Paste it on the site's change-password page."),
                    QStringLiteral("حُفظت ونُسخت. الصقها في صفحة تغيير كلمة المرور على الموقع.")),
        QStringLiteral("key.fill"), self);
    self->markFixed();
    self->m_hereButton->setEnabled(true);
}

void FixRunSheet::markFixed()
{
    ++m_fixed;
    m_before.reset();
    // Until the timer fires, m_index still points at the fixed login and m_before is empty, so any
    // notice would look like a new change; this flag keeps checkChanged() out.
    m_moving = true;
    QNMotion::success(glass());
    if (QWidget* top = window()) {
        top->raise();
        top->activateWindow();
    }
    m_progress->setText(t(QStringLiteral("Fixed. %1 done.").arg(m_fixed), QStringLiteral("أُصلحت. تم %1.").arg(VaultL::n(m_fixed))));
    // The move on waits for the tick; it is bound to the sheet, so a closed sheet does nothing.
    const int at = m_index;
    // m_moving is cleared before the index check, or a skip during the pause would leave
    // checkChanged() shut out for the logins that follow. If Skip took the index from 3 to 4 in
    // those 1.2 seconds, the step is already made, and another would pass over login 4 without
    // showing it.
    QTimer::singleShot(1200, this, [this, at] {
        m_moving = false;
        if (m_index != at)
            return;
        ++m_index;
        showCurrent();
    });
}

void FixRunSheet::dismiss()
{
    // From here on a changed password is no longer counted and does not bring the window to the
    // front. Emptying the handle leaves the destructor nothing to cut.
    disconnect(m_watch);
    m_watch = {};
    Sheet::dismiss();
}
