#pragma once
// The small floating panel in which Rariv shows one secret, or takes a new value for one, for a
// maker's app that asked, so the app never holds the secret. It opens beside the app's control
// when the request gives a rectangle, else in the middle of the main screen.
//
// Reveal shows the value with Copy and Hide and hides itself after 30 seconds; it never takes the
// keyboard from the app in front. Edit takes the keyboard: a secure box with Make one (for a
// "Password" only), Cancel and Save. Every shown panel is in open(); a lock closes them all
// (closeAll), and an edit closed so answers with no value. Closing wipes the box and the shown
// secret. Main thread only.
#include "core/records/VaultEntry.h"
#include "design/windows/GlassPopover.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>

class QLineEdit;
class QNButton;

// Placement in the app's screen space, where y grows upwards from the bottom of the main screen.
// Pure, so it is tested as a table; the panel converts at the edge.
namespace SecretPanelPlace {

struct Screen {
    QRectF frame;
    QRectF visible; // without the panels and docks of the desktop
};

inline constexpr qreal width = 340;
inline constexpr qreal minHeight = 96;
inline constexpr qreal gap = 6; // between the panel and the app's control
inline constexpr qreal margin = 8; // kept inside the visible area

// The panel's frame (origin bottom-left, y up) for its height, the app's rectangle (none: centred)
// and the screens, the main one first.
QRectF frame(qreal height, const std::optional<QRectF>& near, const QList<Screen>& screens);

// Between the app's space and Qt's global coordinates (y down), for a main screen whose full
// frame in Qt's coordinates is `main`.
QRectF toUp(const QRectF& down, const QRect& main);
QRectF toDown(const QRectF& up, const QRect& main);
// The desktop's screens in the app's space, the primary first.
QList<Screen> screens();

} // namespace SecretPanelPlace

class SecretPanel : public GlassPopover {
    Q_OBJECT
public:
    static constexpr int hideAfterSeconds = 30;

    // Runs `block` after `seconds` unless `owner` is gone; tests put a recorder in its place.
    using Scheduler = std::function<void(double seconds, QObject* owner, std::function<void()> block)>;
    static void setScheduler(Scheduler scheduler);

    // Shows the field's value; returns at once.
    static SecretPanel* reveal(const VaultRecord::Field& field, const VaultEntry& item, const std::optional<QRectF>& near);
    // Asks for a new value; `done` hears it, or nothing, exactly once.
    static SecretPanel* edit(const VaultRecord::Field& field, const VaultEntry& item, const std::optional<QRectF>& near,
        std::function<void(std::optional<QString>)> done);
    // The same, awaited.
    static QCoro::Task<std::optional<QString>> edited(
        VaultRecord::Field field, VaultEntry item, std::optional<QRectF> near);

    // Closes every shown panel with no value.
    static void closeAll();
    static QList<SecretPanel*> open();

    bool isEdit() const { return bool(m_finish); }
    QString shownSecret() const { return m_secret; }
    QLineEdit* box() const { return m_box; } // none for a reveal
    QNButton* button(const QString& name) const;

    // The button actions.
    void copyPressed();
    void hidePressed();
    void cancelPressed();
    void makePressed();
    void savePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit SecretPanel(bool takesKeyboard);
    void build(const QList<QWidget*>& views, const std::optional<QRectF>& near);
    void closeWith(std::optional<QString> value);

    std::function<void(std::optional<QString>)> m_finish;
    QLineEdit* m_box = nullptr; // edit mode only
    QString m_secret;
    bool m_closed = false;
};
