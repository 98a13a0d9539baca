#pragma once
// The Rariv's own small pieces on top of the kit: hover that stays right while content scrolls,
// the quick-find list's row, the bar across the top of the main window and the door, a coloured
// tag, a one-point hairline, a link-styled button and the count-up of a score ring.
#include "design/QNButton.h"
#include "design/QNKitView.h"
#include "design/QNType.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QNLabel;

// Watches whether the pointer is over a view's visible part while the scroll area around it
// scrolls under a pointer that does not move (the desktop sends no enter or leave then).
class ScrollHover {
public:
    ScrollHover(QWidget* view, std::function<void(bool)> changed);
    ~ScrollHover();
    ScrollHover(const ScrollHover&) = delete;
    ScrollHover& operator=(const ScrollHover&) = delete;

    // Drops the old observation and observes the view's current enclosing scroll area, if any.
    void attach();
    // Tells the callback the hover state now.
    void check();
    // Whether an observation is in place.
    bool isWatching() const { return !m_watching.isEmpty(); }

    // Where the pointer is, in global coordinates; tests replace it (nullopt restores the cursor).
    static void setPointerForTesting(std::optional<std::function<QPoint()>> pointer);

private:
    QPointer<QWidget> m_view;
    std::function<void(bool)> m_changed;
    QList<QMetaObject::Connection> m_watching;
};

// A tile that lights up inside a selected row (the initial tiles of the list).
class VaultLitTile {
public:
    virtual ~VaultLitTile() = default;
    virtual bool isLit() const = 0;
    virtual void setLit(bool lit) = 0;
};

// One row of the quick-find list: its selection and hover painted as inset rounded rectangles.
class VaultRowView : public QNKitView<QWidget> {
    Q_OBJECT
public:
    enum class Painted { nothing, hover, selection };

    explicit VaultRowView(QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    ScrollHover& hover();

    // What the row paints behind its content now, and where.
    Painted painted() const;
    QRectF paintedRect() const;
    QColor paintedColor() const;

    // Gives every lit tile below the row (not inside another lit tile) the row's selection.
    void lightTiles();

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void setHovered(bool hovered);
    bool m_selected = false;
    bool m_hovered = false;
    std::unique_ptr<ScrollHover> m_hover;
    QColor m_selection;
    QColor m_hoverFill;
};

// The bar across the top of the main window and the door: the app header and what screens add
// after it on the leading side, the screen's actions at the trailing end, a hairline under it.
// Dragging its empty parts moves the window.
class VaultToolbar : public QWidget {
    Q_OBJECT
public:
    // The app's name defaults to the application's display name.
    explicit VaultToolbar(const QString& appName = {}, QWidget* parent = nullptr);

    QHBoxLayout* leading() const { return m_leading; }
    QHBoxLayout* trailing() const { return m_trailing; }
    QWidget* header() const { return m_header; }
    QWidget* rule() const { return m_rule; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QHBoxLayout* m_leading;
    QHBoxLayout* m_trailing;
    QWidget* m_header;
    QWidget* m_rule;
};

// A small coloured tag with an optional symbol before its text.
class VaultChip : public QNKitView<QWidget> {
    Q_OBJECT
public:
    enum class Tone { neutral, ok, warn, accent };

    explicit VaultChip(
        const QString& text, const QString& symbol = {}, Tone tone = Tone::neutral, QWidget* parent = nullptr);

    Tone tone() const { return m_tone; }
    QLabel* label() const { return m_label; }
    // None without a symbol; an empty image when the symbol is unknown.
    QLabel* icon() const { return m_icon; }
    QColor background() const { return m_background; }
    QColor ink() const { return m_ink; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    Tone m_tone;
    QString m_symbol;
    QLabel* m_label;
    QLabel* m_icon = nullptr;
    QColor m_background;
    QColor m_ink;
};

// A one-point line in the blend palette's hairline colour, the same in light and dark.
class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(bool vertical = false, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A small quiet button that reads as a link, with its title as tooltip. The text-size role is
// accepted for callers that name one; every link button is the same small size.
QNButton* linkButton(const QString& title, QNType::Role size = QNType::Role::footnote, QWidget* parent = nullptr);

namespace VaultCountUp {
// The score shown at a share t (0…1) of a count-up to target: ease-out cubic, halves rounded away
// from zero.
int valueAt(int target, double t);
// Runs a count-up; `set` receives each value. The timer lives as long as `owner`.
void run(QObject* owner, int target, double duration, std::function<void(std::optional<int>)> set);
} // namespace VaultCountUp

// Counts a score ring (anything with setScore(std::optional<int>)) up from 0 to the target. Below 1
// or with reduced motion it jumps at once.
template <class Ring> void countUp(Ring* ring, int target, double duration = 0.8)
{
    VaultCountUp::run(ring, target, duration, [ring = QPointer<Ring>(ring)](std::optional<int> score) {
        if (ring)
            ring->setScore(score);
    });
}
