#pragma once
// The open panel through which the wallet's sheets take files to read: several at once, the
// button "Read", window-modal over the sheet, and the chosen files handed on in the panel's order.
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

namespace ReadPanel {

// `kinds` is the filter's name; `patterns` its file patterns ("*.png *.pdf"). The panel deletes
// itself when it closes; `chosen` runs only on OK.
QFileDialog* open(QWidget* over, const QString& kinds, const QString& patterns, const QString& message,
    std::function<void(const QStringList& files)> chosen);

// The picture files the readers take.
inline const char* pictures = "*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.pdf";

} // namespace ReadPanel
