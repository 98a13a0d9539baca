#pragma once
// A one-time share this account received: its rows in the detail pane ("Reveal now", later "Ask
// again"), the kind remembered for each revealed share, and the viewer that shows the record once.
//
// The viewer is a window of its own that floats above the others. X11 has no way to keep a window
// out of screenshots or screen sharing, so it does what it can: nothing in it can be selected or
// copied (Copy does nothing and nothing reaches the primary selection), it closes itself after a
// minute, and it closes as soon as the application stops being the active one (not under --demo).
#include "core/account/OnceShare.h"
#include "core/records/VaultRecord.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;

namespace OncePanel {

// The views top to bottom. `owner` is the main view (or any view of its window): sheets and
// toasts go over its window.
QList<QWidget*> rows(const OnceShare& share, QWidget* owner);

} // namespace OncePanel

// The target of a share's buttons. It is a child of the row that holds them, so it lives exactly as
// long as the buttons that call it.
class OnceActions : public QObject {
    Q_OBJECT
public:
    OnceActions(OnceShare share, QWidget* owner, QObject* parent);

public Q_SLOTS:
    // Opens the share, remembers its kind, shows it in the viewer and reloads the session; every
    // failure is a warning toast.
    QCoro::Task<void> reveal();
    // The ask sheet aimed at the sender, for the remembered kind, as a request "again".
    void askAgain();

private:
    OnceShare m_share;
    QPointer<QWidget> m_owner;
};

// The kind of each revealed share, kept under "onceKinds" in the settings store.
namespace OnceKinds {

void remember(VaultRecord::Kind kind, const QString& shareId);
// The remembered kind; card when none was remembered or the stored one is unreadable.
VaultRecord::Kind kind(const QString& shareId);

} // namespace OnceKinds

class OnceViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int seconds = 60;

    // What drives the countdown: called once with the tick, it calls the tick once a second until
    // the returned object goes. Tests put a hand-driven clock in its place.
    using Clock = std::function<std::unique_ptr<QObject>(std::function<void()> tick)>;
    static Clock& clock();

    // Closes the viewer on screen, then shows the record from the person in a new one.
    static OnceViewer* show(const VaultRecord& record, const VaultPerson& from);
    // The viewer on screen, if any.
    static OnceViewer* current();

    ~OnceViewer() override;

    int left() const { return m_left; }
    QLabel* countdown() const { return m_countdown; }
    bool isClosed() const { return m_closed; }
    // Draws the viewer as the person sees it into a PNG file (the demo's picture); false when it
    // could not be written.
    bool picture(const QString& path);

public Q_SLOTS:
    // Stops the countdown, takes the window off the screen and drops everything it showed.
    void close();
    // The standard Copy command: copies nothing.
    void copy() { }
    void tick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    OnceViewer(const VaultRecord& record, const VaultPerson& from);

    int m_left = seconds;
    QLabel* m_countdown = nullptr;
    QWidget* m_content = nullptr;
    std::unique_ptr<QObject> m_timer;
    bool m_closed = false;
};
