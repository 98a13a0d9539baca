#pragma once
// The dashboard's card for the Trash backup: what the backup is doing in one or two lines and,
// while a run goes on, its progress (bar, percent, items, space freed, the item at hand, speed and
// time left), with Pause or Resume, Back up now and the way to the Computer Trash place. It reads
// everything from the controller and redraws on its notice. The dashboard makes it with
// `new TrashCard(parent)` while isWanted() holds and sets onOpen.
#include "app/views/LiftCard.h"
#include "platform/Clock.h"
#include "trash/engine/TrashModel.h"

#include <functional>
#include <optional>

class IconTile;
class TrashBackupControl;
class QNButton;
class QNOrbLoader;
class UsageBar;
class WrapLabel;

class TrashCard : public LiftCard {
    Q_OBJECT
public:
    explicit TrashCard(QWidget* parent = nullptr);
    // `clock` is the one the controller's speed samples use.
    TrashCard(TrashBackupControl& controller, Clock clock, QWidget* parent = nullptr);
    ~TrashCard() override;

    // Runs when the card or Open is pressed.
    std::function<void()> onOpen;

    // Switched on, or a run still going or just ended.
    static bool isWanted();
    static bool isWanted(const TrashBackupControl& controller);
    // The line of an ended run; `freed` from a finished progress takes the place of the report's.
    static QString finishedLine(const TrashModel::Report& report, std::optional<qint64> freed);

    // Redraws from the controller at `now`; Qt's own update() stays reachable.
    void update(double now);
    using Card::update;

    WrapLabel* stateLabel() const { return m_state; }
    QWidget* detail() const { return m_detail; }
    QNOrbLoader* loader() const { return m_loader; }
    UsageBar* bar() const { return m_bar; }
    WrapLabel* percent() const { return m_percent; }
    WrapLabel* items() const { return m_items; }
    WrapLabel* freed() const { return m_freed; }
    WrapLabel* current() const { return m_current; }
    WrapLabel* speed() const { return m_speed; }
    QNButton* pauseButton() const { return m_pauseButton; }
    QNButton* nowButton() const { return m_nowButton; }
    QNButton* openButton() const { return m_openButton; }

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void pauseOrResume();

    TrashBackupControl& m_controller;
    Clock m_clock;
    WrapLabel* m_title;
    WrapLabel* m_state;
    UsageBar* m_bar;
    QNOrbLoader* m_loader;
    WrapLabel* m_percent;
    WrapLabel* m_items;
    WrapLabel* m_freed;
    WrapLabel* m_current;
    WrapLabel* m_speed;
    QWidget* m_detail;
    QNButton* m_pauseButton;
    QNButton* m_openButton;
    QNButton* m_nowButton;
};
