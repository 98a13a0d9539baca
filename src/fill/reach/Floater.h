#pragma once
// The floating button: a small rounded glass square that floats above every window on every
// desktop and never takes the keyboard. A click does what the fill hot key does; a drag moves it
// and its place is remembered ("floaterPlace"); dropped on the side column's edge it is handed to
// the side-column app. It lights up in the accent colour while the last offer found logins.
#include "design/windows/GlassPopover.h"
#include "platform/SeamSlots.h"

#include <QPointF>
#include <QRect>
#include <functional>
#include <optional>

class SymbolView;
class SettingsStore;

class Floater : public GlassPopover {
    Q_OBJECT
public:
    static constexpr int side = 44;
    static constexpr int radius = 12;
    static constexpr double dragAfter = 3.0; // points; a press that moves no further is a click
    static constexpr int fromRight = 70;
    static inline const QString placeKey = QStringLiteral("floaterPlace");

    struct Services {
        SettingsStore* settings = nullptr; // AppConfig::defaults() when none
        std::function<void()> pressed; // a click: the engine's floaterPressed
        // The side-column app: whether a drop there hands the button over, and the handing over.
        // Empty: never docked.
        std::function<bool(QPointF centre)> shouldDock;
        std::function<void()> dock;
        // The main screen's free area; the primary screen's when empty, none without a screen.
        std::function<std::optional<QRect>()> mainScreen;
        // Keeps the shown panel above the others on every desktop (the window manager's state).
        std::function<void(QWidget* panel)> keepOnEveryDesktop;
        RARIV_SLOTS(settings, pressed, shouldDock, dock, mainScreen, keepOnEveryDesktop)
    };

    explicit Floater(Services services, QWidget* parent = nullptr);

    bool ready() const { return m_ready; }
    void setReady(bool ready);
    // Places the button (its centre on `middle`, remembered; else the remembered place, else the
    // main screen's right edge) and brings it to the front without taking the keyboard.
    void show(std::optional<QPointF> middle);
    void orderOut();
    // Between show() and orderOut() (also off screen, where tests keep it hidden).
    bool onScreen() const { return m_onScreen; }
    // "{x, y}" and back; none when the text is not two numbers in braces.
    static QString placeText(QPointF origin);
    static std::optional<QPointF> placeFrom(const QString& text);

    // Press, drag and release at global points: the mouse handlers and tests use them.
    void pressAt(QPointF global);
    void dragTo(QPointF global);
    void releaseAt();

    // The colours it paints with now, for tests and pictures.
    QColor tint() const;
    QColor wash() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintLook();
    SettingsStore& settings() const;

    Services m_services;
    SymbolView* m_mark;
    QWidget* m_wash;
    std::optional<QPointF> m_pressedAt;
    bool m_moved = false;
    bool m_ready = false;
    bool m_onScreen = false;
};
