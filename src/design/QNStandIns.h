#pragma once
// Small stand-ins for kit pieces that are being built next to these (tones, the divider, window
// style and the app header). They keep the names and behaviour the rest of the kit expects; the
// full pieces replace this file.
#include "design/QNKitView.h"

#include <QImage>

// The kit's message weights, in this order.
enum class QNTone : quint8 { neutral, info, ok, warn, danger };

namespace QNTones {
const QNColor& color(QNTone tone);
const QNColor& ink(QNTone tone);
// The tone's colour at 10 % (light) or 14 % (dark); the light fill for neutral.
QNColor wash(QNTone tone);
QString symbol(QNTone tone);
} // namespace QNTones

// A one-point rule in the line colour: one point high, or one point wide when vertical.
class QNDivider : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit QNDivider(bool vertical = false, QWidget* parent = nullptr);
    bool isVertical() const { return m_vertical; }
    QColor color() const { return m_color; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    bool m_vertical;
    QColor m_color;
};

namespace QNWindow {
constexpr qreal toolbarHeight = 46;
// Gives a window the kit's ground. The title bar stays the desktop's own.
void style(QWidget* window);
} // namespace QNWindow

// The app's icon with its name, as at the leading end of a toolbar.
class QNAppHeader : public QWidget {
    Q_OBJECT
public:
    explicit QNAppHeader(const QString& name, const QImage& icon = {}, qreal size = 20, QWidget* parent = nullptr);
};
