#pragma once
// The base of the Rariv's small floating panels that appear next to something on screen without
// taking the focus from the app the person works in: a frameless, always-on-top tool window whose
// whole content is one glass surface. Subclasses fill the glass and decide whether the panel may
// take typing. Made once by its owner and shown and hidden many times. Main thread only.
#include "design/surfaces/QNSurface.h"
#include "design/tokens/QNType.h"

#include <QPointF>
#include <QWidget>

class GlassPopover : public QWidget {
    Q_OBJECT
public:
    // passesClicksThrough: every click goes to what lies under the panel (a panel that only shows).
    explicit GlassPopover(qreal radius = QNRadius::card, bool passesClicksThrough = false, QWidget* parent = nullptr);

    QNGlassView* glass() const { return m_glass; }
    bool passesClicksThrough() const { return m_passes; }

    // Places the panel at a rectangle of the screen (global coordinates). A hidden panel comes to
    // the front without activating the application and pops its glass in from the anchor (unit
    // coordinates of the glass, y up: (0.5, 1) is the middle of the top edge); a visible one only
    // moves. With OffScreen on, only the frame is set.
    void present(const QRect& rect, QPointF anchor = {0.5, 1.0});

    // How many times the glass popped in (tests watch it).
    int popCount() const { return m_pops; }

private:
    QNGlassView* m_glass;
    bool m_passes;
    int m_pops = 0;
};
