#pragma once
// The kit's colours: tokens with a light and a dark value, resolved under the appearance of the
// view that draws them.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The two appearances the kit paints in.
enum class QNLook { light, dark };

// A colour as the kit keeps it: fixed, or one value per appearance. Tokens are long-lived objects
// (aliases are the very same object as their target), so they are handed out by reference.
class QNColor {
public:
    QNColor() = default;
    explicit QNColor(QColor fixed);
    QNColor(QColor light, QColor dark);

    // The value under an appearance. A fixed colour ignores it.
    QColor resolve(QNLook look) const;
    // The value under the current drawing appearance (see QN::drawingLook).
    QColor resolved() const;
    // A copy with every value at the given alpha.
    QNColor withAlpha(qreal alpha) const;

    bool isDynamic() const { return m_dynamic; }
    QColor light() const { return m_light; }
    QColor dark() const { return m_dark; }
    bool operator==(const QNColor&) const = default;

private:
    QColor m_light = Qt::transparent;
    QColor m_dark = Qt::transparent;
    bool m_dynamic = false;
};

// Keeps an appearance-change observation alive; dropping it ends the observation.
using QNObservation = std::unique_ptr<QObject>;

namespace QN {

// The tokens. Each is made on first use and returned unchanged for the life of the process.
const QNColor& accent();
const QNColor& accentHover();
const QNColor& accentSoft();
const QNColor& accentText();
const QNColor& onAccent();
const QNColor& deep();
const QNColor& cyan();
const QNColor& purple();
const QNColor& onCyan();
const QNColor& cyanText();
const QNColor& purpleText();
const QNColor& background();
const QNColor& panel();
const QNColor& surface();
const QNColor& raised();
const QNColor& panel2();
const QNColor& sunken();
const QNColor& line();
const QNColor& line2();
const QNColor& fill();
const QNColor& hover();
const QNColor& press();
const QNColor& selection();
const QNColor& text();
const QNColor& text2();
const QNColor& text3();
const QNColor& ok();
const QNColor& warn();
const QNColor& danger();
const QNColor& record();
const QNColor& okText();
const QNColor& warnText();
const QNColor& dangerText();
const QNColor& glassTint();
const QNColor& glassRim();
const QNColor& glassSheen();
const QNColor& shadow();

struct ArtPair {
    const QNColor* first;
    const QNColor* second;
    bool operator==(const ArtPair&) const = default;
};
// Four pairs of surface colours for drawn artwork, made once.
const QList<ArtPair>& art();
// Two colours, both the accent under the current drawing appearance.
QList<QColor> gradient();

// A fixed sRGB colour from 0xRRGGBB; the top byte is ignored.
QNColor rgb(quint32 rgb, qreal alpha = 1);
// A dynamic colour: `dark` under the dark appearance, `light` under every other.
QNColor either(const QNColor& light, const QNColor& dark);

// The appearance the kit is drawing under right now: the innermost withLook/dark body, else the
// application's appearance.
QNLook drawingLook();
// Runs body once, synchronously, with `look` as the drawing appearance.
void withLook(QNLook look, const std::function<void()>& body);
// Runs body with the dark appearance current.
void dark(const std::function<void()>& body);

// The application's appearance (Appearance::shared(), read as a look).
QNLook appLook();
// The appearance a widget paints under: the nearest own choice on it or its parents (setLook),
// else the application's.
QNLook effectiveLook(const QWidget* widget);
// Gives a widget (and so its children) an appearance of its own; nullopt inherits again. Every
// kit view below it repaints (the views watch with onLookSet).
void setLook(QWidget* widget, std::optional<QNLook> look);
// Calls handler with the widget after each setLook, while the returned object is kept.
QNObservation onLookSet(std::function<void(QWidget* widget)> handler);

// Calls handler on the main thread after each change of the application's appearance, while the
// returned object is kept.
QNObservation onAppearanceChange(std::function<void()> handler);

// Starts following the desktop's appearance, with the palette as the desktop's answer when the
// portal says nothing. Idempotent; the kit's views call it themselves and follow the changes
// through onAppearanceChange and onLookSet.
void installAppearance();

} // namespace QN
