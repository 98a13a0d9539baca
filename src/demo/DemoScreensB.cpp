// Screens 15 to 23, 27 and 28 of the tour: the security check and a duplicate, checking everything
// (to the Trash and back), merging duplicates (and back), a one-time share and a request from the
// second test person, the fill card beside the floating button, the home and office places, and
// bringing in API keys from a pasted .env text.
#include "app/session/VaultSession.h"
#include "app/views/Sheet.h"
#include "core/sites/VaultSites.h"
#include "demo/DemoData.h"
#include "demo/DemoRun.h"
#include "design/messages/Tooltips.h"
#include "fill/card/FillPill.h"
#include "fill/engine/FillHelper.h"
#include "fill/reach/Floater.h"
#include "healthviews/CheckAllSheet.h"
#include "import/KeysSheet.h"
#include "platform_gui/fill/DesktopWindows.h"
#include "platform_gui/fill/InputSender.h"
#include "platform_gui/fill/MemoryAccessibility.h"
#include "sharing/OncePanel.h"
#include "window/MainView.h"
#include "window/VaultWindowController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace VaultDemo {

namespace {

const QString netflixPassword = QStringLiteral("Autumn-Lakes-87");
const QString stalePassword = QStringLiteral("Stale-Keystone-2");
const QString fromChrome = QStringLiteral("From Chrome");

// The .env text pasted into the keys sheet. The keys are placeholders in each provider's form.
QString envText()
{
    return QStringList {
        QStringLiteral("# Quenor site"),
        QStringLiteral("RESEND_API_KEY=re_Dm7kQ2vX9pL4sT8wY3nB6hJ"), // 26
        QStringLiteral("export DATABASE_URL=\"postgres://site:mock-word@db.") + DemoData::webDomain
            + QStringLiteral(":5432/site\""),
        QStringLiteral("PUBLIC_SITE_NAME=Quenor"),
        QStringLiteral("my openai key sk-proj-R4nD0mF1ll3rT3xtQw8Zx2Lm"), // 32
        QString(),
        QStringLiteral("# Shop"),
        QStringLiteral("STRIPE_SECRET_KEY=sk_test_51DemoK3yF1ll3rAbCdEf90"), // 30
        QStringLiteral("STRIPE_PUBLISHABLE_KEY=pk_test_51DemoP4bF1ll3rGhIjKl12"), // 30
        QStringLiteral("AWS_ACCESS_KEY_ID: AKIADEMO7EXAMPLE2Q4Z"), // 20
    }
        .join(QLatin1Char('\n'));
}

VaultRecord netflix(const QString& password, const QString& notes)
{
    VaultRecord record(VaultRecord::Kind::login, QStringLiteral("Netflix"));
    record.fields = {
        {QStringLiteral("Website"), QStringLiteral("https://www.netflix.") + DemoData::webDomain},
        {QStringLiteral("Username"), DemoData::email},
        {QStringLiteral("Password"), password, true},
    };
    record.notes = notes;
    return record;
}

// The sheet attached to the main window now, the newest when there are several.
QWidget* visibleSheet(const Run& run)
{
    const QList<QWidget*> sheets = Tooltips::sheets(run.window());
    for (auto it = sheets.rbegin(); it != sheets.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

void dismissVisibleSheet(const Run& run)
{
    if (auto* sheet = qobject_cast<Sheet*>(visibleSheet(run)))
        sheet->dismiss();
}

int notTrashed(const Run& run)
{
    int n = 0;
    for (const VaultEntry& entry : run.session->snapshot().entries)
        if (!entry.trashed)
            ++n;
    return n;
}

QList<VaultHealth::Finding> duplicateFindings(const Run& run)
{
    QList<VaultHealth::Finding> out;
    for (const VaultHealth::Finding& finding : run.session->snapshot().findings)
        if (finding.problem == VaultHealth::Problem::duplicate)
            out.append(finding);
    return out;
}

QString text(QWidget* view)
{
    if (auto* label = qobject_cast<QLabel*>(view))
        return label->text();
    if (auto* field = qobject_cast<QLineEdit*>(view))
        return field->text();
    return {};
}

// The check's summary: "All good" or "… to look at", in either language of the interface.
bool showsSummary(QWidget* sheet)
{
    if (!sheet)
        return false;
    return firstDescendant(sheet, [](QWidget* view) {
        const QString shown = text(view);
        return shown.contains(QLatin1String("All good")) || shown.contains(QLatin1String("to look at"))
            || shown.contains(QStringLiteral("كل شيء سليم")) || shown.contains(QStringLiteral("للمراجعة"));
    }) != nullptr;
}

const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

// Waits for a state for at most `seconds`, without failing when it does not come: the counts that
// follow then say what the screen shows.
QCoro::Task<void> settle(std::function<bool()> state, double seconds)
{
    for (int i = 0; i < int(seconds / 0.2) && !state(); ++i)
        co_await pause(0.2);
}

// The check of every site asks whether its name exists. The demo's sites are all under domains
// reserved for examples, whose names below the bare domain never resolve; the run answers that
// here instead of asking the network, so nothing leaves the machine and every run flags the same.
bool underExampleDomain(const QString& host)
{
    // A lookup takes a moment, as the network's would, so the check can be seen at work.
    QThread::msleep(500);
    const QString name = host.toLower();
    for (const char* domain : {"example.com", "example.net", "example.org", "example", "test", "invalid"})
        if (name.endsWith(QLatin1Char('.') + QLatin1String(domain)))
            return true;
    return false;
}

// A fill engine over an empty in-memory desktop: the fill card needs one to exist, and the demo
// never watches the real desktop.
std::unique_ptr<FillHelper> demoEngine()
{
    FillHelper::Services services;
    services.fields = std::make_shared<PageFields>(PageFields::Services {std::make_shared<MemoryAccessibility>(),
        std::make_shared<MemoryDesktopWindows>(), std::make_shared<MemoryInputSender>()});
    services.unlocked = [] { return VaultSession::shared().isUnlocked(); };
    services.entries = [] { return VaultSession::shared().snapshot().entries; };
    services.incoming = [] { return VaultSession::shared().snapshot().incoming; };
    return std::make_unique<FillHelper>(std::move(services));
}

// Selects a row once the list shows it: a shelf just chosen may list its rows a moment later.
QCoro::Task<void> selectWhenShown(Run& run, QString key)
{
    const auto shown = [&run, &key] {
        const QList<Row>& rows = run.main()->shown();
        return std::any_of(rows.begin(), rows.end(), [&key](const Row& row) { return row.key() == key; });
    };
    co_await settle(shown, 5);
    run.main()->selectKey(key);
}

QCoro::Task<void> securityCheck(Run& run)
{
    dismissVisibleSheet(run);
    run.main()->choose(Shelf::fixed(Shelf::Case::health));
    if (const auto mail = run.entryTitled(QStringLiteral("Mail"), true))
        co_await selectWhenShown(run, Row::key(mail->id));
    co_await shot(QStringLiteral("15-security-check"), run.controller);

    const QList<VaultHealth::Finding> duplicates = duplicateFindings(run);
    if (!duplicates.isEmpty() && !duplicates.first().entries.isEmpty())
        co_await selectWhenShown(run, Row::key(duplicates.first().entries.first().id));
    co_await shot(QStringLiteral("16-duplicate"), run.controller);
}

QCoro::Task<void> checkAndMerge(Run& run)
{
    // Two copies of one login: the older one first, so the current one is the newer save.
    co_await run.space->save(netflix(stalePassword, fromChrome));
    co_await run.space->save(netflix(netflixPassword, QString()));
    co_await run.session->refresh();
    // The findings may be worked out off the main thread after the refresh.
    co_await settle([&run] { return !duplicateFindings(run).isEmpty(); }, 5);

    const int before = notTrashed(run);
    const int groupsBefore = int(duplicateFindings(run).size());

    const auto lookup = CheckAllSheet::nameUnknown();
    CheckAllSheet::nameUnknown() = underExampleDomain;
    run.main()->checkAll();
    co_await pause(0.6);
    co_await shot(QStringLiteral("16b-checking"), run.controller);
    for (int look = 0; look < 150; ++look) {
        if (showsSummary(visibleSheet(run)))
            break;
        co_await pause(0.2);
    }
    co_await shot(QStringLiteral("16c-check-results"), run.controller);

    int flagged = 0;
    if (QPointer<CheckAllSheet> check = qobject_cast<CheckAllSheet*>(visibleSheet(run))) {
        flagged = check->demoFailedCount();
        check->demoTickAll();
        co_await check->trashPicked();
    }
    co_await pause(1.5);
    say(QStringLiteral("CLEAN check flagged=%1 trashed=%2").arg(flagged).arg(before - notTrashed(run)));
    flush();
    co_await shot(QStringLiteral("16d-trashed-undo"), run.controller);
    run.main()->demoUndo();
    co_await pause(1.5);
    co_await settle([&run, before] { return notTrashed(run) == before; }, 10);
    CheckAllSheet::nameUnknown() = lookup;
    say(QStringLiteral("CLEAN undo restored=%1").arg(QLatin1String(yesNo(notTrashed(run) == before))));
    flush();

    run.main()->choose(Shelf::fixed(Shelf::Case::health));
    co_await run.main()->mergeDuplicates();
    co_await pause(2);
    co_await settle([&run] { return duplicateFindings(run).isEmpty(); }, 5);
    bool kept = false, history = false, notes = false;
    if (const auto entry = run.entryTitled(QStringLiteral("Netflix"), true)) {
        const VaultRecord& record = entry->record;
        kept = record.value(QStringLiteral("Password")) == netflixPassword;
        if (record.history)
            for (const VaultRecord::Past& past : *record.history)
                history = history || past.value == stalePassword;
        notes = record.notes.contains(fromChrome);
    }
    say(QStringLiteral("CLEAN merge kept=%1 history=%2 notes=%3")
            .arg(QLatin1String(yesNo(kept)), QLatin1String(yesNo(history)), QLatin1String(yesNo(notes))));
    say(QStringLiteral("CLEAN merge groups=%1 left=%2 count=%3")
            .arg(groupsBefore)
            .arg(duplicateFindings(run).size())
            .arg(notTrashed(run)));
    flush();
    co_await shot(QStringLiteral("16e-merged"), run.controller);
    run.main()->demoUndo();
    co_await pause(1.5);
    co_await settle([&run, groupsBefore] { return duplicateFindings(run).size() == groupsBefore; }, 10);
    say(QStringLiteral("CLEAN merge undo groups=%1").arg(duplicateFindings(run).size()));
    flush();
}

QCoro::Task<void> onceAndRequest(Run& run)
{
    if (!run.second)
        throw DemoError(QStringLiteral("The second test account is missing."));
    const VaultSpace secondSpace = co_await run.second->space(QStringLiteral("vault"));
    const VaultPerson first = co_await run.second->findPerson(DemoData::email);
    VaultRecord gate(VaultRecord::Kind::code, QStringLiteral("Studio gate"));
    gate.fields = {
        {QStringLiteral("For"), QStringLiteral("Side gate keypad")},
        {QStringLiteral("Code"), QStringLiteral("93 07 #"), true},
    };
    const VaultEntry saved = co_await secondSpace.save(gate);
    co_await run.second->shareOnce(saved, first);
    co_await run.second->ask(
        first, VaultRecord::Kind::card, QStringLiteral("For the team dinner booking on Friday"), std::nullopt);
    co_await run.session->refresh();

    run.main()->choose(Shelf::fixed(Shelf::Case::shared));
    const QList<OnceShare> once = run.session->snapshot().once;
    const std::optional<OnceShare> share = once.isEmpty() ? std::nullopt : std::optional<OnceShare>(once.first());
    if (share)
        co_await selectWhenShown(run, QStringLiteral("once:") + share->id);
    co_await shot(QStringLiteral("17-to-see-once"), run.controller);

    if (share) {
        const VaultRecord revealed = co_await run.session->account()->reveal(*share);
        OnceViewer::show(revealed, share->from);
        co_await pause(0.6);
        if (QPointer<OnceViewer> viewer = OnceViewer::current()) {
            // Named first: GCC 12 cannot keep a braced list alive across a co_await.
            const QList<QWidget*> windows {viewer.data()};
            co_await picture(windows, QStringLiteral("18-seen-once-screenshot-is-blank"));
            if (viewer) {
                viewer->picture(shots() + QStringLiteral("/18b-seen-once-what-the-person-sees.png"));
                viewer->close();
            }
        }
        co_await run.session->refresh();
        co_await selectWhenShown(run, QStringLiteral("once:") + share->id);
        co_await shot(QStringLiteral("19-seen-once-ask-again"), run.controller);
    }

    run.main()->choose(Shelf::fixed(Shelf::Case::requests));
    const QList<VaultRequest> asked = run.session->snapshot().asked;
    if (!asked.isEmpty())
        co_await selectWhenShown(run, QStringLiteral("ask:") + asked.first().id);
    co_await shot(QStringLiteral("20-request"), run.controller);
}

QCoro::Task<void> fillCard(Run& run)
{
    const std::unique_ptr<FillHelper> engine = demoEngine();
    FillPill card(*engine);
    // No page of another program is in front under the demo: the card stands over the right of
    // the main window, where a browser's sign-in form would put it.
    const QRect frame = run.window()->frameGeometry();
    card.demoPlaceAt(QPoint(frame.x() + frame.width() - FillPill::cardWidth - 120, frame.y() + 170));
    const QUrl page(QStringLiteral("https://") + DemoData::bankHost + QStringLiteral("/login"));
    card.show(VaultSites::matches(run.session->snapshot().entries, page), page, std::nullopt, std::nullopt,
        std::nullopt);
    Floater button(Floater::Services {});
    button.setReady(true);
    // 70 points left of the card and about level with it: the button's lower edge 27 below the
    // card's middle.
    const QRect c = card.frameGeometry();
    const double middleY = c.y() + c.height() / 2.0;
    button.show(QPointF(c.x() - 70 + Floater::side / 2.0, middleY + 27 - Floater::side / 2.0));
    button.raise();
    co_await pause(0.8);
    const QList<QWidget*> windows {&card, &button};
    co_await picture(windows, QStringLiteral("21-fill-pill"));
    card.orderOut();
    button.orderOut();
}

QCoro::Task<void> places(Run& run)
{
    run.main()->choose(Shelf::ofPlace(VaultRecord::Place::home));
    if (const auto alarm = run.entryTitled(QStringLiteral("House alarm panel"), true))
        co_await selectWhenShown(run, Row::key(alarm->id));
    co_await shot(QStringLiteral("22-home"), run.controller);
    run.main()->choose(Shelf::ofPlace(VaultRecord::Place::office));
    co_await shot(QStringLiteral("23-office"), run.controller);
}

QCoro::Task<void> apiKeys(Run& run)
{
    KeysSheet::openOver(run.window());
    co_await pause(0.4);
    if (auto* keys = qobject_cast<KeysSheet*>(visibleSheet(run)))
        keys->read(envText());
    co_await shot(QStringLiteral("27-bring-in-api-keys"), run.controller);

    if (QPointer<KeysSheet> keys = qobject_cast<KeysSheet*>(visibleSheet(run))) {
        co_await keys->go();
        // Locking in ends in "Done", or back on the found keys with the failure in the message line.
        co_await waitUntil(
            [&keys] { return !keys || keys->state() == KeysSheet::State::done || keys->state() == KeysSheet::State::found; },
            QStringLiteral("The keys sheet's Done"), 60);
        if (keys && keys->state() != KeysSheet::State::done)
            throw DemoError(QStringLiteral("Bringing in the keys failed: %1").arg(keys->message()->text()));
    }
    dismissVisibleSheet(run);
    run.main()->choose(Shelf::project(QStringLiteral("Shop")));
    co_await shot(QStringLiteral("28-project-keys"), run.controller);
}

} // namespace

QCoro::Task<void> screensB(Run& run)
{
    if (!run.main() || !run.space)
        throw DemoError(QStringLiteral("The vault is not open for the tour."));
    co_await securityCheck(run);
    co_await checkAndMerge(run);
    co_await onceAndRequest(run);
    co_await fillCard(run);
    co_await places(run);
    co_await apiKeys(run);
}

} // namespace VaultDemo
