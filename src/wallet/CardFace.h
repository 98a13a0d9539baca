#pragma once
// A wallet card drawn as the card itself: a rounded rectangle in the proportions of an ID-1 card
// (85.6 by 54 mm) with a diagonal gradient of the card's colour, ink chosen for contrast, logos of
// the issuer and the network, and one of four sides: a payment card's front, a programme card's
// front, an identity document's front, or the back that every kind shares. It lies wide or stands
// upright, and turns over with a horizontal squeeze.
//
// Every measure scales with the face: points times width / 340. The whole side is painted with
// QPainter at each paint, so a redraw on every keystroke costs one side only. Main thread only.
#include "core/records/VaultRecord.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QVariantAnimation;

class CardFace : public QWidget {
    Q_OBJECT
public:
    // 85.6 / 54: the long side over the short side.
    static constexpr qreal ratio = 1.585185185185185;

    // `width` is the long side in points.
    CardFace(const VaultRecord& record, qreal width, QWidget* parent = nullptr);
    ~CardFace() override;

    using QWidget::update;
    // Replaces the record and redraws.
    void update(const VaultRecord& record);
    const VaultRecord& record() const { return m_record; }
    // Sets the record without redrawing.
    void setRecord(const VaultRecord& record)
    {
        m_record = record;
        looksChanged();
    }

    bool showsBack() const { return m_showsBack; }
    void setShowsBack(bool back)
    {
        m_showsBack = back;
        looksChanged();
    }
    // Numbers and codes in full; shows at the next redraw.
    bool reveal() const { return m_reveal; }
    void setReveal(bool reveal)
    {
        m_reveal = reveal;
        looksChanged();
    }
    bool upright() const;
    qreal cardWidth() const { return m_width; }

    // Turns to the asked side; nothing when it already shows. The side changes half-way through
    // an animated turn, at once otherwise or when motion is reduced.
    void flip(bool toBack, bool animated);
    // The horizontal scale of a turn in progress (1 at rest).
    qreal squeeze() const { return m_squeeze; }
    bool turning() const;

    // What the face says to assistive technologies and in its tooltip.
    QString description() const;

    // The face's size for a width: wide, or upright with the sides swapped.
    static QSizeF sizeFor(qreal width, bool upright);
    // Dark ink 0x14161B on a light card, white on a dark one; the second ink is the first, fainter.
    static std::pair<QColor, QColor> inks(quint32 colour);
    // The payment number as drawn: groups of the network (4-6-5 for American Express, else fours),
    // every group but the last as bullets unless revealed; bullets alone for no digits.
    static QString paymentNumber(const QString& value, bool reveal);
    // An identity document's number as drawn: spaces removed; masked, bullets for all but the
    // last four characters. Empty for no number.
    static QString documentNumber(const QString& value, bool reveal);
    // The back's code box: the security code of a payment card, else the PIN or access PIN;
    // bullets unless revealed, "···" when there is none.
    static QString backCode(const VaultRecord& record, bool reveal);
    // The side a record shows on its front.
    enum class Side { payment, programme, identity, back };
    static Side frontOf(const VaultRecord& record);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void redraw();
    // What the face paints changed: its kept shadow picture is made afresh at the next paint.
    void looksChanged();
    // Asks for a paint of the changed face.
    void paintAgain();

    VaultRecord m_record;
    bool m_showsBack = false;
    bool m_reveal = false;
    qreal m_width;
    qreal m_squeeze = 1;
    QPointer<QVariantAnimation> m_turn;
};
