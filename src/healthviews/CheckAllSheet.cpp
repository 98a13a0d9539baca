/*
 * Shows a sheet that checks API keys with their providers and looks up website names, then lists
 * what failed so that the ticked items can be moved to the Trash. Opening the sheet starts the
 * run, which copies what it needs from the session and works through the keys, then the sites, one
 * at a time. Each failure becomes a row with a tick box, and the main button follows the number of
 * ticks. The tick boxes and the failed entries are two lists paired by index, so they must grow
 * together. The sheet may be closed during any wait, so code after one must not assume it still
 * exists.
 */
#include "healthviews/CheckAllSheet.h"

#include "app/main/MainViewHost.h"
#include "app/session/VaultSession.h"
#include "app/views/Card.h"
#include "app/views/InitialTile.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "app/views/WrapLabel.h"
#include "core/account/VaultSpace.h"
#include "core/apikeys/VaultCheck.h"
#include "design/display/QNOrbLoader.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/ScrollArea.h"
#include "platform/BlockingPool.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"

#include <QCheckBox>
#include <QCoroFuture>
#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace {

using VaultL::t;

// Narrower than a test for the Trash and for sharing: an entry from any space other than "vault"
// is left out as well.
bool own(const VaultEntry& entry)
{
    return !entry.trashed && entry.space == QStringLiteral("vault") && !entry.sharedBy;
}

// Logins with the same host are gathered here so that the name is looked up once for all of them.
struct Site {
    QString host;
    QList<VaultEntry> logins;
};

} // namespace

// Only builds the widgets; the labels of the progress panel and the summary stay empty until run
// fills them.
CheckAllSheet::CheckAllSheet(VaultSession& session, MainViewHost* owner)
    : Sheet(600, t(QStringLiteral("Check everything"), QStringLiteral("افحص كل شيء")),
        t(QStringLiteral("API keys are asked of their own provider. Websites are looked up to see they still exist. "
                         "Rariv never signs in with your passwords."),
            QStringLiteral("تُسأل مفاتيح API لدى مزوّدها نفسه. ويُبحث عن المواقع للتأكد من أنها ما زالت موجودة. لا "
                           "يسجّل Rariv الدخول بكلمات مرورك أبداً.")))
    , m_session(session)
    , m_owner(owner)
{
    // The progress panel: the kit's loader beside what is being checked, over a bar.
    auto* activity = new Card(QN::fill(), QNRadius::small);
    m_loader = new QNOrbLoader(28, QNOrbLoader::Mode::spin);
    m_loader->setFixedSize(28, 28);
    m_activityTitle = UI::label({}, QNType::Role::body, QFont::DemiBold);
    m_activityDetail = UI::label({}, QNType::Role::caption, QFont::Normal, QN::text2(), 2);
    m_activityBar = new UsageBar;
    m_activityBar->setProgress(true);
    m_activityBar->setFixedHeight(6);
    m_activityBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QWidget* words = UI::stack({m_activityTitle, m_activityDetail}, 2);
    words->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QWidget* top = UI::stack({m_loader, words}, 10, false);
    UI::pin(UI::stack({top, m_activityBar}, QNSpace::s), activity, QNSpace::m);
    Sheet::add(activity, std::nullopt, true);

    m_summary = UI::label({}, QNType::Role::body, QFont::Normal, QN::text(), 3);
    Sheet::add(m_summary, std::nullopt, true);

    m_list = new QWidget;
    auto* column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The stretch stays the last item of the column and pushes the rows to the top; add relies on
    // it being there.
    column->addStretch(1);
    QScrollArea* scroll = ScrollArea::around(m_list, 260);
    Sheet::add(scroll, std::nullopt, true);

    m_mainButton = UI::button(t(QStringLiteral("Move to the Trash"), QStringLiteral("انقل إلى سلة المهملات")), true,
        QNButton::Size::regular, [this] { trashPicked(); });
    m_mainButton->setDefault(true);
    // Disabled until retitle finds at least one ticked row.
    m_mainButton->setEnabled(false);
    QNButton* done = UI::button(t(QStringLiteral("Done"), QStringLiteral("تم")), false, QNButton::Size::regular,
        [this] { dismiss(); });
    markCancel(done);
    addButtons({done, m_mainButton});
}

QLabel* CheckAllSheet::summary() const { return m_summary; }
QLabel* CheckAllSheet::activityTitle() const { return m_activityTitle; }
QLabel* CheckAllSheet::activityDetail() const { return m_activityDetail; }

CheckAllSheet* CheckAllSheet::openOver(QWidget* over, MainViewHost* owner)
{
    return openOver(over, VaultSession::shared(), owner ? owner : HealthSheets::mainView());
}

// The task of run is not awaited. QCoro starts it at once, up to its first suspension, and the
// rest goes on from the event loop after the sheet has been returned.
CheckAllSheet* CheckAllSheet::openOver(QWidget* over, VaultSession& session, MainViewHost* owner)
{
    auto* sheet = new CheckAllSheet(session, owner);
    sheet->present(over);
    sheet->run();
    return sheet;
}

// Hands out a reference to the one stored look-up, so assigning to it replaces the look-up for
// every sheet. It answers true when the host name does not exist.
std::function<bool(const QString&)>& CheckAllSheet::nameUnknown()
{
    static std::function<bool(const QString&)> lookup = [](const QString& host) {
        // This only resolves the name and opens no connection. AF_UNSPEC accepts an IPv4 or an
        // IPv6 address, so a host with either one counts as found.
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int code = getaddrinfo(host.toUtf8().constData(), "443", &hints, &found);
        if (found)
            freeaddrinfo(found);
        // Only EAI_NONAME counts as gone. Other errors, such as the temporary failure EAI_AGAIN,
        // say nothing about the site, so they must not put its logins on the list.
        return code == EAI_NONAME;
    };
    return lookup;
}

// getaddrinfo blocks, so it runs on the pool while the interface stays responsive. The look-up and
// the host are copied into the task, and nothing of the sheet is used after the wait, so closing
// the sheet does not disturb it.
QCoro::Task<bool> CheckAllSheet::siteGone(QString host)
{
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    const std::function<bool(const QString&)> lookup = nameUnknown();
    QFuture<bool> answer = QtConcurrent::run(&BlockingPool::shared(), [lookup, host] { return lookup(host); });
    const bool gone = co_await answer;
    co_return gone;
}

// done is the number, counted from 1, of the item now being checked, so the bar shows the items
// before it: the third of four gives 2/4, or half. A total of 0 gives an empty bar instead of a
// division by zero.
void CheckAllSheet::update(int done, int of, const QString& on, const QString& verb)
{
    m_activityDetail->setText(verb + QStringLiteral(" ") + on + VaultL::dot() + VaultL::n(done)
        + t(QStringLiteral(" of "), QStringLiteral(" من ")) + VaultL::n(of));
    m_activityBar->setFraction(of > 0 ? double(done - 1) / double(of) : 0);
}

// The entries are copied into locals before the first wait, so a refresh of the vault during the
// run does not change the lists being walked.
QCoro::Task<void> CheckAllSheet::run()
{
    QList<VaultEntry> keys;
    QList<Site> sites;
    QHash<QString, int> siteAt;
    for (const VaultEntry& entry : m_session.snapshot().entries) {
        if (!own(entry))
            continue;
        if (entry.record.kind == VaultRecord::Kind::secret) {
            // A key that VaultCheck cannot check is left out of the lists and of the totals.
            if (VaultCheck::canCheck(entry.record.provider(), entry.record.value(QStringLiteral("Value")).value_or(QString())))
                keys.append(entry);
        } else if (entry.record.kind == VaultRecord::Kind::login) {
            const QString host = HealthSheets::host(entry.record);
            if (host.isEmpty())
                continue;
            // The map holds indexes rather than pointers, because sites may move its elements as
            // it grows.
            if (!siteAt.contains(host)) {
                siteAt.insert(host, int(sites.size()));
                sites.append({host, {}});
            }
            sites[siteAt.value(host)].logins.append(entry);
        }
    }
    // Sites are counted by host here: three logins on one host are one step of the progress.
    const int k = int(keys.size());
    const int s = int(sites.size());
    const int total = k + s;
    m_running = true;
    m_loader->restart();
    m_loader->show();
    m_activityTitle->setText(t(QStringLiteral("Checking everything"), QStringLiteral("جارٍ فحص كل شيء")));
    m_activityDetail->setText(t(QStringLiteral("Keys with their own providers, websites by name. Nothing is signed in to."),
        QStringLiteral("المفاتيح لدى مزوّديها، والمواقع بأسمائها. لا يُسجَّل الدخول إلى أي شيء.")));
    m_activityBar->setFraction(0);
    m_summary->setText(total > 0
            ? t(QStringLiteral("Checking %1 %2 and %3 %4…")
                    .arg(k)
                    .arg(k == 1 ? QStringLiteral("key") : QStringLiteral("keys"))
                    .arg(s)
                    .arg(s == 1 ? QStringLiteral("website") : QStringLiteral("websites")),
                QStringLiteral("جارٍ فحص ")
                    + VaultL::count(k, {}, {},
                        {QStringLiteral("مفتاح واحد"), QStringLiteral("مفتاحين"), QStringLiteral("مفاتيح"),
                            QStringLiteral("مفتاحاً")})
                    + QStringLiteral(" و")
                    + VaultL::count(s, {}, {},
                        {QStringLiteral("موقع واحد"), QStringLiteral("موقعين"), QStringLiteral("مواقع"),
                            QStringLiteral("موقعاً")})
                    + QStringLiteral("…"))
            : t(QStringLiteral("Nothing to check yet."), QStringLiteral("لا شيء لفحصه بعد.")));

    // A sheet closed while the checks run ends the run at the next answer: nobody would see the
    // rest, and no request of it is left half made.
    QPointer<CheckAllSheet> self(this);
    // Lives in the coroutine's frame, so it outlasts each key check that uses it and goes away
    // when the run ends, early or not.
    QNetworkAccessManager network;
    // Counts entries, not look-ups: a working key adds one, and a site that is found adds one for
    // each of its logins.
    int works = 0;
    int unchecked = 0;
    for (int i = 0; i < k; ++i) {
        const VaultEntry& key = keys.at(i);
        const std::optional<QString> provider = key.record.provider();
        update(i + 1, total,
            key.record.title + t(QStringLiteral(" with "), QStringLiteral(" لدى "))
                + provider.value_or(t(QStringLiteral("its provider"), QStringLiteral("مزوّده"))),
            t(QStringLiteral("Checking"), QStringLiteral("جارٍ الفحص")));
        const VaultCheck::Result result = co_await VaultCheck::check(
            provider.value_or(QString()), key.record.value(QStringLiteral("Value")).value_or(QString()), &network);
        // This test has to follow the wait directly. If the sheet was closed meanwhile, its
        // widgets and members are gone, and both add and update would touch them.
        if (!self)
            co_return;
        switch (result.which) {
        case VaultCheck::Result::Case::works:
            ++works;
            break;
        // No clear answer is no verdict on the key, so it is only counted and does not appear
        // among the rows to trash.
        case VaultCheck::Result::Case::unknown:
            ++unchecked;
            break;
        // A refusal is the provider's own answer, so the row starts out ticked.
        case VaultCheck::Result::Case::refused: {
            const QString who = provider.value_or(t(QStringLiteral("The provider"), QStringLiteral("المزوّد")));
            add(key, t(QStringLiteral("%1 refused this key").arg(who), QStringLiteral("رفض %1 هذا المفتاح").arg(who)), true);
            break;
        }
        }
    }
    // Progress carries on from the keys: with two keys, the first site is item 3.
    for (int j = 0; j < s; ++j) {
        const Site& site = sites.at(j);
        update(k + j + 1, total, site.host, t(QStringLiteral("Looking up"), QStringLiteral("جارٍ البحث")));
        const bool gone = co_await siteGone(site.host);
        if (!self)
            co_return;
        if (gone) {
            // One failed look-up gives a row for each login of the host. They start unticked,
            // since a name missing here may still exist on another network.
            for (const VaultEntry& login : site.logins)
                add(login,
                    t(QStringLiteral("%1 can't be found: closed, or only reachable on a work network").arg(site.host),
                        QStringLiteral("تعذّر العثور على %1: أُغلق، أو يمكن الوصول إليه من شبكة عمل فقط").arg(site.host)),
                    false);
        } else {
            works += int(site.logins.size());
        }
    }

    // Counts rows, so two logins on one missing host are two things to look at.
    const int n = int(m_failed.size());
    m_loader->pause();
    m_loader->hide();
    m_activityBar->setFraction(1);
    m_activityTitle->setText(n > 0 ? t(QStringLiteral("%1 to look at").arg(n), QStringLiteral("%1 للمراجعة").arg(VaultL::n(n)))
                                   : t(QStringLiteral("All good"), QStringLiteral("كل شيء سليم")));
    m_activityDetail->setText(t(QStringLiteral("%1 work as they should.").arg(works),
        QStringLiteral("%1 تعمل كما ينبغي.").arg(VaultL::n(works))));
    if (n > 0) {
        QString text = t(QStringLiteral("%1 to look at. Refused keys are ticked; sites that can't be found aren't, since "
                                        "they may only be on a work network. Tick what to move to the Trash (you can "
                                        "put it back).")
                             .arg(n),
            QStringLiteral("%1 للمراجعة. المفاتيح المرفوضة محددة؛ والمواقع التي تعذّر العثور عليها غير محددة، فقد لا "
                           "تكون متاحة إلا على شبكة عمل. حدّد ما تنقله إلى سلة المهملات (يمكنك استعادته).")
                .arg(VaultL::n(n)));
        if (unchecked > 0)
            text += t(QStringLiteral(" %1 couldn't be checked right now.").arg(unchecked),
                QStringLiteral(" تعذّر فحص %1 الآن.").arg(VaultL::n(unchecked)));
        m_summary->setText(text);
    } else {
        m_summary->setText(t(QStringLiteral("All good: everything that could be checked works."),
            QStringLiteral("كل شيء سليم: كل ما أمكن فحصه يعمل.")));
    }
    m_running = false;
    // The rows ticked by the run itself reach the button only here, as add does not call retitle
    // for them. The sheet is fitted last, when its texts and rows are final.
    retitle();
    fit();
}

// Appends to m_ticks and m_failed in the same call; trashPicked finds the entry of a tick box by
// its position, so neither list may change without the other.
void CheckAllSheet::add(const VaultEntry& entry, const QString& reason, bool ticked)
{
    auto* tick = new QCheckBox;
    const QString title = entry.record.title.isEmpty() ? t(QStringLiteral("this one"), QStringLiteral("هذا")) : entry.record.title;
    const QString tip = t(QStringLiteral("Move %1 to the Trash").arg(title), QStringLiteral("انقل %1 إلى سلة المهملات").arg(title));
    tick->setToolTip(tip);
    tick->setAccessibleName(tip);
    // Set before the signal is connected, so the starting state does not trigger retitle; only
    // later changes do.
    tick->setChecked(ticked);
    connect(tick, &QCheckBox::toggled, this, [this] { retitle(); });
    m_ticks.append(tick);
    m_failed.append({entry, reason});
    InitialTile* tile = InitialTile::forRecord(entry.record, 26);
    tile->setFixedSize(26, 26);
    QWidget* words = UI::stack({UI::label(entry.record.title, QNType::Role::body, QFont::DemiBold),
                                   UI::label(reason, QNType::Role::caption, QFont::Normal, QN::warnText())},
        1);
    words->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QWidget* row = UI::stack({tick, tile, words}, 10, false);
    auto* column = static_cast<QVBoxLayout*>(m_list->layout());
    // The last index belongs to the stretch, so inserting there puts the new row below the earlier
    // rows and above the stretch.
    column->insertWidget(column->count() - 1, row);
    QNMotion::enter(row);
}

// Derives the button's state from the boxes each time, so no separate count has to be kept. During
// a move the button stays disabled whatever is ticked.
void CheckAllSheet::retitle()
{
    const int count = int(std::count_if(m_ticks.begin(), m_ticks.end(), [](QCheckBox* box) { return box->isChecked(); }));
    m_mainButton->setEnabled(count > 0 && !m_moving);
    m_mainButton->setTitle(count > 0 ? t(QStringLiteral("Move %1 to the Trash").arg(count),
                                           QStringLiteral("انقل %1 إلى سلة المهملات").arg(VaultL::n(count)))
                                     : t(QStringLiteral("Move to the Trash"), QStringLiteral("انقل إلى سلة المهملات")));
}

void CheckAllSheet::demoTickAll()
{
    for (QCheckBox* box : m_ticks) {
        // Blocks the toggled signal of each box, so the button is updated once after the loop
        // instead of for every row.
        const QSignalBlocker quiet(box);
        box->setChecked(true);
    }
    retitle();
}

QCoro::Task<void> CheckAllSheet::trashPicked()
{
    // Copies the entries before the wait, so that the move and a later Undo deal with exactly what
    // was ticked at the click.
    QList<VaultEntry> picked;
    for (int i = 0; i < m_ticks.size(); ++i)
        if (m_ticks.at(i)->isChecked())
            picked.append(m_failed.at(i).first);
    // m_moving turns away a second call while the first is still waiting, so the same entries are
    // not moved twice.
    if (picked.isEmpty() || m_moving)
        co_return;
    m_moving = true;
    m_mainButton->setEnabled(false);
    // Session and owner are copied out of the sheet because it may be gone once the change has
    // finished; from there on only locals are used.
    VaultSession* session = &m_session;
    const HealthSheets::Owner owner = m_owner;
    // The work captures locals by reference, which holds because this coroutine stays suspended
    // until the change is done. m_moving has to be cleared before retitle runs, or the button
    // would stay disabled.
    const bool moved = co_await HealthSheets::change(
        this, *session,
        [&]() -> QCoro::Task<void> {
            for (const VaultEntry& entry : picked) {
                const VaultSpace space = co_await session->space(entry.space);
                co_await space.trash(entry);
            }
        },
        [this] { m_moving = false; }, [this] { retitle(); });
    // Without a completed change there is no offer to undo.
    if (!moved)
        co_return;
    MainViewHost* host = owner.get();
    if (!host)
        co_return;
    const int n = int(picked.size());
    // The Undo may run long after this coroutine has ended, so it holds its own copy of the
    // entries and a plain pointer to the session, which must outlive the offer.
    host->offerUndo(t(QStringLiteral("Moved %1 that didn't work to the Trash.").arg(n),
                        QStringLiteral("نُقل %1 مما لا يعمل إلى سلة المهملات.").arg(VaultL::n(n))),
        [session, picked]() -> QCoro::Task<void> {
            for (const VaultEntry& entry : picked) {
                const VaultSpace space = co_await session->space(entry.space);
                co_await space.untrash(entry);
            }
        });
}

RARIV_LONE_SLOT(CheckAllSheet::nameUnknown)
