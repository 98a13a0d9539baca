#pragma once
// Window placement shared by the maker's apps. Each app publishes the strip it takes at a screen
// edge in the shared settings domain; WindowPlacement reads that domain (never writes it), works out the
// free part of a screen for an app, gives windows their first frame, fits frames into the free
// part and clamps small panels into it. A WindowPlacementKeeper keeps a window inside the free part while
// the person moves it, when screens change and when another app announces a change.
//
// Geometry here is stated with the origin at the bottom left of the primary screen and y up, as
// the shared values are written. The pure rules keep that form; toQt/fromQt convert at the edge
// to Qt's top-left global coordinates. Main thread only.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Notices.h"

class QScreen;
class SettingsStore;

namespace WindowPlacement {

// Widths taken by other apps at the left and right edges of one screen, in points.
struct Taken {
    qreal left = 0;
    qreal right = 0;
    bool operator==(const Taken&) const = default;
};

// The shared domain read as one dictionary.
using Values = QVariantMap;
// Whether the app with an id ("tavio", "notes") runs.
using Running = std::function<bool(const QString& appID)>;

// Notice names (posted by the maker's apps, observed by the keepers).
QString changed(); // "com.quenor.spaceChanged": an app changed what it takes
QString tavioChanged(); // "com.quenor.tavio.changed": the side-column app changed its bar or column

// The shared store, opened on first use ("com.quenor.shared"); none when it cannot be opened. A
// caller may put another store in its place.
std::shared_ptr<SettingsStore> shared();
void setShared(std::shared_ptr<SettingsStore> store);

// ---- pure rules (bottom-left geometry) ----
bool columnOpen(const Values& values);
qreal columnWidth(const Values& values);
Taken taken(const Values& values, const std::optional<QString>& own, const std::optional<QString>& screenID,
    bool isTavioScreen, const Running& isRunning);
QRectF free(const QRectF& visible, const Taken& taken);
QRectF fit(const QRectF& rect, const QRectF& area, const QSizeF& minSize = {});
QRectF startFrame(
    const std::optional<QRectF>& saved, const QSizeF& size, const QRectF& area, const QSizeF& minSize = {});
// A rectangle moved 8 points inside a free area, its size kept.
QRectF clampInto(const QRectF& rect, const QRectF& free);
bool closeEnough(const QRectF& a, const QRectF& b);

// ---- screens and windows ----
// The free part of a screen (nullptr: the main screen, else the first) for an own app id, from
// the given store (nullptr: the shared one) and running test (empty: isRunning).
QRectF free(QScreen* screen = nullptr, const std::optional<QString>& own = std::nullopt,
    SettingsStore* defaults = nullptr, const Running& isRunning = {});
QRectF clamp(const QRectF& rect, QScreen* screen = nullptr);
QRectF zoomFrame(QWidget* window, const std::optional<QString>& own = std::nullopt);
// The screen's output name, which every app on the desktop sees alike; none when it has none.
std::optional<QString> screenID(QScreen* screen);
// True when an app of the family owns its name "com.quenor.<id>" on the session bus.
bool isRunning(const QString& appID);

void keep(QWidget* window, const std::optional<QString>& own = std::nullopt);
void refit(QWidget* window, const std::optional<QString>& own = std::nullopt);
void remember(QWidget* window);
void forget(QWidget* window);
bool isKept(QWidget* window);
std::optional<QRectF> wished(QWidget* window);

// ---- the edge ----
// The screen with the active window, else the primary one.
QScreen* mainScreen();
QRectF fromQt(const QRect& rect);
QRectF fromQt(const QRectF& rect);
QRect toQt(const QRectF& rect);
QRectF visibleFrame(QScreen* screen);
QRectF screenFrame(QScreen* screen);
// A window's frame, decorations included, and setting it.
QRectF windowFrame(QWidget* window);
void setWindowFrame(QWidget* window, const QRectF& frame);

// Seams for tests and hosts without a desktop: the running test used when none is given, and
// whether the primary mouse button is held. Empty restores the default.
void setDefaultRunning(Running running);
void setButtonHeld(std::function<bool()> held);
bool buttonHeld();

} // namespace WindowPlacement

// Keeps one window inside the free part of its screen. Made by WindowPlacement::keep.
class WindowPlacementKeeper : public QObject {
    Q_OBJECT
public:
    WindowPlacementKeeper(QWidget* window, std::optional<QString> own);
    ~WindowPlacementKeeper() override;

    QWidget* window() const { return m_window; }
    std::optional<QString> own() const { return m_own; }
    bool isPending() const { return m_pending; }

    // How long after a move the window is pulled back inside, in seconds.
    static constexpr double settle = 0.3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void frameChanged();
    void roomChanged();
    void closing();
    void watchScreen(QScreen* screen);

    QPointer<QWidget> m_window;
    std::optional<QString> m_own;
    bool m_pending = false;
    NoticeObservation m_spaceNotice;
    NoticeObservation m_tavioNotice;
};

// This application's entry to the same rules: its own app id is "vault".
namespace QuenorSpace {
inline constexpr char16_t own[] = u"vault";
QString changed();
QRectF free(QScreen* on = nullptr);
} // namespace QuenorSpace
