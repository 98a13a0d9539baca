#include "app/views/InitialTile.h"

#include "design/messages/QNAnnounce.h"

#include "app/views/IconTile.h"
#include "app/views/SymbolView.h"
#include "design/tokens/QNType.h"
#include "platform/SeamSlots.h"

#include <QGridLayout>
#include <QLabel>
#include <cmath>

InitialTile::InitialTile(const QString& letters, const std::optional<QString>& symbol,
    const std::optional<QPixmap>& image, qreal side, bool filled, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_letters(new QLabel(letters, this))
    , m_symbol(new SymbolView(symbol.value_or(QString()), std::round(side / 2), QN::text2(), this))
    , m_side(side)
    , m_picture(image.has_value())
    , m_filled(filled)
{
    fitTo(side);

    m_letters->setTextFormat(Qt::PlainText);
    // The letters take the colour set below whatever holds the tile: left to itself, the label's
    // text role follows its parent's ground (a list's base, a button's face) to the desktop's ink.
    m_letters->setForegroundRole(QPalette::WindowText);
    m_letters->setAlignment(Qt::AlignCenter);
    if (image)
        showImage(*image);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_letters, 0, 0, Qt::AlignCenter);
    layout->addWidget(m_symbol, 0, 0, Qt::AlignCenter);
    // Once laid out: a view shown in a parent without a layout is sized to its own text first.
    const bool showsPicture = image || symbol;
    m_symbol->setVisible(showsPicture);
    m_letters->setVisible(!showsPicture);
    // A picture to assistive technology (the role first: naming the view makes its interface,
    // which keeps the role), named once it is described.
    QNAccessibility::setRole(this, QAccessible::Graphic);
    setAccessibleName(QString());
    ready();
}

void InitialTile::fitTo(qreal side)
{
    m_side = side;
    const int edge = int(std::lround(side));
    setFixedSize(edge, edge);
    m_style.cornerRadius = IconTile::radiusFor(side);
    m_letters->setFont(QNType::font(side >= 44 ? QNType::Role::callout : QNType::Role::caption, QFont::DemiBold));
}

void InitialTile::setSide(qreal side)
{
    if (side == m_side)
        return;
    fitTo(side);
    m_symbol->setSymbolSize(std::round(side / 2));
    repaintLook();
}

void InitialTile::showImage(const QPixmap& image)
{
    m_symbol->setImage(image);
    const int picture = int(std::lround(m_filled ? m_side : 0.8 * m_side));
    m_symbol->setFixedSize(picture, picture);
}

namespace {
// What a tile shows for an item, and how it is described.
struct Shown {
    QString letters;
    std::optional<QString> symbol;
    std::optional<QPixmap> image;
    bool filled = false;
    QString description;
};

Shown shownFor(const InitialTile::Source& item)
{
    if (item.logo)
        return {QString(), std::nullopt, item.logo, true, item.logoName.value_or(item.title)};
    if (item.siteIcon)
        return {QString(), std::nullopt, item.siteIcon, false,
            item.logoName.value_or(item.title.isEmpty() ? item.kindName : item.title)};
    const QString initials = InitialTile::letters(item.title);
    return {initials, initials.isEmpty() ? std::optional<QString>(item.symbol) : std::nullopt, std::nullopt, false,
        item.title.isEmpty() ? item.kindName : item.title};
}

// The picture given; without one, what pictures() finds, unless the caller's answer was final.
InitialTile::Source sourceOf(
    const VaultRecord& record, qreal side, const std::optional<InitialTile::Picture>& given, bool final = false)
{
    InitialTile::Source source;
    source.title = record.title;
    source.kindName = VaultRecord::shown(record.kind);
    source.symbol = VaultRecord::symbol(record.kind);
    const std::optional<InitialTile::Picture> picture
        = given || final ? given : InitialTile::pictures() ? InitialTile::pictures()(record, side) : std::nullopt;
    if (picture) {
        (picture->filled ? source.logo : source.siteIcon) = picture->image;
        source.logoName = picture->name;
    }
    return source;
}
} // namespace

InitialTile* InitialTile::forItem(const Source& item, qreal side, QWidget* parent)
{
    const Shown shown = shownFor(item);
    auto* tile = new InitialTile(shown.letters, shown.symbol, shown.image, side, shown.filled, parent);
    tile->describe(shown.description);
    return tile;
}

void InitialTile::showItem(const Source& item)
{
    // The same as a tile made for the item: a list that reuses its rows' tiles makes no new ones.
    const Shown shown = shownFor(item);
    m_picture = shown.image.has_value();
    m_filled = shown.filled;
    m_letters->setText(shown.letters);
    if (shown.image) {
        showImage(*shown.image);
    } else {
        m_symbol->setSymbol(shown.symbol.value_or(QString()));
        const int least = int(std::ceil(std::round(m_side / 2)));
        m_symbol->setMinimumSize(least, least);
        m_symbol->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    const bool showsPicture = shown.image || shown.symbol;
    m_symbol->setVisible(showsPicture);
    m_letters->setVisible(!showsPicture);
    describe(shown.description);
    repaintLook();
}

void InitialTile::showRecord(const VaultRecord& record, const std::optional<Picture>& picture)
{
    showItem(sourceOf(record, m_side, picture));
}

void InitialTile::showRecord(const VaultRecord& record, const Asked& asked)
{
    showItem(sourceOf(record, m_side, asked.picture, true));
}

InitialTile::Pictures& InitialTile::pictures()
{
    static Pictures source;
    return source;
}

InitialTile* InitialTile::forRecord(
    const VaultRecord& record, qreal side, const std::optional<Picture>& given, QWidget* parent)
{
    return forItem(sourceOf(record, side, given), side, parent);
}

InitialTile* InitialTile::forRecord(const VaultRecord& record, qreal side, const Asked& asked, QWidget* parent)
{
    return forItem(sourceOf(record, side, asked.picture, true), side, parent);
}

QString InitialTile::letters(const QString& title)
{
    QStringList words;
    QString current;
    for (const QChar c : title) {
        if (c.isLetterOrNumber()) {
            current += c;
        } else if (!current.isEmpty()) {
            words << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        words << current;
    if (words.isEmpty())
        return QString();

    const QString& first = words.first();
    QString capitals;
    for (const QChar c : first) {
        if (c.isUpper())
            capitals += c;
    }
    if (capitals.size() >= 2)
        return capitals.left(2);
    if (first.size() <= 2 && words.size() > 1)
        return (first.left(1) + words.at(1).left(1)).toUpper();
    return first.left(2).toUpper();
}

void InitialTile::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    repaintLook();
}

void InitialTile::setHeader(bool header)
{
    m_header = header;
    repaintLook();
}

void InitialTile::describe(const QString& text)
{
    setToolTip(text);
    setAccessibleName(text);
    setAccessibleDescription(text);
}

QString InitialTile::shownLetters() const
{
    return m_letters->text();
}

bool InitialTile::showsLetters() const
{
    return !m_letters->isHidden();
}

void InitialTile::paintStep()
{
    // The full text colour: the secondary grey falls below a readable contrast on the tint where
    // the window's coloured backdrop shows through.
    m_foreground = (m_lit ? QN::onAccent() : m_header ? QN::accentText() : QN::text()).resolved();
    if (m_filled)
        m_style.background = Qt::transparent;
    else
        m_style.background = (m_lit ? QN::accent() : m_header ? QN::accentSoft() : QN::hover()).resolved();
    // A lit logo gets an accent ring, since its own picture hides the lit ground.
    m_style.borderWidth = m_filled && m_lit ? 2 : 0;
    m_style.borderColor = QN::accent().resolved();

    // A tile filled again for another row mostly keeps its colour; setting an equal palette still
    // works out the label's natural palette anew.
    if (!m_letters->testAttribute(Qt::WA_SetPalette)
        || m_letters->palette().color(QPalette::WindowText) != m_foreground) {
        QPalette pal = m_letters->palette();
        pal.setColor(QPalette::WindowText, m_foreground);
        m_letters->setPalette(pal);
    }
    if (m_picture)
        m_symbol->setUntinted();
    else
        m_symbol->setColor(QNColor(m_foreground));
}

void InitialTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QNKit::drawLayer(p, QRectF(rect()), m_style);
}

RARIV_LONE_SLOT(InitialTile::pictures)
