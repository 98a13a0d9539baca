#pragma once
// The open panel through which the wallet's sheets take files to read: several at once, the
// button "Read", window-modal over the sheet, and the chosen files handed on in the panel's order.
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;
class Sheet;

namespace ReadPanel {

// `kinds` is the filter's name; `patterns` its file patterns ("*.png *.pdf"). The panel deletes
// itself when it closes; `chosen` runs only on OK.
QFileDialog* open(QWidget* over, const QString& kinds, const QString& patterns, const QString& message,
    std::function<void(const QStringList& files)> chosen);

// Where the panel opens: the person's Documents folder, else their home folder (never the
// folder the program happened to start in).
QString startFolder();

// After a reading: the sheet grows to show `result` (as far as the screen allows) and, where it
// still does not fit, scrolls it into view.
void showResult(Sheet* sheet, QWidget* result);

// Return in a sheet's text boxes presses none of its buttons: a sheet's own buttons (a chooser's,
// a swatch, the scan button) are not pressed by the key that ends typing.
void noReturnButtons(QWidget* sheet);

// The picture files the readers take.
inline const char* pictures = "*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.pdf";

} // namespace ReadPanel
