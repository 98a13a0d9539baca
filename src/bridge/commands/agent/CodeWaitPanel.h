#pragma once
// The small floating panel in the top-right corner of the screen while Rariv waits for a code an
// app announced: which site, what for, and that the app watches the person's email; a box for a
// code that came by text message; a button to stop waiting. When a code comes in it says how, and
// what happens next. It takes the keyboard only for its box. There is at most one, owned by the
// agent family, which drops it when the code is filled, the person stops waiting or the vault
// locks. Main thread only.
#include "bridge/commands/agent/VaultCodeInbox.h"
#include "design/windows/GlassPopover.h"

#include <QRectF>
#include <functional>

class QLineEdit;
class QNIconButton;
class WrapLabel;

// Placement in the app's screen space, where y grows upwards from the bottom of the main screen.
namespace CodeWaitPlace {

inline constexpr qreal width = 340;
inline constexpr qreal minHeight = 110;
inline constexpr qreal margin = 24; // from the right and top edges of the visible area

// The panel's frame (origin bottom-left, y up) for its fitting height in the visible area of the
// main screen.
QRectF frame(qreal fittingHeight, const QRectF& visible);

} // namespace CodeWaitPlace

class CodeWaitPanel : public GlassPopover {
    Q_OBJECT
public:
    static constexpr int fieldWidth = 312;

    CodeWaitPanel();

    // Waiting for this wait: its texts, an empty box, shown in the corner.
    void show(const VaultCodeInbox::Waiting& wait, std::function<void(QString)> typed, std::function<void()> cancel);
    // A code came in for the wait: the texts say how and what comes next; the box goes.
    void codeArrived(const VaultCodeInbox::Waiting& wait, VaultCodeInbox::Source source);

    // Return in the box: hands a non-empty text on as it is.
    void typed();
    // The close button: hides the panel, then ends the wait.
    void stop();

    QString heading() const;
    QString detail() const;
    QLineEdit* codeField() const { return m_codeField; }
    QNIconButton* stopButton() const { return m_stop; }

    static QString waitingHeading();
    static QString waitingDetail(const VaultCodeInbox::Waiting& wait);
    static QString arrivedHeading(VaultCodeInbox::Source source);
    static QString arrivedDetail(const VaultCodeInbox::Waiting& wait);

private:
    void place();

    WrapLabel* m_heading;
    WrapLabel* m_detail;
    QLineEdit* m_codeField;
    QNIconButton* m_stop;
    std::function<void(QString)> m_onCode;
    std::function<void()> m_onCancel;
};
