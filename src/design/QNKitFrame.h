#pragma once
// The standard frame the kit gives the maker's apps: the whole menu bar, a toolbar band at the
// top of a window, and the overline header of a group. Main thread only; made in code only.
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QNDivider;

namespace QNMainMenu {

// The application, Edit and Window menus with the desktop's standard commands, and the app's own
// menus between Edit and Window. `settings` and `signOut` add their items when given; `target`
// keeps their connections (they end with it). Edit commands go to the focused widget and the
// widgets around it, Window commands to the active window. Each action's object name is the
// command it sends ("undo:", "performClose:", "settings", …).
QMenuBar* make(const QString& appName, std::function<void()> settings = {}, std::function<void()> signOut = {},
    QObject* target = nullptr, const QList<QMenu*>& own = {});

// The menus the last make() named the application's services and windows menus.
QMenu* servicesMenu();
QMenu* windowsMenu();

} // namespace QNMainMenu

// A 46-point band at the top of a window: a leading group (80 points in, clear of the window's
// buttons, when they sit in the band; else 16) and a trailing group 12 points from the end, with
// a hairline under it. Dragging its empty parts moves the window.
class QNToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 46;
    QNToolbar(
        const QList<QWidget*>& leading, const QList<QWidget*>& trailing, bool trafficLights, QWidget* parent = nullptr);

    QHBoxLayout* leading() const { return m_leading; }
    QHBoxLayout* trailing() const { return m_trailing; }
    QNDivider* line() const { return m_line; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QHBoxLayout* m_leading;
    QHBoxLayout* m_trailing;
    QNDivider* m_line;
};

// The overline title of a group, with an optional view at its trailing end.
class QNSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit QNSectionHeader(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    // The overline label of a title: upper case with letter spacing, in the tertiary text colour,
    // named by the title as written.
    static QLabel* overlineLabel(const QString& title);
    QLabel* titleLabel() const { return m_title; }
    QWidget* trailingView() const { return m_trailing; }

private:
    QLabel* m_title;
    QWidget* m_trailing;
};
