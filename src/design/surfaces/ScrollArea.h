#pragma once
// The scroll area every pane and sheet uses: no frame, its content following the area's width so
// that it scrolls down only, and a viewport that lets the ground beneath show through.
#include <QScrollArea>
#include <QScrollBar>

namespace ScrollArea {

inline void setUp(QScrollArea* scroll, Qt::ScrollBarPolicy vertical = Qt::ScrollBarAsNeeded)
{
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(vertical);
    scroll->viewport()->setAutoFillBackground(false);
}

// A new area of a fixed height around `content`, all of it see-through: setWidget() gives the
// content a ground of its own, which is taken off again so the sheet's glass shows.
inline QScrollArea* around(QWidget* content, int height)
{
    auto* scroll = new QScrollArea;
    setUp(scroll);
    scroll->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    scroll->setFixedHeight(height);
    return scroll;
}

} // namespace ScrollArea
