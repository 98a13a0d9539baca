// Screens 4 to 14 of the tour: the shelves that show the seeded vault, the share sheet up to the
// other person's safety words, Settings, a sibling app asking to connect, an item put in the Trash
// with its Undo offer, and a browser's password export brought in. The only output is the capture
// requests and their tooltip audits.
#include "app/launch/AppConfig.h"
#include "app/launch/AppSigner.h"
#include "app/session/VaultSession.h"
#include "app/views/Sheet.h"
#include "core/account/VaultConnectRequest.h"
#include "text/VaultL.h"
#include "demo/DemoData.h"
#include "demo/DemoRun.h"
#include "design/controls/QNButton.h"
#include "design/messages/Tooltips.h"
#include "detail/ItemActions.h"
#include "detail/PeoplePicker.h"
#include "detail/ShareSheet.h"
#include "import/sheets/ImportReviewSheet.h"
#include "import/sheets/ImportSheet.h"
#include "platform/files/SafeWrite.h"
#include "settings/SettingsWindow.h"
#include "siblings/connect/ConnectSheet.h"
#include "siblings/connect/GrantStore.h"
#include "siblings/connect/VaultDestination.h"
#include "window/MainView.h"
#include "window/VaultWindowController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace VaultDemo {

namespace {

using Kind = VaultRecord::Kind;

// The first shown sheet attached to `window` that is a T, or none.
template <typename T> T* attached(QWidget* window)
{
    for (QWidget* view : Tooltips::sheets(window))
        if (view->isVisible())
            return qobject_cast<T*>(view);
    return nullptr;
}

// The open vault's view; it goes only when the vault locks, which this stretch never asks for.
MainView& tourMain(const Run& run)
{
    MainView* main = run.main();
    if (!main)
        throw DemoError(QStringLiteral("The vault closed during the tour."));
    return *main;
}

void dismissTourSheet(const Run& run)
{
    if (Sheet* sheet = attached<Sheet>(run.window()))
        sheet->dismiss();
}

// A browser's password export: eight lines, the note column always empty, no line feed at the end.
QString passwordExport()
{
    using namespace DemoData;
    const QString first = firstName.toLower();
    const QString family = familyName.toLower();
    const QStringList lines {
        QStringLiteral("name,url,username,password,note"),
        QStringLiteral("%1,https://%1/login,%2,silver-canoe-58,").arg(bankHost, userName),
        QStringLiteral("Mail,https://mail.%1,%2,Moonbeam4,").arg(webDomain, first),
        QStringLiteral("Shop,https://shop.%1,%2,Moonbeam4,").arg(webDomain, email),
        QStringLiteral("Shop,https://www.shop.%1,%2,Moonbeam4,").arg(webDomain, email),
        QStringLiteral("Old forum,http://forum.%1,%2%3,123456,").arg(secondWebDomain, first, family.left(1)),
        QStringLiteral("Streaming,https://tv.%1,%2,vR3-hYs6-Qn2c-Bt7,").arg(webDomain, email),
        QStringLiteral("Gym,https://gym.%1,%2.%3,nora1985,").arg(britishWebDomain, first, family.left(1)),
    };
    return lines.join(QLatin1Char('\n'));
}

QString writeExport()
{
    const QString path = temporaryFile(QStringLiteral("Chrome Passwords.csv"), 0);
    if (SafeWrite::write(path, passwordExport().toUtf8(), SafeWrite::Access::usual))
        throw DemoError(QStringLiteral("Could not write %1.").arg(path));
    return path;
}

// Steps 1 to 4: the share sheet for the online-banking login with the second person looked up,
// before anything is shared.
QCoro::Task<void> shareSafetyWords(Run& run)
{
    tourMain(run).choose(Shelf::ofKind(Kind::login));
    const std::optional<VaultEntry> banking = run.entryTitled(QStringLiteral("Online banking"), true);
    if (!banking)
        co_return;
    tourMain(run).select(banking->id);
    ShareSheet::present(*banking, run.window(), *run.session);
    co_await pause(0.4);
    QPointer<ShareSheet> sheet = attached<ShareSheet>(run.window());
    if (sheet) {
        // The picker's own field, so the run finds it under either language.
        sheet->picker()->field()->setText(DemoData::secondEmail);
        co_await sheet->go();
    }
    co_await shot(QStringLiteral("8-share-safety-words"), run.controller);
}

// Steps 7 and 8: a sibling app's connect request, shown as verified and left unanswered.
QCoro::Task<void> connectRequest(Run& run)
{
    // A fresh destination over an in-memory store that nothing ever connects.
    const std::shared_ptr<GrantStore> store = std::make_shared<MemoryGrantStore>();
    const std::shared_ptr<VaultDestination> destination
        = co_await VaultDestination::make(QStringLiteral("drisk"), QStringLiteral("quenor-drisk"), store);
    const std::optional<VaultConnectRequest> request = VaultConnectRequest::fromLink(destination->connectLink());
    if (!request)
        co_return;
    // A passed check the run makes up itself: no installed program is examined.
    const AppSigner::Check passed {
        true, AppSigner::signedDetail(AppConfig::appName(QStringLiteral("drisk")) + QStringLiteral(" (com.quenor.drisk.desktop)")),
        std::nullopt};
    ConnectSheet::present(*request, passed, run.window());
    co_await shot(QStringLiteral("10-app-asks-to-connect"), run.controller);
    dismissTourSheet(run);
}

// Steps 9 to 14: "House alarm" to the Trash with the Undo offer, then its shelf without it.
QCoro::Task<void> trashWithUndo(Run& run)
{
    tourMain(run).choose(Shelf::ofKind(Kind::code));
    const std::optional<VaultEntry> alarm = run.entryTitled(QStringLiteral("House alarm"), true);
    if (!alarm || !run.space)
        co_return;
    const VaultSpace space = *run.space;
    co_await space.trash(*alarm);
    co_await run.session->refresh();
    tourMain(run).offerUndo(ItemActions::trashedMessage(alarm->record.title),
        [space, entry = *alarm]() -> QCoro::Task<void> { co_await space.untrash(entry); });
    tourMain(run).choose(Shelf::fixed(Shelf::Case::trash));
    co_await shot(QStringLiteral("11-trash-with-undo"), run.controller);
    tourMain(run).choose(Shelf::ofKind(Kind::code));
    co_await shot(QStringLiteral("11b-empty-list"), run.controller);
}

// Steps 15 to 20: the export read and planned against the vault, then brought in.
QCoro::Task<void> bringInPasswords(Run& run)
{
    const QString file = writeExport();
    ImportSheet::openOver(run.window(), *run.session);
    co_await pause(0.4);
    QPointer<ImportSheet> sheet = attached<ImportSheet>(run.window());
    QPointer<ImportReviewSheet> review;
    if (sheet) {
        sheet->read(file);
        // The review comes as a sheet of its own over the import sheet, first at its columns;
        // its main button moves on to the plan against the vault, as a person would after a look.
        review = attached<ImportReviewSheet>(sheet);
        co_await pause(0.4);
        if (review && review->step() == 2)
            review->mainButton()->click();
    }
    if (review) {
        // The plan is the review's own window, over the import sheet: the picture is the main
        // window's frame with the review over it, named by the review.
        co_await pause(1.1);
        QList<QWidget*> plan;
        plan << run.window() << review.data();
        co_await picture(plan, QStringLiteral("13-bring-in-passwords"));
    } else {
        co_await shot(QStringLiteral("13-bring-in-passwords"), run.controller);
    }
    if (review && attached<ImportSheet>(run.window()))
        review->mainButton()->click();
    const QString done = VaultL::t(QStringLiteral("Done:"), QStringLiteral("تم:"));
    // Taken by reference: g++ 12 destroys a lambda made inside a co_await's operand twice, with
    // whatever it holds.
    co_await waitUntil(
        [&run, &done] {
            ImportSheet* shown = attached<ImportSheet>(run.window());
            return shown && !attached<ImportReviewSheet>(shown) && firstDescendant(shown, [done](QWidget* view) {
                auto* label = qobject_cast<QLabel*>(view);
                return label && label->text().startsWith(done);
            });
        },
        QStringLiteral("The imported passwords"));
    co_await shot(QStringLiteral("14-imported"), run.controller);
}

} // namespace

QCoro::Task<void> screensA(Run& run)
{
    if (!run.main())
        co_return;
    tourMain(run).choose(Shelf::fixed(Shelf::Case::everything));
    co_await shot(QStringLiteral("4-everything"), run.controller);

    tourMain(run).choose(Shelf::ofKind(Kind::card));
    if (const std::optional<VaultEntry> card = run.firstCard())
        tourMain(run).select(card->id);
    co_await shot(QStringLiteral("5-card-and-pin"), run.controller);

    tourMain(run).choose(Shelf::app(QStringLiteral("kadle")));
    co_await shot(QStringLiteral("6-from-quenor-morrel"), run.controller);

    tourMain(run).choose(Shelf::fixed(Shelf::Case::shared));
    co_await shot(QStringLiteral("7-shared-with-me"), run.controller);

    co_await shareSafetyWords(run);

    // The share sheet goes without sharing; Settings opens at the page it showed last.
    dismissTourSheet(run);
    SettingsWindow::openOver(run.window());
    co_await shot(QStringLiteral("9-settings"), run.controller);
    dismissTourSheet(run);

    co_await connectRequest(run);
    co_await trashWithUndo(run);
    co_await bringInPasswords(run);
}

} // namespace VaultDemo
