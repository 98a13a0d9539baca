#pragma once
// The small floating panel that keeps a source's export steps in view while the person works in
// the browser or password app: a frameless tool window on top of the others, shown without ever
// taking the focus. One shared panel. Main thread only.
#include <QWidget>

class QLabel;
class QNCard;
class WrapLabel;

class Coach : public QWidget {
    Q_OBJECT
public:
    static Coach& shared();
    // The step (after "Quenor Rariv · ") and its text; placed centred near the top of the screen.
    void show(const QString& step, const QString& text);
    void hide();

    QLabel* step() const { return m_step; }
    WrapLabel* text() const { return m_text; }

private:
    Coach();
    QNCard* m_glass;
    QLabel* m_step;
    WrapLabel* m_text;
};
