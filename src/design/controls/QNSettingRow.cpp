/*
 * Builds settings pages and number summaries from Qt layouts and the kit's labels and cards, and
 * turns keyboard shortcuts into words. A row sets wrapped text beside an optional control, and a
 * section stacks rows on a card with dividers between them. The switch and the key cap work out
 * their colours in paintStep and paint from the stored results, while the stat tile tints its icon
 * there. For shortcuts, keys writes the text; spoken splits such text into tokens, matches them to
 * English key names and looks those up for the interface language.
 */
#include "design/controls/QNSettingRow.h"

#include "text/QNLanguage.h"
#include "design/QNKitFrame.h"
#include "design/motion/QNMotion.h"
#include "design/tokens/QNSymbol.h"
#include "design/tokens/QNType.h"

#include <QHBoxLayout>

namespace {

// A label that wraps by word over as many lines as it needs and yields width before its control.
QNLabel* wrapping(const QString& text, const QFont& font, const QNColor& color)
{
    auto* label = new QNLabel(text, font, color);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return label;
}

QString word(const char* english)
{
    // The English word itself is the lookup key, so changing a word in the tables below also
    // changes which translation is found.
    return QNLanguage::lookup(QString::fromLatin1(english), QStringLiteral("Localizable"));
}

} // namespace

// QNSwitch

QNSwitch::QNSwitch(bool on, QWidget* parent)
    : QNKitView<QAbstractButton>(parent)
{
    setCheckable(true);
    setChecked(on);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Connected after setChecked, so the initial state does not ask for a restyle before ready().
    // The signal also fires when code calls setChecked, which keeps the colours in step with both
    // kinds of change.
    connect(this, &QAbstractButton::toggled, this, [this] { repaintLook(); });
    ready();
}

QSize QNSwitch::sizeHint() const
{
    return {32, 18};
}

void QNSwitch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    repaintLook();
}

void QNSwitch::paintStep()
{
    m_track = (isChecked() ? QN::accent() : QN::line2()).resolved();
    m_knob = QColor(Qt::white);
}

void QNSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track takes its size from sizeHint, not from the widget, so a larger widget does not
    // stretch it: at a height of 30 the 18 high track starts 6 down.
    const QRectF track = QRectF(QPointF(), QSizeF(sizeHint())).translated(0, (height() - sizeHint().height()) / 2.0);
    p.setOpacity(isEnabled() ? 1 : 0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(m_track);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // A gap of 2 all round gives a knob of 14 in the 18 high track. Its left edge is at 2 when off
    // and at 32 - 2 - 14 = 16 when on.
    const qreal d = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(m_knob);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

// QNSettingRow

QNSettingRow::QNSettingRow(
    const QString& title, const std::optional<QString>& detail, QWidget* control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    m_title = wrapping(title, QNType::body(), QN::text());
    if (detail)
        m_detail = wrapping(*detail, QNType::small(), QN::text2());
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->setContentsMargins(0, 0, 0, 0);
    text->addWidget(m_title);
    if (m_detail)
        text->addWidget(m_detail);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(16);
    row->setContentsMargins(14, 10, 14, 10);
    row->addLayout(text, 1);
    if (control) {
        // A fixed width keeps the control at its size hint, so a narrow row wraps the text
        // instead.
        control->setSizePolicy(QSizePolicy::Fixed, control->sizePolicy().verticalPolicy());
        row->addWidget(control, 0, Qt::AlignVCenter);
        // A name the control already has, such as the one toggle() gives, is kept.
        if (control->accessibleName().isEmpty())
            control->setAccessibleName(title);
    }
    setMinimumHeight(44);
}

QNSwitch* QNSettingRow::toggle(bool on, const QString& label, std::function<void(bool)> action)
{
    auto* toggle = new QNSwitch(on);
    toggle->setAccessibleName(label);
    toggle->setToolTip(label);
    // The clicked signal is used because toggled would also report setChecked calls from code.
    // With the switch as context, the connection ends when the switch is destroyed.
    if (action)
        QObject::connect(toggle, &QAbstractButton::clicked, toggle, [action](bool checked) { action(checked); });
    return toggle;
}

// QNSettingsSection

QNSettingsSection::QNSettingsSection(
    const QString& title, const std::optional<QString>& help, const QList<QNSettingRow*>& rows, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_heading = QNSectionHeader::overlineLabel(title);
    column->addWidget(m_heading, 0, Qt::AlignLeading);
    if (help) {
        m_help = wrapping(*help, QNType::small(), QN::text2());
        column->addSpacing(6);
        column->addWidget(m_help);
    }
    column->addSpacing(8);
    m_card = new QNCard(10);
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addWidget(m_card);
    // Going through add() gives the initial rows the same dividers as rows added later.
    for (QNSettingRow* row : rows)
        add(row);
    setAccessibleName(title);
}

void QNSettingsSection::add(QNSettingRow* row)
{
    // A divider goes in front of each row but the first, so three rows make five items: row,
    // divider, row, divider, row.
    if (m_rows->count() > 0)
        m_rows->addWidget(new QNDivider(false));
    m_rows->addWidget(row);
}

int QNSettingsSection::rowCount() const
{
    int n = 0;
    for (QWidget* w : items())
        n += qobject_cast<QNSettingRow*>(w) ? 1 : 0;
    return n;
}

QList<QWidget*> QNSettingsSection::items() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget* w = m_rows->itemAt(i)->widget())
            out << w;
    return out;
}

// QNStatTile

QNStatTile::QNStatTile(
    const QString& value, const QString& caption, const QString& symbol, QNTone tone, QWidget* parent)
    : QNCard(10, parent)
    , m_tone(tone)
    , m_symbol(symbol)
{
    const QNColor& ink = tone == QNTone::neutral ? QN::text() : QNTone(tone).ink();
    // Only the shown text goes through digits(); the accessible name below is made from the value
    // as passed in.
    m_value = new QNLabel(QNLanguage::digits(value), QNType::number(22, QFont::DemiBold), ink);
    m_caption = wrapping(QNLanguage::digits(caption), QNType::label(), QN::text2());
    // The caption may wrap, but its height is capped at two lines of its font.
    m_caption->setMaximumHeight(QFontMetrics(QNType::label()).lineSpacing() * 2);
    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(5);
    if (!symbol.isEmpty()) {
        m_icon = new QLabel;
        m_icon->setFixedSize(12, 12);
        captionRow->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    captionRow->addWidget(m_caption, 1, Qt::AlignVCenter);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(2);
    column->setContentsMargins(14, 12, 14, 12);
    column->addWidget(m_value);
    column->addLayout(captionRow);
    setAccessibleName(value + u' ' + caption);
    alignValue();
    // A virtual call made while QNCard was being constructed cannot reach this class's paintStep,
    // so the icon gets its first tint from this call.
    repaintLook();
}

void QNStatTile::alignValue()
{
    // Without AlignAbsolute Qt would mirror left and right in a right-to-left layout, turning the
    // AlignRight chosen here back into left.
    m_value->setAlignment(
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void QNStatTile::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LayoutDirectionChange)
        alignValue();
    QNCard::changeEvent(e);
}

void QNStatTile::paintStep()
{
    QNCard::paintStep();
    if (!m_icon)
        return;
    m_iconTint = QNTone(m_tone).color().resolved();
    // A symbol that yields no image clears the icon instead of leaving an old picture.
    const auto image = QNSymbol::image(m_symbol, 12, QFont::DemiBold);
    m_icon->setPixmap(image ? image->pixmap(m_iconTint, devicePixelRatioF()) : QPixmap());
}

void QNStatTile::set(double number, std::function<QString(double)> format)
{
    // Without a format there is no text to show, so the number and the accessible name both stay
    // as they are.
    if (!format)
        return;
    // The lambda holds its own copy of format, which is called for intermediate numbers after
    // set() has returned; whatever format refers to must live that long.
    QNMotion::countUp(
        m_value, number, [format](double n) { return QNLanguage::digits(format(n)); }, 0.7);
    // The name uses the final number, so a screen reader does not hear the intermediate ones.
    setAccessibleName(format(number) + u' ' + m_caption->text());
}

// QNKeyCap

namespace {

// Pairs one glyph with an English key name, which word() translates when the shortcut is spoken.
struct KeyWord {
    char16_t glyph;
    const char* word;
};

// Glyphs of another desktop's shortcuts, spoken by the names of the keys a Linux user presses.
constexpr KeyWord kGlyphs[] = {
    {u'\u2303', "Super"},
    {u'\u2325', "Alt"},
    {u'\u21E7', "Shift"},
    {u'\u2318', "Control"},
    {u'\u23CE', "Return"},
    {u'\u21A9', "Return"},
    {u'\u232B', "Backspace"},
    {u'\u238B', "Escape"},
    {u'\u2423', "Space"},
    {u'\u21E5', "Tab"},
};

const char* glyphWord(QChar c)
{
    // Null means the character is not a key glyph; keyTokens uses that as its test, and spoken
    // uses the word itself.
    for (const KeyWord& k : kGlyphs)
        if (c.unicode() == k.glyph)
            return k.word;
    return nullptr;
}

const char* nameWord(const QString& token)
{
    static const QList<std::pair<QStringList, const char*>> names = {
        {{QStringLiteral("ctrl"), QStringLiteral("control")}, "Control"},
        {{QStringLiteral("alt"), QStringLiteral("option")}, "Alt"},
        {{QStringLiteral("shift")}, "Shift"},
        {{QStringLiteral("super"), QStringLiteral("meta")}, "Super"},
        {{QStringLiteral("space")}, "Space"},
        {{QStringLiteral("return"), QStringLiteral("enter")}, "Return"},
        {{QStringLiteral("tab")}, "Tab"},
        {{QStringLiteral("esc"), QStringLiteral("escape")}, "Escape"},
        {{QStringLiteral("backspace")}, "Backspace"},
        {{QStringLiteral("del"), QStringLiteral("delete")}, "Delete"},
    };
    // The whole token must match, in any letter case: "ESC" gives "Escape", while "K" gives null
    // and is left for the caller to spell out.
    const QString lower = token.toLower();
    for (const auto& [spellings, word] : names)
        if (spellings.contains(lower))
            return word;
    return nullptr;
}

// Splits "Ctrl+Shift+K" at its "+" and around glyphs; a "+" where a key belongs is the key itself.
QStringList keyTokens(const QString& text)
{
    QStringList tokens;
    QString current;
    // True where a key is expected: at the start, after a separator and after a glyph. In "Ctrl++"
    // the first "+" ends "Ctrl" and sets the flag, so the second is taken as a key, giving "Ctrl"
    // and "+".
    bool afterSeparator = true;
    const auto flush = [&] {
        // Empty pieces are dropped, so a separator at the very end adds no token: "Ctrl+" gives
        // just "Ctrl".
        if (!current.isEmpty())
            tokens << current;
        current.clear();
    };
    for (QChar c : text) {
        if (glyphWord(c)) {
            flush();
            // A glyph is a token by itself and needs no separator: "⌘K" gives "⌘" and "K".
            tokens << QString(c);
            afterSeparator = true;
        } else if (c == u'+' && !(current.isEmpty() && afterSeparator)) {
            flush();
            afterSeparator = true;
        } else {
            current += c;
            afterSeparator = false;
        }
    }
    flush();
    return tokens;
}

} // namespace

QNKeyCap::QNKeyCap(const QString& text, QWidget* parent)
    : QNKitView<QLabel>(parent)
{
    // Keeps QLabel from guessing that a key's text is markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(QNType::system(11, QFont::Medium));
    setContentsMargins(6, 1, 6, 1);
    setAlignment(Qt::AlignCenter);
    const QString said = spoken(text);
    setAccessibleName(said);
    setToolTip(said);
    ready();
}

QString QNKeyCap::keys(const QString& key, Qt::KeyboardModifiers modifiers)
{
    // The order of the tests fixes the order of the names, whatever order the flags were combined
    // in: "k" with Shift and Control gives "Ctrl+Shift+K". An empty key leaves only the modifiers.
    QStringList parts;
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("Ctrl");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("Alt");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("Shift");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("Super");
    if (key == u" ")
        parts << QStringLiteral("Space");
    else if (!key.isEmpty())
        parts << key.toUpper();
    return parts.join(u'+');
}

QString QNKeyCap::spoken(const QString& text)
{
    // Tokens without a word are collected and placed last as one piece: "Ctrl+K+Shift" becomes
    // Control, Shift and then K, and "Ctrl+A+B" ends in "AB".
    QStringList words;
    QString remainder;
    for (const QString& token : keyTokens(text)) {
        const char* w = token.size() == 1 ? glyphWord(token.front()) : nullptr;
        if (!w)
            w = nameWord(token);
        if (w)
            words << word(w);
        else
            remainder += token;
    }
    // A blank matches neither table, so it arrives here as the remainder and would be silent
    // without its own word.
    if (!remainder.isEmpty())
        words << (remainder == u" " ? word("Space") : remainder.toUpper());
    return words.join(u'-');
}

void QNKeyCap::paintStep()
{
    QPalette pal = palette();
    // QLabel draws the text itself and takes its colour from the palette, so the colour cannot go
    // into m_style with the others.
    pal.setColor(QPalette::WindowText, QN::text2().resolved());
    setPalette(pal);
    m_style.background = QN::fill().resolved();
    m_style.borderWidth = 1;
    m_style.borderColor = QN::line2().resolved();
    m_style.cornerRadius = 5;
}

void QNKeyCap::paintEvent(QPaintEvent* e)
{
    {
        // The cap goes under the text, and its painter must end before QLabel starts one on the
        // same widget.
        QPainter p(this);
        QNKit::drawLayer(p, QRectF(rect()), m_style);
    }
    QLabel::paintEvent(e);
}
