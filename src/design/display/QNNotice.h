#pragma once
// The kit's small status views: the inline notice bar, the one-point divider, the one-line status
// with a dot or a spinning orb, and pills and badges. Every text they show from outside is plain
// text.
#include "design/controls/QNButton.h"
#include "design/display/QNImageView.h"
#include "design/display/QNOrbLoader.h"
#include "design/display/QNWrapLabel.h"
#include "design/surfaces/QNViews.h"
#include "design/tokens/QNTone.h"

#include <QHBoxLayout>
#include <functional>

class QNDivider : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit QNDivider(bool vertical = false, QWidget* parent = nullptr);
    bool isVertical() const { return m_vertical; }
    QColor color() const { return m_color; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    bool m_vertical;
    QColor m_color;
};

class QNStatusLine : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit QNStatusLine(const QString& text = {}, QNTone tone = QNTone::neutral, QWidget* parent = nullptr);

    void set(const QString& text, QNTone tone = QNTone::neutral);
    QNTone tone() const { return m_tone; }
    // Storing a tone alone changes nothing on screen; set() shows it.
    void setTone(QNTone tone) { m_tone = tone; }
    QNTintedView* dot() const { return m_dot; }
    QNOrbLoader* spinner() const { return m_spinner; }
    QNWrapLabel* label() const { return m_label; }

protected:
    void paintStep() override { }

private:
    QNTintedView* m_dot;
    QNOrbLoader* m_spinner;
    QNWrapLabel* m_label;
    QNTone m_tone = QNTone::neutral;
};

class QNNotice : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit QNNotice(const QString& message, QNTone tone = QNTone::info, const std::optional<QString>& title = {},
        const std::optional<QString>& action = {}, bool closable = false, QWidget* parent = nullptr);

    QNTone tone() const { return m_tone; }
    QNWrapLabel* message() const { return m_message; }
    QNWrapLabel* titleLabel() const { return m_title; }
    QNButton* actionButton() const { return m_actionButton; }
    QNIconButton* closeButton() const { return m_closeButton; }
    QNImageView* icon() const { return m_icon; }
    QNLayerStyle layerStyle() const { return m_style; }

    std::function<void()> onAction;
    std::function<void()> onClose;

    // The action button's and the close button's handlers.
    void acted();
    void closed();

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    QNTone m_tone;
    QNWrapLabel* m_message;
    QNWrapLabel* m_title = nullptr;
    QNButton* m_actionButton = nullptr;
    QNIconButton* m_closeButton = nullptr;
    QNImageView* m_icon;
    QNLayerStyle m_style;
};

// A rounded label of fixed height 20 that keeps exactly the width of its text plus its padding.
class QNPill : public QNKitView<QWidget> {
    Q_OBJECT
public:
    QNPill(const QString& text, const QFont& font, qreal padding, qreal radius, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QString stringValue() const;
    // Puts the text in as given (no digit shaping) and makes it the accessibility label.
    void setStringValue(const QString& text);
    QNLayerStyle layerStyle() const { return m_style; }

protected:
    // A hook for kinds of pill; a pill itself paints nothing.
    virtual void paint(QNLayerStyle&) { }
    void paintStep() override { paint(m_style); }
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* m_label;
    QNLayerStyle m_style;
};

class QNBadge : public QNPill {
    Q_OBJECT
public:
    explicit QNBadge(const QString& text, QNTone tone = QNTone::neutral, QWidget* parent = nullptr);
    QNTone tone() const { return m_tone; }
    void setTone(QNTone tone);
    QColor ink() const { return m_ink; }

protected:
    void paint(QNLayerStyle& style) override;

private:
    QNTone m_tone;
    QColor m_ink;
};
