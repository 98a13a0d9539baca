#include "wallet/ReadPanel.h"

#include "text/VaultL.h"

#include <QFileDialog>

QFileDialog* ReadPanel::open(QWidget* over, const QString& kinds, const QString& patterns, const QString& message,
    std::function<void(const QStringList& files)> chosen)
{
    auto* panel = new QFileDialog(over);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setNameFilter(kinds + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    panel->setLabelText(QFileDialog::Accept, VaultL::lt("Read", "اقرأ"));
    if (!message.isEmpty())
        panel->setWindowTitle(message);
    QObject::connect(panel, &QFileDialog::filesSelected, panel, std::move(chosen));
    panel->open();
    return panel;
}
