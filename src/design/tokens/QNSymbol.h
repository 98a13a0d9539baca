#pragma once
// Symbol images by name. Each name maps to one vendored SVG drawing, drawn in the colour it is
// tinted with at paint time; an unknown name gives no image.
#include <QFont>
#include <QPixmap>
#include <QString>
#include <optional>

class QPainter;

struct QNSymbolImage {
    QString name;
    QString file; // under :/symbols/, without ".svg"
    qreal size = 15; // the side of the square it is drawn in
    QFont::Weight weight = QFont::Normal;
    QString label; // accessibility description, may be empty

    QPixmap pixmap(const QColor& tint, qreal devicePixelRatio = 1) const;
    // Draws the symbol centred in rect.
    void paint(QPainter& painter, const QRectF& rect, const QColor& tint) const;
    bool operator==(const QNSymbolImage&) const = default;
};

namespace QNSymbol {

std::optional<QNSymbolImage> image(
    const QString& name, qreal size = 15, QFont::Weight weight = QFont::Normal, const QString& label = {});
// The drawing a name maps to, if any.
std::optional<QString> file(const QString& name);
// Every known name, sorted.
QStringList names();

} // namespace QNSymbol
