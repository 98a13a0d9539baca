/*
 * Writes the vault's entries to a CSV file that another password manager can import. run leads
 * through the steps in order: a warning, a choice of path through askPath, the writing, and a
 * toast for success or failure. The window can close and the vault can lock while the person
 * decides, so run tests for this again after waiting. Declining the warning or the file panel ends
 * it without a message.
 */
#include "import/files/ExportBack.h"

#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "platform/files/SafeWrite.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace ExportBack {

namespace {

// The name is taken by value because the coroutine outlives the call; a reference to the caller's
// temporary could dangle after the wait.
QCoro::Task<std::optional<QString>> savePanel(QWidget* window, QString suggested)
{
    auto* panel = new QFileDialog(window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->selectFile(QDir::home().filePath(suggested));
    panel->setWindowModality(Qt::WindowModal);
    // The panel deletes itself on closing, so the guard is tested before the raw pointer is used
    // again.
    QPointer<QFileDialog> guard(panel);
    panel->open();
    const int result = co_await qCoro(panel, &QDialog::finished);
    if (!guard || result != QDialog::Accepted || panel->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return panel->selectedFiles().constFirst();
}

} // namespace

QString fileName(VaultImport::Style style)
{
    return style == VaultImport::Style::apple ? QStringLiteral("Quenor Rariv for Apple Passwords.csv")
                                              : QStringLiteral("Quenor Rariv for Google.csv");
}

void write(const QString& path, const QString& text)
{
    // A failed write comes back as a value and is thrown on, so that run handles it together with
    // errors from making the CSV.
    if (const auto failed = SafeWrite::write(path, text.toUtf8()))
        throw VaultError::fileFailed(failed->error);
}

// Returns a reference to the stored function, so assigning to it replaces the file panel for later
// exports.
AskPath& askPath()
{
    static AskPath current = savePanel;
    return current;
}

QCoro::Task<void> run(VaultImport::Style style, QWidget* over, VaultSession& session)
{
    if (!over || !session.isUnlocked())
        co_return;
    // Clears itself when the window is destroyed, which can happen during either wait below. The
    // session is a plain reference and must outlive the task.
    QPointer<QWidget> window(over->window());
    const bool apple = style == VaultImport::Style::apple;
    QNAlertDialog* alert = QNAlert::make(
        apple ? VaultL::t(QStringLiteral("Export for Apple Passwords?"), QStringLiteral("تصدير لـ Apple Passwords؟"))
              : VaultL::t(QStringLiteral("Export for Google Password Manager?"),
                    QStringLiteral("تصدير لمدير كلمات مرور Google؟")),
        VaultL::t(QStringLiteral("The file holds your passwords as plain text, so anyone who opens it can read them. "
                                 "Import it straight away, then move it to the Trash."),
            QStringLiteral("يحتوي الملف على كلمات مرورك كنص عادي، فيمكن لأي شخص يفتحه قراءتها. استورده فوراً، ثم انقله "
                           "إلى سلة المهملات.")),
        VaultL::t(QStringLiteral("Export"), QStringLiteral("صدّر")), QNWords::cancel(), false, QNTone::neutral, window);
    const int answer = co_await QNAlert::answerOf(alert, window);
    if (answer != QNAlertDialog::firstButton || !window)
        co_return;
    const std::optional<QString> path = co_await askPath()(window, fileName(style));
    // The vault may have locked while the panel was open; the snapshot is read only after this
    // test.
    if (!path || !window || !session.isUnlocked())
        co_return;
    // Covers both making the text and writing it, so either failure shows a warning and the
    // success toast is not reached.
    try {
        write(*path, VaultImport::export_(session.snapshot().entries, style));
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), window);
        co_return;
    }
    Toast::show(VaultL::t(QStringLiteral("Exported. Import it, then move the file to the Trash."),
                    QStringLiteral("تم التصدير. استورده، ثم انقل الملف إلى سلة المهملات.")),
        QStringLiteral("checkmark.circle.fill"), window);
}

} // namespace ExportBack
