/*
 * Works through a queue of logins fixed when the sheet is made; m_index says which one is on show.
 * The buttons act on current(), and keep() and closedIt() step the index and call showCurrent(),
 * which fills the labels or, past the last login, hands over to finish(). When a login was last
 * used is kept outside the sheet, behind seams(). Trashing and refreshing are coroutines that can
 * outlast the sheet, so they hold on to the session rather than to the sheet.
 */
#include "healthviews/CloseAccountsSheet.h"

#include "app/session/VaultSession.h"
#include "app/views/Card.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "app/views/WrapLabel.h"
#include "platform/SeamSlots.h"
#include "text/QNLanguage.h"
#include "text/RawEnum.h"
#include "text/VaultL.h"
#include "core/logins/VaultSignInWith.h"
#include "core/logins/VaultSmartList.h"
#include "core/account/VaultSpace.h"
#include "text/VaultTime.h"
#include "design/messages/QNToast.h"
#include "healthviews/HealthSheets.h"

#include <QPointer>
#include <QUrlQuery>

namespace {

using VaultL::t;

// Self-contained tasks: the sheet may be gone by the time they end, and their failures are not
// the person's concern.
QCoro::Task<void> refreshQuietly(VaultSession* session)
{
    // The caller drops the returned task, so nobody is left to receive an exception; a failed
    // refresh has to end here.
    try {
        co_await session->refresh();
    } catch (const std::exception&) {
    }
}

// The later of last use and last change. With no recorded use, -1e18 lies far below any real time,
// so the change time wins: used at 700 and changed at 900 gives 900, and so does never used and
// changed at 900.
double lastTouched(const VaultEntry& entry)
{
    const auto& used = CloseAccountsSheet::seams().lastUsed;
    const std::optional<double> at = used ? used(entry) : std::nullopt;
    return std::max(at.value_or(-1e18), entry.updated);
}

} // namespace

// One set for the whole process, handed out by reference. The slots are read at the moment of use,
// so filling one also affects a sheet that is already open.
CloseAccountsSheet::Seams& CloseAccountsSheet::seams()
{
    static Seams made;
    return made;
}

CloseAccountsSheet::CloseAccountsSheet(VaultSession& session, QList<VaultEntry> queue)
    : Sheet(600, t(QStringLiteral("Close accounts you don't use"), QStringLiteral("أغلق الحسابات التي لا تستخدمها")),
        t(QStringLiteral("Fewer accounts, fewer places your details can leak from. Close it on the site, then move the "
                         "login to the Trash."),
            QStringLiteral("حسابات أقل، أماكن أقل قد تتسرب منها بياناتك. أغلقه في الموقع، ثم انقل تسجيل الدخول إلى "
                           "سلة المهملات.")))
    , m_session(session)
    , m_queue(std::move(queue))
{
    const HealthSheets::Steps views = HealthSheets::addSteps(this, QN::text2(), 2);
    m_progress = views.progress;
    m_bar = views.bar;
    m_name = views.name;
    m_who = views.who;
    m_when = views.third;

    m_openButton = new QNButton(t(QStringLiteral("Open the site"), QStringLiteral("افتح الموقع")),
        QNButton::Kind::secondary, QNButton::Size::small, QStringLiteral("safari"));
    m_openButton->setToolTip(t(QStringLiteral("Opens the site, to close the account in its settings"),
        QStringLiteral("يفتح الموقع، لإغلاق الحساب من إعداداته")));
    connect(m_openButton, &QPushButton::clicked, this, [this] { openSite(); });
    m_howButton = new QNButton(t(QStringLiteral("How to close it"), QStringLiteral("كيف تغلقه")), QNButton::Kind::quiet,
        QNButton::Size::small, QStringLiteral("questionmark.circle"));
    m_howButton->setToolTip(t(QStringLiteral("Searches the web for how to close an account on this site (only the "
                                             "site's name is searched)"),
        QStringLiteral("يبحث في الويب عن طريقة إغلاق حساب على هذا الموقع (يُبحث باسم الموقع فقط)")));
    connect(m_howButton, &QPushButton::clicked, this, [this] { howTo(); });
    add(UI::stack({m_openButton, m_howButton}, QNSpace::s, false));

    QNButton* close = UI::button(t(QStringLiteral("Close"), QStringLiteral("أغلق")), false, QNButton::Size::regular,
        [this] { dismiss(); });
    close->setToolTip(t(QStringLiteral("Stop here"), QStringLiteral("توقّف هنا")));
    markCancel(close);
    m_keepButton = UI::button(t(QStringLiteral("Keep it"), QStringLiteral("احتفظ به")), false,
        QNButton::Size::regular, [this] { keep(); });
    m_keepButton->setToolTip(t(QStringLiteral("You still use it: it leaves this list for a year"),
        QStringLiteral("ما زلت تستخدمه: يخرج من هذه القائمة لمدة سنة")));
    // One button with two roles: once finish() has set m_ended and retitled it Done, a press
    // closes the sheet instead of looking for a login to trash.
    m_closedButton = UI::button(t(QStringLiteral("I've closed it"), QStringLiteral("أغلقته")), true,
        QNButton::Size::regular, [this] {
            if (m_ended)
                dismiss();
            else
                closedIt();
        });
    m_closedButton->setDefault(true);
    m_closedButton->setToolTip(t(QStringLiteral("Moves this login to the Trash, with Undo"),
        QStringLiteral("ينقل تسجيل الدخول هذا إلى سلة المهملات، مع إمكانية التراجع")));
    addButtons({close, m_keepButton, m_closedButton});
    // Has to come last: showCurrent() touches the buttons made above, and their pointers hold no
    // value until then.
    showCurrent();
}

QLabel* CloseAccountsSheet::progress() const { return m_progress; }
QLabel* CloseAccountsSheet::name() const { return m_name; }
QLabel* CloseAccountsSheet::who() const { return m_who; }
QLabel* CloseAccountsSheet::when() const { return m_when; }

// The smart list decides what counts as unused; this keeps only its members in the "vault" space
// that nobody else shared. The result holds copies, so a session refresh does not shift the queue
// under an open sheet.
QList<VaultEntry> CloseAccountsSheet::unused(const VaultSession& session, double now)
{
    const auto& snapshot = session.snapshot();
    QHash<QUuid, VaultEntry> byId;
    for (const VaultEntry& entry : snapshot.entries)
        byId.insert(entry.id, entry);
    // The smart list asks by id while the slot wants the whole entry, so byId bridges the two. An
    // unknown id or an empty slot answers that no use is recorded. The lambda borrows byId and
    // must not outlive this call.
    const VaultSmartList::LastUsed lastUsed = [&byId](const QUuid& id) -> std::optional<double> {
        const auto& used = seams().lastUsed;
        const auto found = byId.constFind(id);
        if (!used || found == byId.constEnd())
            return std::nullopt;
        return used(*found);
    };
    QList<VaultEntry> out;
    for (const VaultEntry& entry :
        VaultSmartList::notUsed().members(snapshot.entries, lastUsed, snapshot.findings, now))
        if (entry.space == QStringLiteral("vault") && !entry.sharedBy)
            out.append(entry);
    return out;
}

CloseAccountsSheet* CloseAccountsSheet::openOver(QWidget* over)
{
    return openOver(over, VaultSession::shared());
}

CloseAccountsSheet* CloseAccountsSheet::openOver(QWidget* over, VaultSession& session)
{
    // The queue is worked out before any sheet exists; an empty one gives a notice and a null
    // pointer, which callers have to expect.
    QList<VaultEntry> queue = unused(session, HealthSheets::now());
    if (queue.isEmpty()) {
        Toast::show(t(QStringLiteral("Every login was used in the last year."),
                        QStringLiteral("استُخدم كل تسجيل دخول خلال السنة الماضية.")),
            QStringLiteral("checkmark.circle.fill"), over);
        return nullptr;
    }
    auto* sheet = new CloseAccountsSheet(session, std::move(queue));
    sheet->present(over);
    return sheet;
}

// Empty once the index has passed the last login, and from the start for an empty queue. The other
// methods take this as the sign that the run is over.
std::optional<VaultEntry> CloseAccountsSheet::current() const
{
    if (m_index >= m_queue.size())
        return std::nullopt;
    return m_queue.at(m_index);
}

QString CloseAccountsSheet::site() const
{
    const std::optional<VaultEntry> login = current();
    return login ? HealthSheets::host(login->record) : QString();
}

void CloseAccountsSheet::showCurrent()
{
    const std::optional<VaultEntry> login = current();
    if (!login) {
        finish();
        return;
    }
    const qsizetype n = m_queue.size();
    m_progress->setText(t(QStringLiteral("%1 of %2 · %3 closed").arg(m_index + 1).arg(n).arg(m_closed),
        QStringLiteral("%1 من %2، أُغلق %3").arg(VaultL::n(m_index + 1), VaultL::n(n), VaultL::n(m_closed))));
    // Counts the logins already dealt with, not the one on show: at the third of four the text
    // says 3 of 4 while the bar stands at 2/4, a half. n is not zero here, since current() found a
    // login.
    m_bar->setFraction(double(m_index) / double(n));
    m_name->setText(login->record.title);
    m_who->setText(HealthSheets::who(login->record));
    QString when = t(QStringLiteral("Last used or changed "), QStringLiteral("آخر استخدام أو تغيير "))
        + VaultTime::relative(lastTouched(*login), HealthSheets::now(), QNLanguage::localeName()) + QStringLiteral(".");
    if (const std::optional<VaultSignInWith::Provider> provider = VaultSignInWith::provider(login->record))
        when += t(QStringLiteral(" You sign in with "), QStringLiteral(" تسجّل الدخول عبر "))
            + QString(rawValue(*provider)) + QStringLiteral(".");
    m_when->setText(when);
    // Set for each login, since the one before may have left the buttons the other way.
    const bool hasSite = !site().isEmpty();
    m_openButton->setEnabled(hasSite);
    m_howButton->setEnabled(hasSite);
    fit();
}

void CloseAccountsSheet::openSite()
{
    const QString host = site();
    if (host.isEmpty())
        return;
    // Built from the host alone, with the scheme set here, so a path or query in the saved address
    // does not reach the browser.
    QUrl address;
    address.setScheme(QStringLiteral("https"));
    address.setHost(host);
    HealthSheets::open(address);
}

// The name goes into a fixed English question whatever the interface language: "Example" gives the
// q item "how to delete my Example account".
QUrl CloseAccountsSheet::searchFor(const QString& name)
{
    QUrl address;
    address.setScheme(QStringLiteral("https"));
    address.setHost(seams().searchHost);
    address.setPath(QStringLiteral("/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), QStringLiteral("how to delete my ") + name + QStringLiteral(" account"));
    address.setQuery(query);
    return address;
}

void CloseAccountsSheet::howTo()
{
    const std::optional<VaultEntry> login = current();
    HealthSheets::open(searchFor(login ? login->record.title : site()));
}

void CloseAccountsSheet::keep()
{
    const std::optional<VaultEntry> login = current();
    if (!login)
        return;
    // With an empty slot the login is still passed over in this run, but nothing is recorded, so
    // it can turn up again in the next one.
    if (seams().noteUsed)
        seams().noteUsed(*login);
    ++m_index;
    showCurrent();
}

// Counts the login only once the move to the Trash has succeeded; on failure the same login stays
// on show and the button works again. `login` is a copy in the coroutine's own frame, so it stays
// valid if the sheet goes away during a wait.
QCoro::Task<void> CloseAccountsSheet::closedIt()
{
    const std::optional<VaultEntry> login = current();
    // The disabled button doubles as the busy flag: a second call while the first is waiting ends
    // here, so one login is not trashed and counted twice.
    if (!login || !m_closedButton->isEnabled())
        co_return;
    m_closedButton->setEnabled(false);
    QPointer<CloseAccountsSheet> self(this);
    VaultSession* session = &m_session;
    try {
        const VaultSpace space = co_await session->space(login->space);
        co_await space.trash(*login);
    } catch (const std::exception& error) {
        if (self) {
            Toast::warn(HealthSheets::failure(error), self);
            self->m_closedButton->setEnabled(true);
        }
        co_return;
    }
    if (!self)
        co_return;
    self->m_trashed.append(*login);
    ++self->m_closed;
    Toast::show(login->record.title + t(QStringLiteral(" is in the Trash."), QStringLiteral(" في سلة المهملات.")),
        QStringLiteral("trash.fill"), self);
    ++self->m_index;
    self->showCurrent();
    // Enabled only after the next step is on show. At the end of the queue finish() has by now
    // turned this button into Done, which needs enabling just the same.
    self->m_closedButton->setEnabled(true);
}

void CloseAccountsSheet::finish()
{
    m_ended = true;
    m_bar->setFraction(1);
    m_progress->setText(t(QStringLiteral("All done"), QStringLiteral("اكتمل")));
    m_name->setText(m_closed > 0 ? t(QStringLiteral("%1 closed.").arg(m_closed),
                                       QStringLiteral("أُغلق ") + VaultL::n(m_closed) + QStringLiteral("."))
                                 : t(QStringLiteral("Nothing closed this time."), QStringLiteral("لم يُغلق شيء هذه المرة.")));
    m_who->setText(m_closed > 0 ? t(QStringLiteral("Their logins are in the Trash for now, if you need one back."),
                                      QStringLiteral("تسجيلات دخولها في سلة المهملات الآن، إن احتجت أحدها."))
                                : QString());
    m_when->clear();
    m_openButton->hide();
    m_howButton->hide();
    m_keepButton->hide();
    m_closedButton->setTitle(t(QStringLiteral("Done"), QStringLiteral("تم")));
    refreshLater();
    fit();
}

// The dropped task runs on by itself with only the session pointer, so the session must outlive
// the refresh but the sheet need not.
void CloseAccountsSheet::refreshLater()
{
    ++m_refreshes;
    refreshQuietly(&m_session);
}

void CloseAccountsSheet::dismiss()
{
    // m_trashed is not emptied during the run, so stopping halfway after one closed login still
    // refreshes the session; with nothing moved, no refresh starts here.
    if (!m_trashed.isEmpty())
        refreshLater();
    Sheet::dismiss();
}

RARIV_INSTALLED(CloseAccountsSheet::seams())
