#pragma once
// The live row of an item's one-time code: the code in two halves, a small dial with the seconds
// left until it changes, and a copy button. It ticks once a second while it is shown; hiding it or
// taking it out of its window stops the ticks, so a pane that drops the row leaves no timer behind.
#include "core/logins/VaultOTP.h"
#include "design/surfaces/QNKitView.h"
#include "platform/Clock.h"

#include <QPointer>
#include <QTimer>

class QLabel;
class QNLabel;

class OneTimeCodeRow : public QNKitView<QWidget> {
    Q_OBJECT
public:
    // `over` is the window the copy notice shows over (may be none: the row's own window); tests
    // set the clock.
    OneTimeCodeRow(const VaultOTP& otp, QWidget* over, Clock clock = {}, QWidget* parent = nullptr);

    // "123 456": the first half (rounded down) of the code, a blank, the rest.
    static QString halves(const QString& code);

    void tick();
    void copyCode();

    // For tests.
    QString shownCode() const;
    QString shownSeconds() const;
    qreal ringEnd() const { return m_ringEnd; }
    QColor ringColour() const { return m_ringColour; }
    int lastLeft() const { return m_lastLeft; }
    int ticks() const { return m_ticks; }
    bool isTicking() const { return m_timer.isActive(); }

protected:
    void paintStep() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Dial;
    void stop();

    VaultOTP m_otp;
    Clock m_clock;
    QPointer<QWidget> m_owner;
    QNLabel* m_digits;
    QNLabel* m_seconds;
    Dial* m_dial;
    QTimer m_timer;
    int m_lastLeft = 30;
    qreal m_ringEnd = 1;
    QColor m_ringColour;
    QColor m_trackColour;
    int m_ticks = 0;
};
