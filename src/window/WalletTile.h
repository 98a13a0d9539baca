#pragma once
// One tile of the list: a card drawn as a card, a login as a square icon tile, everything else as
// a wide tile. It draws its own words and keeps only its logo, badges or card face as children,
// so that the canvas can reuse a few tiles for a list of any length: configure() clears what the
// previous row left and builds anew.
#include "app/main/Row.h"
#include "design/tokens/QNColor.h"
#include "window/WalletLook.h"

#include <QImage>
#include <QWidget>
#include <functional>

class QNBadge;
class QPainter;
struct MainSeams;

class WalletTile : public QWidget {
    Q_OBJECT
public:
    explicit WalletTile(QWidget* parent = nullptr);

    // Builds the tile for a row; `size` is the size the tile is about to take, when not its own.
    void configure(const Row& row, const WalletLook::Words& words, const MainSeams& seams, QSize size = {});

    const Row& row() const { return m_row; }
    const WalletLook::Words& words() const { return m_words; }
    WalletLook::Style style() const { return m_style; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovering() const { return m_hovering; }
    QList<QNBadge*> badges() const { return m_badges; }

Q_SIGNALS:
    void pressed(WalletTile* tile);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Where things go, in left-to-right terms; mirrored for right-to-left.
    QRectF logoRect() const;
    QRectF titleRect() const;
    QRectF subtitleRect() const;
    QRectF markRect() const;
    QRectF mirrored(const QRectF& r) const;
    void place();
    void draw(QPainter& p) const;
    // The card face's long side that fits a tile of the size (280 at the wallet's width).
    qreal faceWidth(QSize size) const;
    void drawRing(QPainter& p) const;
    friend class WalletTileRing;

    Row m_row;
    WalletLook::Words m_words;
    QString m_iconSubtitle;
    WalletLook::Style m_style = WalletLook::Style::wide;
    bool m_selected = false;
    bool m_hovering = false;
    QWidget* m_logo = nullptr;
    bool m_logoOfEntry = false; // an InitialTile made for an entry
    QWidget* m_face = nullptr;
    qreal m_faceWidth = 0;
    std::function<QWidget*(const VaultRecord&, qreal width, QWidget* parent)> m_makeFace;
    // Over the face, so that a selected card shows its ring on top of the opaque face.
    QWidget* m_ring = nullptr;
    QList<QNBadge*> m_badges;
    // The tile's own drawing, kept for the state it was drawn in (see paintEvent).
    struct Drawn {
        QSize size;
        qreal ratio = 0;
        bool selected = false;
        bool hovering = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QNLook look = QNLook::light;
        bool operator==(const Drawn&) const = default;
    };
    QImage m_picture;
    Drawn m_drawn;
};

// A section's heading: its title and count, and an Add button for sections of one kind.
class WalletHeader : public QWidget {
    Q_OBJECT
public:
    explicit WalletHeader(QWidget* parent = nullptr);
    void configure(const QString& title, int count, std::optional<VaultRecord::Kind> kind,
        std::function<void(VaultRecord::Kind)> add);
    QString text() const;
    QWidget* addButton() const { return m_add; }

private:
    class QLabel* m_label;
    QWidget* m_add = nullptr;
    std::optional<VaultRecord::Kind> m_addKind; // what m_add adds
    QString m_addText; // and what it says
    std::function<void(VaultRecord::Kind)> m_onAdd;
};
