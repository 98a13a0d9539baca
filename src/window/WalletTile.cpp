#include "window/WalletTile.h"

#include "app/main/EntryRow.h"
#include "app/main/MainSeams.h"
#include "app/views/InitialTile.h"
#include "app/views/UI.h"
#include "core/cards/VaultCardColours.h"
#include "text/QNLanguage.h"
#include "text/ShownText.h"
#include "text/VaultL.h"
#include "design/motion/QNLayer.h"
#include "design/tokens/QNBlend.h"
#include "design/controls/QNButton.h"
#include "design/surfaces/QNKitView.h"
#include "design/display/QNNotice.h"
#include "design/tokens/QNSymbol.h"
#include "design/tokens/QNType.h"
#include "design/surfaces/QNViews.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

using namespace WalletLook;

namespace {

// A card's long side over its short side (85.6 by 54 mm).
constexpr qreal CardProportion = 85.6 / 54;

QWidget* logoFor(const Row& row, const Words& w, qreal side, const MainSeams& seams, QWidget* parent)
{
    if (!row.isEntry()) {
        auto* tile = new InitialTile(QString(), ShelfRow::outline(w.symbol), std::nullopt, side, false, parent);
        return tile;
    }
    const VaultRecord& r = row.entry().record;
    // The main view's source of logos answers once for the row: a record without a logo is not
    // looked up again by the tile.
    if (seams.logo)
        return InitialTile::forRecord(r, side, InitialTile::Asked {seams.logo(r)}, parent);
    return InitialTile::forRecord(r, side, std::nullopt, parent);
}

// To assistive technology a tile is a button named by its words. A tile lying wholly outside the
// list's viewport (the band below the screen, or a spare waiting above it for a row) is not on
// screen, as an item view's rows scrolled away are not, and shows nothing of what it holds.
class TileAccessible : public QAccessibleWidget {
public:
    explicit TileAccessible(QWidget* tile)
        : QAccessibleWidget(tile, QAccessible::Button)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (offScreen()) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }
    int childCount() const override { return offScreen() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        return offScreen() ? nullptr : QAccessibleWidget::child(index);
    }

private:
    bool offScreen() const
    {
        const QWidget* tile = widget();
        return tile->parentWidget() && !tile->parentWidget()->rect().intersects(tile->geometry());
    }
};

QAccessibleInterface* tileInterface(const QString& key, QObject* object)
{
    if (key == QLatin1String(WalletTile::staticMetaObject.className()) && object && object->isWidgetType())
        return new TileAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

// Lies over the card face and draws only the tile's selection ring; the pointer passes through.
class WalletTileRing : public QWidget {
public:
    explicit WalletTileRing(WalletTile* tile)
        : QWidget(tile)
        , m_tile(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_tile->drawRing(p);
    }

private:
    WalletTile* m_tile;
};

WalletTile::WalletTile(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::ClickFocus);
    static const bool described = [] {
        QAccessible::installFactory(&tileInterface);
        return true;
    }();
    (void)described;
}

void WalletTile::configure(const Row& row, const Words& words, const MainSeams& seams, QSize size)
{
    // Widgets made anew are most of what building a tile costs: the badges are kept and shown the
    // next row's words, an item's logo square shows the next item's logo at the next style's size,
    // and a card's selection ring serves the next card.
    QList<QNBadge*> badges = std::exchange(m_badges, {});
    const Style style = WalletLook::style(row);
    const qreal logoSide = style == Style::icon ? 48 : 32;
    InitialTile* reused = nullptr;
    if (m_logo && row.isEntry() && style != Style::card && m_logoOfEntry)
        reused = static_cast<InitialTile*>(std::exchange(m_logo, nullptr));
    delete m_logo;
    m_logo = nullptr;
    QWidget* face = std::exchange(m_face, nullptr);
    if (style != Style::card) {
        delete m_ring;
        m_ring = nullptr;
    }
    m_makeFace = nullptr;

    m_row = row;
    m_words = words;
    m_style = style;
    m_iconSubtitle = m_style == Style::icon ? ShownText::bounded(EntryRow::subtitle(row.entry()), ShownText::glance) : QString();
    if (m_style == Style::card) {
        m_makeFace = seams.cardFace;
        const qreal width = faceWidth(size.isValid() ? size : this->size());
        // A face of the same width shows the next card.
        if (face && seams.showCard && width == m_faceWidth) {
            seams.showCard(face, row.entry().record);
            m_face = std::exchange(face, nullptr);
        } else if (m_makeFace) {
            m_face = m_makeFace(row.entry().record, width, this);
        }
        m_faceWidth = width;
        if (!m_ring)
            m_ring = new WalletTileRing(this);
    } else {
        if (reused) {
            const VaultRecord& r = row.entry().record;
            reused->setSide(logoSide);
            if (seams.logo)
                reused->showRecord(r, InitialTile::Asked {seams.logo(r)});
            else
                reused->showRecord(r);
            m_logo = reused;
        } else {
            m_logo = logoFor(row, words, logoSide, seams, this);
        }
        m_logoOfEntry = row.isEntry();
        if (m_style == Style::icon)
            for (int i = 0; i < std::min<qsizetype>(2, words.problems.size()); ++i) {
                const QString word = shortWord(words.problems[i]);
                QNBadge* badge = nullptr;
                if (!badges.isEmpty()) {
                    // As a badge made with the word shows it.
                    badge = badges.takeFirst();
                    badge->setStringValue(QNLanguage::digits(word));
                    badge->setAccessibleName(word);
                    badge->setTone(tone(words.problems[i]));
                } else {
                    badge = new QNBadge(word, tone(words.problems[i]), this);
                }
                badge->setToolTip(UI::plainTip(VaultHealth::title(words.problems[i])));
                m_badges.append(badge);
            }
    }
    qDeleteAll(badges);
    delete face;
    QStringList tip {words.title, words.subtitle};
    for (const auto p : words.problems)
        tip.append(VaultHealth::title(p));
    tip.removeAll(QString());
    setToolTip(UI::plainTip(VaultL::joined(tip)));
    QStringList name {words.title, words.subtitle};
    name.removeAll(QString());
    setAccessibleName(name.join(QStringLiteral(", ")));
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->show();
    if (m_ring)
        m_ring->raise();
    place();
    m_picture = QImage(); // new words: drawn afresh
    QNLayerEffect::contentChanged(this);
    update();
}

void WalletTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // A tile fading in shows its ring at once, not from a picture of it kept before.
    QNLayerEffect::contentChanged(this);
    update();
    if (m_ring)
        m_ring->update();
}

qreal WalletTile::faceWidth(QSize size) const
{
    // Before the canvas sizes it the tile has no width of its own yet: the wallet's width.
    if (size.width() <= 1 || size.height() <= 1)
        return cardWidth;
    const bool upright = WalletLook::upright(m_row);
    // The long side runs across a wide card and down an upright one.
    const qreal across = upright ? size.height() : size.width();
    const qreal along = upright ? size.width() : size.height();
    return std::floor(std::min({qreal(cardWidth), across, along * CardProportion}));
}

void WalletTile::drawRing(QPainter& p) const
{
    if (!m_selected)
        return;
    QNKit::underLook(this, [&] {
        const QRectF face = m_face ? QRectF(m_face->geometry()) : QRectF(rect());
        QNLayerStyle edge;
        edge.cornerRadius = m_face ? 0.075 * std::min(face.width(), face.height()) : QNRadius::card;
        edge.borderWidth = 2.5;
        edge.borderColor = QN::accent().resolved();
        QNKit::drawLayer(p, face, edge);
    });
}

QRectF WalletTile::mirrored(const QRectF& r) const
{
    if (layoutDirection() != Qt::RightToLeft)
        return r;
    return QRectF(width() - r.right(), r.top(), r.width(), r.height());
}

QRectF WalletTile::logoRect() const
{
    if (m_style == Style::icon)
        return QRectF((width() - 48) / 2.0, pad, 48, 48);
    return QRectF(pad, pad, 32, 32);
}

QRectF WalletTile::titleRect() const
{
    if (m_style == Style::icon) {
        const qreal column = width() - 2 * pad;
        return QRectF(pad, pad + 48 + 8, column, textHeight(m_words.title, QNType::bodyStrong(), column));
    }
    const qreal left = pad + 32 + 12;
    const qreal column = width() - left - pad - (m_words.alert ? 13 + 12 : 0);
    return QRectF(left, pad, column, textHeight(m_words.title, QNType::bodyStrong(), column));
}

QRectF WalletTile::subtitleRect() const
{
    const QRectF title = titleRect();
    const QString& text = m_style == Style::icon ? m_iconSubtitle : m_words.subtitle;
    return QRectF(title.left(), title.bottom() + (m_style == Style::icon ? 4 : 2), title.width(),
        textHeight(text, QNType::small(), title.width()));
}

QRectF WalletTile::markRect() const
{
    return QRectF(width() - pad - 13, pad + 2, 13, 13);
}

void WalletTile::place()
{
    if (m_style == Style::card) {
        // A tile the canvas narrows gets a face made to its width, so the face and its network
        // logo stay inside it.
        if (m_face && m_makeFace && faceWidth(size()) != m_faceWidth) {
            delete m_face;
            m_faceWidth = faceWidth(size());
            m_face = m_makeFace(m_row.entry().record, m_faceWidth, this);
            m_face->show();
        }
        if (m_face)
            m_face->setGeometry(mirrored(QRectF(QPointF(0, 0), QSizeF(m_face->size()))).toRect());
        if (m_ring) {
            m_ring->setGeometry(rect());
            m_ring->raise();
        }
        return;
    }
    if (m_logo)
        m_logo->setGeometry(mirrored(logoRect()).toRect());
    // Only badges stand below the texts; without them nothing needs the texts measured.
    if (m_badges.isEmpty())
        return;
    qreal y = subtitleRect().bottom() + 4;
    for (QNBadge* badge : std::as_const(m_badges)) {
        const QSize hint = badge->sizeHint();
        badge->setGeometry(QRectF((width() - hint.width()) / 2.0, y, hint.width(), hint.height()).toRect());
        y += 24;
    }
}

void WalletTile::resizeEvent(QResizeEvent*)
{
    place();
}

// The backdrop under the list drifts, and each of its steps repaints every tile above it. What a
// tile draws of its own (its glass, its edge and its wrapped, shaped texts) changes only with its
// words, size, state and look, so it is drawn once into a picture of the tile's pixels and laid
// over whatever lies beneath on every repaint: the same pixels, without laying out and shaping
// the texts again.
void WalletTile::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const Drawn now {size(), ratio, m_selected, m_hovering, layoutDirection(), QN::effectiveLook(this)};
    if (m_picture.isNull() || m_drawn != now) {
        m_picture = QImage((QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1)),
            QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter q(&m_picture);
        draw(q);
        m_drawn = now;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_picture);
}

void WalletTile::draw(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QNKit::underLook(this, [&] {
        const QRectF bounds = QRectF(rect());
        if (m_style == Style::card) {
            if (!m_face) {
                // Until a card face is drawn: a rounded card in its colour, with its title.
                const VaultRecord& r = m_row.entry().record;
                const quint32 colour = VaultCardColours::colour(r);
                const QColor fill = QColor::fromRgb(colour);
                const QColor ink = VaultCardColours::isLight(colour) ? QColor(20, 22, 30) : QColor(250, 250, 252);
                QPainterPath path;
                path.addRoundedRect(bounds.adjusted(1, 1, -1, -1), QNRadius::card, QNRadius::card);
                p.fillPath(path, fill);
                p.setPen(ink);
                p.setFont(QNType::system(17, QFont::DemiBold));
                const QRectF inner = bounds.adjusted(18, 16, -18, -16);
                const Qt::Alignment lead = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
                p.drawText(inner, int(lead | Qt::AlignTop | Qt::TextWordWrap), m_words.title);
                p.setFont(QNType::small());
                QColor soft = ink;
                soft.setAlphaF(0.75);
                p.setPen(soft);
                p.drawText(inner, int(lead | Qt::AlignBottom | Qt::TextWordWrap), m_words.subtitle);
            }
            // The selection ring is drawn over the face, by the ring above it.
            return;
        }
        QNLayerStyle layer;
        layer.cornerRadius = QNRadius::card;
        layer.background = m_selected ? QN::accentSoft().resolved()
            : m_hovering              ? QNBlend::glassHover().resolved()
                                      : QNBlend::glass().resolved();
        layer.borderWidth = m_selected ? 1.5 : 1;
        layer.borderColor = m_selected ? QN::accent().resolved() : QNBlend::glassEdge().resolved();
        QNKit::drawLayer(p, bounds, layer);

        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const Qt::Alignment align = m_style == Style::icon ? Qt::AlignHCenter : (rtl ? Qt::AlignRight : Qt::AlignLeft);
        p.setFont(QNType::bodyStrong());
        p.setPen(m_selected ? QN::accentText().resolved() : QN::text().resolved());
        const QRectF title = titleRect();
        p.drawText(mirrored(title), int(align | Qt::AlignTop)
                | WalletLook::wrapping(m_words.title, QNType::bodyStrong(), title.width()),
            m_words.title);
        p.setFont(QNType::small());
        p.setPen(m_words.alert && m_style == Style::wide ? QN::warnText().resolved() : QN::text3().resolved());
        const QString& subtitle = m_style == Style::icon ? m_iconSubtitle : m_words.subtitle;
        const QRectF under = subtitleRect();
        p.drawText(mirrored(under), int(align | Qt::AlignTop) | WalletLook::wrapping(subtitle, QNType::small(), under.width()),
            subtitle);
        if (m_style == Style::wide && m_words.alert)
            if (const auto mark = QNSymbol::image(QStringLiteral("exclamationmark.triangle"), 13))
                mark->paint(p, mirrored(markRect()), QN::warn().resolved());
    });
}

void WalletTile::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void WalletTile::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void WalletTile::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        Q_EMIT pressed(this);
}

void WalletTile::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        Q_EMIT pressed(this);
    else
        QWidget::keyPressEvent(e);
}

// --- WalletHeader ---

WalletHeader::WalletHeader(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(QNSpace::xl), int(QNSpace::l), int(QNSpace::xl), int(QNSpace::xs));
    row->setSpacing(int(QNSpace::s));
    m_label = new QNLabel(QString(), QNType::overline(), QN::text3(), this);
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label);
    row->addStretch(1);
}

void WalletHeader::configure(const QString& title, int count, std::optional<VaultRecord::Kind> kind,
    std::function<void(VaultRecord::Kind)> add)
{
    m_onAdd = std::move(add);
    const QNStyledText styled = QNType::overlineText(title + VaultL::dot() + VaultL::n(count), QN::text3());
    QFont font = styled.font;
    font.setLetterSpacing(QFont::AbsoluteSpacing, styled.kern);
    m_label->setFont(font);
    m_label->setText(styled.text);
    if (kind == VaultRecord::Kind::appData)
        kind.reset();
    const bool files = kind == VaultRecord::Kind::file;
    const QString text = files ? VaultL::t(QStringLiteral("Add files"), QStringLiteral("إضافة ملفات"))
                               : VaultL::t(QStringLiteral("Add"), QStringLiteral("إضافة"));
    // Each keystroke lays the list out again: a button of the same kind, in the same language, stays.
    if (kind == m_addKind && (!m_add || m_addText == text))
        return;
    delete m_add;
    m_add = nullptr;
    m_addKind = kind;
    m_addText = text;
    if (!kind)
        return;
    auto* button = new QNButton(text, QNButton::Kind::quiet, QNButton::Size::small, QStringLiteral("plus"), this);
    button->setObjectName(rawValue(*kind));
    button->setToolTip(files ? VaultL::t(QStringLiteral("Lock files from this computer into your Rariv"),
                                   QStringLiteral("اقفل ملفات من هذا الحاسوب في Rariv"))
                             : VaultL::t(QStringLiteral("Add a new ") + VaultRecord::name(*kind).toLower(),
                                   QStringLiteral("إضافة: ") + VaultRecord::shown(*kind)));
    const VaultRecord::Kind k = *kind;
    connect(button, &QPushButton::clicked, this, [this, k] {
        if (m_onAdd)
            m_onAdd(k);
    });
    static_cast<QHBoxLayout*>(layout())->addWidget(button);
    m_add = button;
}

QString WalletHeader::text() const
{
    return m_label->text();
}
