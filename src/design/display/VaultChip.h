#pragma once
#include "design/surfaces/QNKitView.h"
#include <QColor>
#include <QLabel>
#include <QString>

// A small coloured tag with an optional symbol before its text.
class VaultChip : public QNKitView<QWidget> {
    Q_OBJECT
public:
    enum class Tone { neutral, ok, warn, accent };

    explicit VaultChip(
        const QString& text, const QString& symbol = {}, Tone tone = Tone::neutral, QWidget* parent = nullptr);

    Tone tone() const { return m_tone; }
    QLabel* label() const { return m_label; }
    // None without a symbol; an empty image when the symbol is unknown.
    QLabel* icon() const { return m_icon; }
    QColor background() const { return m_background; }
    QColor ink() const { return m_ink; }

    // As wide as the text on one line: a wrapping label alone would ask for a narrower width
    // and break even a short text in two.
    QSize sizeHint() const override;

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    Tone m_tone;
    QString m_symbol;
    QLabel* m_label;
    QLabel* m_icon = nullptr;
    QColor m_background;
    QColor m_ink;
};
