#pragma once
// A plain-text label that wraps to the width it is given, by word or by character (for long
// unbroken texts such as keys and addresses, and for any text with a run too long to wrap by
// word). Its natural width is the text's unwrapped width; at any narrower width its height is that
// of the wrapped text. It lays out a bounded part of a text however long (ShownText::body).
#include "design/surfaces/QNViews.h"

#include <QTextOption>

class WrapLabel : public QNLabel {
    Q_OBJECT
public:
    WrapLabel(const QString& text, const QFont& font, const QNColor& color, QWidget* parent = nullptr);

    bool wrapsByCharacter() const { return m_byCharacter; }
    void setWrapsByCharacter(bool byCharacter);

    // The size of the text laid out within `width` (the unwrapped size when it fits).
    QSizeF textSize(qreal width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    QTextOption option() const;
    // What is laid out: the text, bounded.
    QString shown() const;

    bool m_byCharacter = false;
    // The text last looked at for a long run, and whether it had one (looked at once per text).
    mutable QString m_looked;
    mutable bool m_longRun = false;
};
