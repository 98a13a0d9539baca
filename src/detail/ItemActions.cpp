#include "detail/ItemActions.h"

#include "app/main/MainViewHost.h"
#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "core/sites/VaultSites.h"
#include "design/messages/QNToast.h"
#include "detail/DetailView.h"
#include "detail/ItemEditor.h"
#include "detail/ScreenScan.h"
#include "detail/ShareSheet.h"
#include "platform_gui/WebPages.h"
#include "platform/apps/FileManager.h"

#include <QFileDialog>
#include <QFileInfo>

namespace ItemActions {

namespace {

using VaultL::lt;

QPointer<QWidget> windowOf(DetailView* pane)
{
    return pane ? QPointer<QWidget>(pane->window()) : QPointer<QWidget>();
}

QString fileName(const VaultRecord& record)
{
    return record.file ? record.file->name : lt("the file", "الملف");
}

} // namespace

void edit(const VaultEntry& entry, DetailView* pane)
{
    QPointer<DetailView> self(pane);
    auto done = [self](const VaultEntry& saved) {
        if (self)
            if (MainViewHost* owner = self->owner())
                owner->select(saved.id);
    };
    const DetailSeams& seams = detailSeams();
    if (seams.cardEditorHandles && seams.cardEditor && seams.cardEditorHandles(entry.record)) {
        seams.cardEditor(entry, pane, std::move(done));
        return;
    }
    // The pane's own session, which is the shared one outside tests.
    auto* sheet = new EditorSheet(entry.record, entry, std::move(done), pane ? pane->session() : VaultSession::shared());
    sheet->Sheet::present(pane);
}

void share(const VaultEntry& entry, DetailView* pane)
{
    ShareSheet::present(entry, pane, pane ? pane->session() : VaultSession::shared());
}

QCoro::Task<void> stopSharing(VaultEntry entry, QString personId, QPointer<DetailView> pane)
{
    if (!pane || personId.isEmpty())
        co_return;
    VaultSession& session = pane->session();
    std::optional<VaultPerson> person;
    for (const VaultPerson& p : session.people(entry))
        if (p.id == personId) {
            person = p;
            break;
        }
    const VaultSession::Account account = session.account();
    if (!person || !account)
        co_return;
    const QPointer<QWidget> window = windowOf(pane);
    try {
        co_await account->unshare(entry, *person);
        co_await session.refresh();
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), window);
        co_return;
    }
    if (MainViewHost* owner = pane ? pane->owner() : nullptr)
        owner->offerUndo(VaultL::t(QStringLiteral("Stopped sharing with ") + person->email + QStringLiteral("."),
                             QStringLiteral("أوقفت المشاركة مع ") + person->email + QStringLiteral(".")),
            [account, entry, p = *person]() -> QCoro::Task<void> { co_await account->share(entry, p); });
}

QString trashedMessage(const QString& title)
{
    if (title.isEmpty())
        return lt("It is in the Trash for 30 days.", "إنه في المهملات لمدة 30 يومًا.");
    return VaultL::t(title + QStringLiteral(" is in the Trash for 30 days."),
        QStringLiteral("‏") + title + QStringLiteral(" في المهملات لمدة 30 يومًا."));
}

QCoro::Task<void> trash(VaultEntry entry, QPointer<DetailView> pane)
{
    if (!pane)
        co_return;
    VaultSession& session = pane->session();
    const QPointer<QWidget> window = windowOf(pane);
    std::optional<VaultSpace> space;
    try {
        space = co_await session.space(entry.space);
        co_await space->trash(entry);
        co_await session.refresh();
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), window);
        co_return;
    }
    const QString message = trashedMessage(entry.record.title);
    if (MainViewHost* owner = pane ? pane->owner() : nullptr)
        owner->offerUndo(message, [space = *space, entry]() -> QCoro::Task<void> { co_await space.untrash(entry); });
}

QCoro::Task<void> putBack(VaultEntry entry, QPointer<DetailView> pane)
{
    if (!pane)
        co_return;
    VaultSession& session = pane->session();
    const QPointer<QWidget> window = windowOf(pane);
    try {
        const VaultSpace space = co_await session.space(entry.space);
        co_await space.untrash(entry);
        co_await session.refresh();
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), window);
        co_return;
    }
    Toast::show(lt("Put back.", "أُعيد."), QStringLiteral("checkmark.circle.fill"), window);
}

std::optional<QUrl> twoStepGuide(const VaultRecord& record, const TwoStep::Directory& directory)
{
    const std::optional<QString> website = record.value(QStringLiteral("Website"));
    if (!website)
        return std::nullopt;
    const std::optional<QString> host = VaultSites::host(*website);
    if (!host || host->isEmpty())
        return std::nullopt;
    const std::optional<TwoStep> site = TwoStep::find(*host, directory);
    if (!site)
        return std::nullopt;
    if (const std::optional<QUrl> guide = site->guide())
        return guide;
    const QUrl home(QStringLiteral("https://") + *host);
    if (!home.isValid() || home.host().isEmpty())
        return std::nullopt;
    return home;
}

QString restoreMessage(const VaultRecord& record)
{
    const QString name = fileName(record);
    return VaultL::t(QStringLiteral("Choose where to put ") + name + QStringLiteral(". Nothing there is overwritten."),
        QStringLiteral("اختر أين تضع ") + name + QStringLiteral(". لن يُستبدل شيء هناك."));
}

void chooseFolder(const VaultEntry& entry, DetailView* pane)
{
    if (!pane || !pane->window())
        return;
    auto* dialog = new QFileDialog(pane->window(), restoreMessage(entry.record));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, lt("Restore here", "استعده هنا"));
    QPointer<DetailView> self(pane);
    // The entry is copied now: a change of selection while the chooser is open changes nothing.
    QObject::connect(dialog, &QFileDialog::fileSelected, pane, [entry, self](const QString& folder) {
        if (!folder.isEmpty())
            restore(entry, folder, self);
    });
    dialog->open();
}

QCoro::Task<void> restore(VaultEntry entry, QString folder, QPointer<DetailView> pane)
{
    VaultSession& session = pane ? pane->session() : VaultSession::shared();
    const QPointer<QWidget> window = windowOf(pane);
    const QString name = fileName(entry.record);
    QString written;
    try {
        const VaultSession::Account account = session.account();
        if (!account)
            throw VaultError::locked();
        Toast::show(VaultL::t(QStringLiteral("Checking and unlocking ") + name + QStringLiteral("…"),
                        QStringLiteral("جارٍ فحص ") + name + QStringLiteral(" وفتحه…")),
            QStringLiteral("lock.open.fill"), window);
        written = co_await account->restore(entry, folder);
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), window);
        co_return;
    }
    const QString shown = QFileInfo(written).fileName();
    Toast::show(VaultL::t(QStringLiteral("Restored as ") + shown + QStringLiteral("."),
                    QStringLiteral("استُعيد باسم ") + shown + QStringLiteral(".")),
        QStringLiteral("checkmark.circle.fill"), window);
    FileManager::showItem(written);
}

void plugInto(DetailSeams& seams)
{
    const auto pane = [](QWidget* w) { return qobject_cast<DetailView*>(w); };
    seams.edit = [pane](const VaultEntry& e, QWidget* w) { edit(e, pane(w)); };
    seams.share = [pane](const VaultEntry& e, QWidget* w) { share(e, pane(w)); };
    seams.trash = [pane](const VaultEntry& e, QWidget* w) { trash(e, pane(w)); };
    seams.putBack = [pane](const VaultEntry& e, QWidget* w) { putBack(e, pane(w)); };
    seams.restore = [pane](const VaultEntry& e, QWidget* w) { chooseFolder(e, pane(w)); };
    seams.stopSharing = [pane](const VaultEntry& e, const QString& id, QWidget* w) { stopSharing(e, id, pane(w)); };
    seams.twoStepGuide = [](const VaultEntry& e, QWidget*) {
        if (const std::optional<QUrl> address = twoStepGuide(e.record, TwoStep::shipped()))
            WebPages::open(*address);
    };
    seams.scanScreenQR = [pane](const VaultEntry& e, QWidget* w) { ScreenScan::run(e, pane(w)); };
}

} // namespace ItemActions
