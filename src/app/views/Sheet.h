#pragma once
// The base window of every sheet: a window-modal dialog over its parent window with a glass
// ground, a heading (and optional subheading) on top of a scrolling column, and a footer with one
// failure line and a row of buttons at the trailing end. Subclasses build their content in their
// constructor with add() and addButtons(), then show it with present(). Main thread only.
//
// While OffScreen is on, present() records the sheet as OffScreen::lastSheet() and gives it to the
// window it comes over without showing it; dismiss() ends it as on screen.
#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QNGlassView;
class QNButton;

class Sheet : public QDialog {
    Q_OBJECT
public:
    static constexpr qreal narrowest = 560;
    static constexpr qreal widest = 720;
    static constexpr qreal gap = 12; // between the column's views
    static constexpr qreal inset = 24; // the column's and footer's sides

    // `title` and `sub` are already in the interface's language; an empty `sub` means none. A
    // sheet that is not `wide` keeps its width between 560 and 720.
    Sheet(qreal width, const QString& title, const QString& sub = {}, bool wide = false);
    ~Sheet() override;

    // The width after the width rule, and the cap of the window's height (tallestFor the primary
    // screen's available height).
    qreal sheetWidth() const { return m_sheetWidth; }
    qreal tallest() const { return m_tallest; }
    // Lowers the cap, for a sheet that must also fit inside the window it comes down over.
    void capHeight(qreal tallest) { m_tallest = std::min(m_tallest, tallest); }
    static qreal widthFor(qreal requested, bool wide);
    // 0.85 of a screen's available height; 630 without a screen. (Arabic text sets about one and a
    // half times as tall as Latin here, and at 0.7 the item editor's notes fell below the fold of
    // a 1080-line screen.)
    static qreal tallestFor(std::optional<qreal> availableHeight);
    // A heading ends in a full stop unless it is empty or already ends in . ! ? ؟ or ….
    static QString headline(const QString& text);

    // Matches the window's height to its content, up to tallest(); the top edge stays put.
    virtual void fit();
    virtual void setHeading(const QString& title, const QString& sub);
    // Appends a view to the column: `full` stretches it across the column, otherwise it keeps its
    // own width on the leading edge; `spacing` replaces the gap of 12 after it (at least 12).
    virtual void add(QWidget* view, std::optional<qreal> spacing = std::nullopt, bool full = false);
    // Fills the footer with the failure line and a row of these views at the trailing end. The
    // first button marked as the cancel button (cancelButton() or markCancel()) is what Escape presses.
    virtual void addButtons(const QList<QWidget*>& views);
    // Shows the sheet over `over`'s window; nothing without a window. From then on the sheet is
    // its own: dismiss() lets it go, as does the window it came over.
    virtual void present(QWidget* over);
    virtual void paintOnLookChange(std::function<void()> paint);
    // Shows the failure's text (the vault's own for a VaultError) in the failure line.
    virtual void fail(const std::exception& error);

    // A secondary button that dismisses the sheet and is what Escape presses.
    QNButton* cancelButton(const QString& title);
    static void markCancel(QAbstractButton* button);

    // The sheets presented and not yet dismissed, oldest first.
    static QList<Sheet*> openSheets();

    QLabel* message() const { return m_message; }
    QWidget* column() const { return m_column; }
    QNGlassView* glass() const { return m_glass; }
    QAbstractButton* escapeButton() const { return m_escapeButton; }

public Q_SLOTS:
    // Ends the sheet and lets it go; nothing for a sheet never presented.
    virtual void dismiss();
    // Presses the cancel button when it can be pressed (enabled and shown), else dismisses.
    virtual void escape();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    // The height the column and the footer would take, unscrolled.
    int contentHeight() const;

private:
    void fitNow();
    void paintGround();

    qreal m_sheetWidth;
    qreal m_tallest;
    QNGlassView* m_glass;
    QWidget* m_column;
    QVBoxLayout* m_stack;
    QLabel* m_message;
    QWidget* m_footer;
    QVBoxLayout* m_footerStack;
    QScrollArea* m_scroll;
    QPointer<QAbstractButton> m_escapeButton;
    std::optional<qreal> m_pendingGap;
    bool m_asked = false; // present() was called and dismiss() has not ended it yet
    QList<std::function<void()>> m_paints;
    std::unique_ptr<QObject> m_looks;
};
