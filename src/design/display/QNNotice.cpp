/*
 * Builds small status views that share one pattern: paintStep() resolves colour tokens into
 * members, and paintEvent() draws from those stored values. The status line is the exception, as
 * it leaves all drawing to its child widgets. A pill routes paintStep() to a virtual paint(),
 * through which a badge fills in the pill's style and the label's colour. A notice passes its
 * button presses to optional callbacks, and closing it ends in its own deletion.
 */
#include "design/display/QNNotice.h"
#include "design/messages/QNAnnounce.h"

#include "text/QNLanguage.h"
#include "text/VaultL.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/Hairline.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

QNDivider::QNDivider(bool vertical, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_vertical(vertical)
{
    setProperty("qnLayerBacked", true);
    Hairline::shape(this, vertical);
    ready();
}

void QNDivider::paintStep()
{
    m_color = QN::line().resolved();
}

void QNDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
}

QNStatusLine::QNStatusLine(const QString& text, QNTone tone, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_dot(new QNTintedView(QN::text3(), 3.5))
    , m_spinner(new QNOrbLoader(16, QNOrbLoader::Mode::spin))
    , m_label(new QNWrapLabel({}, QNType::small(), QN::text2(), 2))
{
    m_dot->setFixedSize(7, 7);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    QNAccessibility::setRole(this, QAccessible::StaticText);
    ready();
    set(text, tone);
}

// The label gets the text with its digits put through QNLanguage, while the accessible name and
// tooltip keep the text as given.
void QNStatusLine::set(const QString& text, QNTone tone)
{
    m_tone = tone;
    m_label->setText(QNLanguage::digits(text));
    // The info tone stands for work in progress and swaps the dot for the spinner; other tones
    // show the dot in their colour. Just one of the two is visible at a time.
    const bool working = tone == QNTone::info;
    m_dot->setVisible(!working);
    m_spinner->setVisible(working);
    m_dot->setColor(tone.color());
    setAccessibleName(text);
    setToolTip(text);
}

// The title, action button and close button are created only when asked for. Their accessors
// return null otherwise, so callers must check.
QNNotice::QNNotice(const QString& message, QNTone tone, const std::optional<QString>& title,
    const std::optional<QString>& action, bool closable, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_tone(tone)
    , m_message(new QNWrapLabel(message, QNType::body(), QN::text()))
    , m_icon(new QNImageView)
{
    setProperty("qnLayerBacked", true);
    m_style.cornerRadius = 10;
    m_icon->setSymbol(QNSymbol::image(tone.symbol(), 15, QFont::DemiBold));
    m_icon->setFixedSize(18, 18);
    m_icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    if (title) {
        m_title = new QNWrapLabel(*title, QNType::bodyStrong(), QN::text());
        texts->addWidget(m_title);
    }
    texts->addWidget(m_message);

    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    row->setContentsMargins(12, 10, 10, 10);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    // The texts alone stretch, so they take the width left by the icon and the fixed-size buttons.
    row->addLayout(texts, 1);
    if (action) {
        m_actionButton = new QNButton(*action, QNButton::Kind::secondary, QNButton::Size::small);
        m_actionButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(m_actionButton, &QPushButton::clicked, this, &QNNotice::acted);
        row->addWidget(m_actionButton, 0, Qt::AlignVCenter);
    }
    if (closable) {
        m_closeButton = new QNIconButton(QStringLiteral("xmark"),
            VaultL::t(QStringLiteral("Close this notice"), QStringLiteral("أغلق هذا التنبيه")), 24);
        m_closeButton->setTint(QN::text2());
        connect(m_closeButton, &QPushButton::clicked, this, &QNNotice::closed);
        row->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    }
    QNAccessibility::setRole(this, QAccessible::Grouping);
    // Title "Saved" with message "All done" is announced as "Saved. All done".
    setAccessibleName(title ? *title + QStringLiteral(". ") + message : message);
    ready();
}

// Pressing the action button does not close the notice; the callback has to see to that if it is
// wanted.
void QNNotice::acted()
{
    if (onAction)
        onAction();
}

// Calls onClose before the fade begins, so the callback runs while the notice is still on screen.
void QNNotice::closed()
{
    if (onClose)
        onClose();
    QPointer<QNNotice> self(this);
    QNMotion::fade(this, 0, 0.18, [self] {
        // Deletion waits for the next turn of the event loop, so the fade's completion callback
        // has returned before the notice goes. The guarded pointer covers a notice destroyed in
        // the meantime, for instance along with its parent.
        QTimer::singleShot(0, [self] {
            if (self)
                self->deleteLater();
        });
    });
}

void QNNotice::paintStep()
{
    m_style.background = m_tone.wash().resolved();
    m_style.borderWidth = 1;
    m_style.borderColor = QN::line().resolved();
    m_icon->setTint(m_tone.color());
}

void QNNotice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QNKit::drawLayer(p, QRectF(rect()), m_style);
}

QNPill::QNPill(const QString& text, const QFont& font, qreal padding, qreal radius, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_label(new QLabel)
{
    QNAccessibility::setRole(this, QAccessible::StaticText);
    setProperty("qnLayerBacked", true);
    m_style.cornerRadius = radius;
    m_label->setTextFormat(Qt::PlainText);
    // Written in the colour its kind sets, whatever holds the pill (see InitialTile).
    m_label->setForegroundRole(QPalette::WindowText);
    m_label->setText(QNLanguage::digits(text));
    m_label->setFont(font);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // Layout margins are whole numbers, so a padding of 6.5 becomes 7 on both sides.
    const int pad = int(std::lround(padding));
    row->setContentsMargins(pad, 0, pad, 0);
    row->setSpacing(0);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    setFixedHeight(20);
    // Equal to the fixed height, so a pill with a single character is never narrower than it is
    // high.
    setMinimumWidth(20);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
    setToolTip(text);
    ready();
}

QString QNPill::stringValue() const
{
    return m_label->text();
}

void QNPill::setStringValue(const QString& text)
{
    m_label->setText(text);
    setAccessibleName(text);
    // The pill's width policy is fixed at its size hint, so the layout has to be told that the new
    // text changed the hint.
    updateGeometry();
}

void QNPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QNKit::drawLayer(p, QRectF(rect()), m_style);
}

QNBadge::QNBadge(const QString& text, QNTone tone, QWidget* parent)
    : QNPill(text, QNType::system(11, QFont::DemiBold), 7, 6, parent)
    , m_tone(tone)
{
    // While the QNPill constructor runs, virtual calls cannot reach QNBadge::paint(). The look is
    // therefore applied again here, once m_tone is set.
    repaintLook();
}

void QNBadge::setTone(QNTone tone)
{
    m_tone = tone;
    repaintLook();
}

void QNBadge::paint(QNLayerStyle& style)
{
    m_ink = m_tone.ink().resolved();
    // Changes one role in a copy of the label's palette and keeps the rest. WindowText is the role
    // that the pill's constructor picked as the label's foreground.
    QPalette pal = label()->palette();
    pal.setColor(QPalette::WindowText, m_ink);
    label()->setPalette(pal);
    style.background = m_tone.wash().resolved();
}
