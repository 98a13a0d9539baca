#pragma once
// The logos of the maker's apps, by short id ("vault", "tavio", …). A logo is the picture
// "AppLogos/<id>-128.png" among the resources when one is shipped, else the mark we draw for that
// app; the Rariv's own falls back to the application's icon. Nothing is cached. Main thread only.
#include <QImage>
#include <QStringView>
#include <QWidget>
#include <functional>
#include <optional>

namespace AppLogo {

// An id names a logo only when it is lower-case letters, digits and hyphens: it becomes part of
// a resource path, so nothing else (a slash, a dot, a capital) may reach that path.
bool isValidId(QStringView id);

// The ids we draw a mark for.
const QStringList& drawnIds();

// The 128-pixel picture of an id as the resources hold it: the shipped file, else our drawn mark;
// none for an id without either, or one that breaks the id rule.
std::optional<QImage> picture(const QString& id);

// Replaces picture() in tests (nullopt restores it).
using Pictures = std::function<std::optional<QImage>(const QString& id)>;
void setPicturesForTesting(std::optional<Pictures> pictures);

// The logo, described "Quenor Rariv" for "vault" and "Quenor " + the id with a capital first
// letter otherwise; for "vault" without a picture, the application's icon (undescribed); else none.
std::optional<QImage> image(const QString& id);

// The accessibility description an image carries (empty when none).
QString description(const QImage& image);

// A side × side square showing the logo at its own proportions, with the description as tooltip
// and accessible name ("Quenor" when there is none). An unknown id gives an empty square.
QWidget* view(const QString& id, qreal side, QWidget* parent = nullptr);

} // namespace AppLogo
