/*
 * Opens a file chooser without blocking, and adjusts a sheet around what a reading brought back.
 * The chosen files arrive later through a callback, and scrolling to a result waits for the event
 * loop, because the result's position is not settled when it is added.
 */
#include "wallet/ReadPanel.h"

#include "app/views/Sheet.h"
#include "text/VaultL.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>

QString ReadPanel::startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

void ReadPanel::showResult(Sheet* sheet, QWidget* result)
{
    if (!sheet || !result)
        return;
    sheet->fit();
    QPointer<Sheet> held(sheet);
    // The timer dies with the sheet, but the result can be deleted on its own before the timer
    // fires, so both are held weakly.
    QPointer<QWidget> shown(result);
    // After the sheet's own second measure (posted by fit()), once the result has its place.
    QTimer::singleShot(0, sheet, [held, shown] {
        if (!held || !shown)
            return;
        held->fit();
        // The result's own lines are laid out by posted requests; its place is known after them.
        for (int pass = 0; pass < 2; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (auto* scroll = held->findChild<QScrollArea*>())
            scroll->ensureWidgetVisible(shown, 0, 0);
    });
}

void ReadPanel::noReturnButtons(QWidget* sheet)
{
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        // Only buttons that exist at this moment are found; one added later needs another call.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

QFileDialog* ReadPanel::open(QWidget* over, const QString& kinds, const QString& patterns, const QString& message,
    std::function<void(const QStringList& files)> chosen)
{
    auto* panel = new QFileDialog(over);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setDirectory(startFolder());
    // "Pictures" with "*.png *.pdf" becomes "Pictures (*.png *.pdf)"; the dialog takes its
    // patterns from inside the parentheses.
    panel->setNameFilter(kinds + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    panel->setLabelText(QFileDialog::Accept, VaultL::lt("Read", "اقرأ"));
    if (!message.isEmpty())
        panel->setWindowTitle(message);
    QObject::connect(panel, &QFileDialog::filesSelected, panel, std::move(chosen));
    panel->open();
    return panel;
}
