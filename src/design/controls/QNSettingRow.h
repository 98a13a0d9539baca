#pragma once
// Recurring shapes of the maker's apps' settings and summaries: a settings row with its switch,
// a titled section of rows on a card, a stat tile whose number counts up, and a key cap that shows
// a shortcut and speaks it. Main thread only; made in code only.
#include "design/display/QNNotice.h"
#include "design/surfaces/QNSurface.h"
#include "design/surfaces/QNViews.h"
#include "design/tokens/QNTone.h"
#include "design/windows/QNWindowStyle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>
#include <optional>

// The kit's on/off switch, in the small control size.
class QNSwitch : public QNKitView<QAbstractButton> {
    Q_OBJECT
public:
    explicit QNSwitch(bool on = false, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override;

private:
    QColor m_track;
    QColor m_knob;
};

class QNSettingRow : public QWidget {
    Q_OBJECT
public:
    explicit QNSettingRow(const QString& title, const std::optional<QString>& detail = std::nullopt,
        QWidget* control = nullptr, QWidget* parent = nullptr);

    QNLabel* titleLabel() const { return m_title; }
    QNLabel* detailLabel() const { return m_detail; } // none without a detail
    QWidget* control() const { return m_control; }

    // A switch in the given state, named (accessible name and tooltip) by the label; `action`
    // hears each change the person makes.
    static QNSwitch* toggle(bool on, const QString& label, std::function<void(bool)> action = {});

private:
    QNLabel* m_title;
    QNLabel* m_detail = nullptr;
    QWidget* m_control;
};

// A titled group of setting rows on a card, with optional help and dividers between the rows.
class QNSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit QNSettingsSection(const QString& title, const std::optional<QString>& help = std::nullopt,
        const QList<QNSettingRow*>& rows = {}, QWidget* parent = nullptr);

    void add(QNSettingRow* row);
    int rowCount() const;
    // The rows and dividers in the card, in order.
    QList<QWidget*> items() const;
    QNCard* card() const { return m_card; }
    QLabel* heading() const { return m_heading; }
    QLabel* helpLabel() const { return m_help; } // none without help

private:
    QNCard* m_card;
    QVBoxLayout* m_rows;
    QLabel* m_heading;
    QNLabel* m_help = nullptr;
};

// A card with a large number, a caption, an optional symbol and a tone.
class QNStatTile : public QNCard {
    Q_OBJECT
public:
    explicit QNStatTile(const QString& value, const QString& caption, const QString& symbol = {},
        QNTone tone = QNTone::neutral, QWidget* parent = nullptr);

    QNLabel* value() const { return m_value; }
    QNLabel* caption() const { return m_caption; }
    QLabel* icon() const { return m_icon; } // none without a symbol
    QNTone tone() const { return m_tone; }
    // The symbol's tint after the last paint.
    QColor iconTint() const { return m_iconTint; }

    // Counts the value up from what it shows to `number` over 0.7 s (at once with reduced motion);
    // the accessible name follows at once.
    void set(double number, std::function<QString(double)> format);

protected:
    void paintStep() override;
    void changeEvent(QEvent* e) override;

private:
    // Digits alone have no direction of their own, so QLabel would keep the value on the left in
    // a right-to-left tile while its caption moves right: the value takes the layout's side.
    void alignValue();

    QNTone m_tone;
    QString m_symbol;
    QNLabel* m_value;
    QNLabel* m_caption;
    QLabel* m_icon = nullptr;
    QColor m_iconTint;
};

// A keyboard shortcut as a small cap: "Ctrl+Shift+K" on screen, "Control-Shift-K" when spoken.
class QNKeyCap : public QNKitView<QLabel> {
    Q_OBJECT
public:
    explicit QNKeyCap(const QString& keys, QWidget* parent = nullptr);

    // The shortcut's text from a key's text and modifiers, with Linux key names, always in the
    // order Ctrl, Alt, Shift, Super; the space bar is "Space", any other key upper-cased.
    static QString keys(const QString& key, Qt::KeyboardModifiers modifiers);
    // The spoken form: each modifier or named key (or its glyph: ⌘ ⌥ ⌃ ⇧ ⏎ ↩ ⌫ ⎋ ␣ ⇥) as a word in
    // the interface language, then the rest upper-cased ("Space" for a lone blank), joined by "-".
    static QString spoken(const QString& keys);

    QNLayerStyle layerStyle() const { return m_style; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent* e) override;

private:
    QNLayerStyle m_style;
};
