/*
 * Asks the user whether one app may connect to another and reports yes or no. The constructor lays
 * out the whole sheet; run then puts it into a window-modal dialog and waits for the dialog to
 * finish. Both buttons, Escape and closing the window meet in answer, which calls onAnswer and
 * ends the dialog with 1 or 0, and run turns that number into its result. Without run there is no
 * dialog, and onAnswer alone carries the answer. The background colour is resolved in paintStep
 * and drawn in paintEvent.
 */
#include "siblings/QNConnectSheet.h"

#include "text/QNWords.h"
#include "design/controls/QNButton.h"
#include "design/display/QNImageView.h"
#include "design/surfaces/QNSurface.h"
#include "design/tokens/QNType.h"
#include "design/surfaces/QNViews.h"

#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using QNKitWords::fill;
using QNKitWords::lookup;

namespace {

QNLabel* wrapped(const QString& text, const QFont& font, const QNColor& color, int maxWidth)
{
    auto* label = new QNLabel(text, font, color);
    label->setWordWrap(true);
    label->setMaximumWidth(maxWidth);
    // App names and permission texts land here, so plain text keeps a < in them from being read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// A symbol centred in a tinted square.
QWidget* symbolBox(const QString& symbol, const QString& label, qreal size, qreal side, qreal radius)
{
    // The radius decides the shape: side 36 with radius 18 is a circle, side 30 with radius 8 a
    // rounded square.
    auto* box = new QNTintedView(QN::accentSoft(), radius);
    box->setFixedSize(int(side), int(side));
    auto* image = new QNImageView(box);
    image->setSymbol(QNSymbol::image(symbol, size, QFont::DemiBold, label));
    image->setTint(QN::accentText());
    image->setGeometry(0, 0, int(side), int(side));
    return box;
}

QLabel* iconView(const QIcon& icon)
{
    auto* view = new QLabel;
    view->setFixedSize(76, 76);
    view->setPixmap(icon.pixmap(76, 76));
    // pixmap may return less than the size asked for, so a small icon is centred in the fixed
    // square.
    view->setAlignment(Qt::AlignCenter);
    return view;
}

// The answering dialog: Escape and closing answer "not now" through the sheet.
class ConnectDialog : public QDialog {
public:
    ConnectDialog(QNConnectSheet* sheet, QWidget* parent)
        : QDialog(parent)
        , m_sheet(sheet)
    { }

    void reject() override
    {
        // later ends the dialog through done(0), not through reject, so this doesn't call itself.
        // If the sheet is gone, a plain reject still closes the dialog.
        if (m_sheet)
            m_sheet->later();
        else
            QDialog::reject();
    }

private:
    QPointer<QNConnectSheet> m_sheet;
};

} // namespace

QNConnectSheet::QNConnectSheet(QNConnectApp from, QNConnectApp to, QList<QNPermission> permissions,
    std::optional<QNConnectAccount> account, bool verified, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_from(std::move(from))
    , m_to(std::move(to))
    , m_account(std::move(account))
{
    setObjectName(QStringLiteral("connectSheet"));
    setFixedWidth(width);
    auto* top = new QVBoxLayout;
    top->setSpacing(12);
    top->setAlignment(Qt::AlignHCenter);

    if (m_account) {
        // An empty name counts as none, as in shown and initials; the e-mail then takes the strong
        // style and the pill is 42 high instead of 48.
        const bool named = m_account->name && !m_account->name->isEmpty();
        const int h = named ? 48 : 42;
        auto* pill = new QNTintedView(QN::fill(), h / 2.0, QN::line());
        pill->setObjectName(QStringLiteral("accountPill"));
        pill->setFixedHeight(h);
        auto* avatar = new QNTintedView(QN::accentSoft(), 15);
        avatar->setFixedSize(30, 30);
        auto* initials = new QNLabel(m_account->initials(), QNType::system(12, QFont::Bold), QN::accentText(), avatar);
        initials->setAlignment(Qt::AlignCenter);
        initials->setGeometry(0, 0, 30, 30);
        auto* labels = new QVBoxLayout;
        labels->setSpacing(1);
        if (named)
            labels->addWidget(wrapped(*m_account->name, QNType::bodyStrong(), QN::text(), 360));
        labels->addWidget(named ? wrapped(m_account->email, QNType::small(), QN::text2(), 360)
                                : wrapped(m_account->email, QNType::bodyStrong(), QN::text(), 360));
        auto* row = new QHBoxLayout(pill);
        // The left margin equals the space above and below the avatar: (48 - 30) / 2 = 9 with a
        // name, (42 - 30) / 2 = 6 without.
        row->setContentsMargins((h - 30) / 2, 0, 16, 0);
        row->setSpacing(8);
        row->addWidget(avatar, 0, Qt::AlignVCenter);
        row->addLayout(labels);
        const QString tip = fill(lookup(QStringLiteral("Connecting as %@, your Quenor account")), m_account->email);
        pill->setToolTip(tip);
        pill->setAccessibleName(tip);
        top->addWidget(pill, 0, Qt::AlignHCenter);
        // The layout's own spacing of 12 comes on top, which makes 24 in all.
        top->addSpacing(24 - 12);
    }

    auto* icons = new QHBoxLayout;
    icons->setSpacing(8);
    auto* dotsBefore = new QNDots;
    dotsBefore->setFixedSize(34, 4);
    auto* dotsAfter = new QNDots;
    dotsAfter->setFixedSize(34, 4);
    icons->addWidget(iconView(m_from.icon), 0, Qt::AlignVCenter);
    icons->addWidget(dotsBefore, 0, Qt::AlignVCenter);
    icons->addWidget(symbolBox(QStringLiteral("link"), lookup(QStringLiteral("Connected")), 15, 36, 18), 0,
        Qt::AlignVCenter);
    icons->addWidget(dotsAfter, 0, Qt::AlignVCenter);
    icons->addWidget(iconView(m_to.icon), 0, Qt::AlignVCenter);
    top->addLayout(icons);
    // setAlignment finds the layout among the items already added, so it has to follow addLayout.
    top->setAlignment(icons, Qt::AlignHCenter);

    if (verified) {
        auto* badge = new QWidget;
        badge->setObjectName(QStringLiteral("checkedBadge"));
        auto* row = new QHBoxLayout(badge);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        auto* seal = new QNImageView;
        seal->setSymbol(QNSymbol::image(QStringLiteral("checkmark.seal.fill"), 13, QFont::DemiBold,
            lookup(QStringLiteral("Checked"))));
        seal->setTint(QN::ok());
        seal->setFixedSize(16, 16);
        row->addWidget(seal, 0, Qt::AlignVCenter);
        row->addWidget(new QNLabel(lookup(QStringLiteral("Checked: installed by the system")), QNType::small(), QN::text2()),
            0, Qt::AlignVCenter);
        badge->setToolTip(fill(lookup(QStringLiteral("This computer checked that %@ is installed by the system")), m_from.name));
        top->addWidget(badge, 0, Qt::AlignHCenter);
    }

    auto* heading = wrapped(title(), QNType::system(22, QFont::Bold), QN::text(), 536);
    // A fixed width gives the word wrap a known line length from which to work out its height.
    heading->setFixedWidth(536);
    heading->setObjectName(QStringLiteral("connectTitle"));
    heading->setAlignment(Qt::AlignHCenter);
    top->addWidget(heading, 0, Qt::AlignHCenter);

    // The sentence before the list names the app in the untranslated form the other apps use.
    auto* leadIn = wrapped(m_from.name + QStringLiteral(" will be able to:"), QNType::bodyStrong(), QN::text2(), 536);
    leadIn->setFixedWidth(536);

    auto* card = new QNCard(14);
    card->setTone(QNCard::Tone::sunken);
    card->setFixedWidth(536);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(12);
    for (const QNPermission& permission : permissions) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("permission"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        // With a detail below the title the symbol lines up with the top of the text; a lone title
        // is centred on it.
        const Qt::Alignment along = permission.detail ? Qt::AlignTop : Qt::AlignVCenter;
        row->addWidget(symbolBox(permission.symbol, permission.title, 14, 30, 8), 0, along);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // 462 is what remains beside the symbol: 536 - 2 * 16 for the margins - 30 for the box -
        // 12 for the gap.
        texts->addWidget(wrapped(permission.title, QNType::bodyStrong(), QN::text(), 462));
        if (permission.detail)
            texts->addWidget(wrapped(*permission.detail, QNType::small(), QN::text2(), 462));
        row->addLayout(texts, 1);
        row->setAlignment(texts, along);
        line->setAccessibleName(
            permission.detail ? permission.title + QStringLiteral(". ") + *permission.detail : permission.title);
        line->setProperty("alignment", int(along));
        rows->addWidget(line);
    }

    m_later = new QNButton(QNWords::notNow(), QNButton::Kind::secondary, QNButton::Size::large);
    m_later->setObjectName(QStringLiteral("connectLater"));
    m_later->setToolTip(fill(lookup(QStringLiteral("Don't connect %@ now. It can ask again later.")), m_from.name));
    m_connect = new QNButton(m_account ? fill(lookup(QStringLiteral("Continue as %@")), m_account->shown()) : lookup(QStringLiteral("Connect")),
        QNButton::Kind::primary, QNButton::Size::large);
    m_connect->setObjectName(QStringLiteral("connectButton"));
    m_connect->setToolTip(fill(lookup(QStringLiteral("Connect %@ to %@, so it's let in from now on without asking")),
        m_from.name, m_to.name));
    // The class has its own connect, which hides QObject's, so the call is qualified.
    QObject::connect(m_later, &QPushButton::clicked, this, &QNConnectSheet::later);
    QObject::connect(m_connect, &QPushButton::clicked, this, &QNConnectSheet::connect);
    auto* buttonsLine = new QWidget;
    buttonsLine->setFixedWidth(536);
    auto* buttons = new QHBoxLayout(buttonsLine);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_later);
    buttons->addWidget(m_connect);

    auto* footnote = wrapped(lookup(QStringLiteral("You can turn this off any time in Settings.")), QNType::small(),
        QN::text3(), 536);
    footnote->setFixedWidth(536);
    footnote->setAlignment(Qt::AlignHCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 24);
    // No spacing of its own, so each gap between the parts is the one written out below.
    column->setSpacing(0);
    column->addLayout(top);
    column->addSpacing(24);
    column->addWidget(leadIn, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(buttonsLine, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(footnote, 0, Qt::AlignHCenter);

    setAccessibleName(title());
    ready();
}

QString QNConnectSheet::title() const
{
    return fill(lookup(QStringLiteral("Connect %@ to %@")), m_from.name, m_to.name);
}

void QNConnectSheet::paintStep()
{
    // The colour is kept until this runs again, so a change of look doesn't reach paintEvent
    // before then.
    m_background = QN::panel().resolve(QN::drawingLook());
}

void QNConnectSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

void QNConnectSheet::connect()
{
    answer(true);
}

void QNConnectSheet::later()
{
    answer(false);
}

void QNConnectSheet::answer(bool yes)
{
    // The handler runs first, while the dialog is still open; done then wakes run. Either may be
    // missing: a sheet outside run has no panel to close.
    if (onAnswer)
        onAnswer(yes);
    if (m_panel)
        m_panel->done(yes ? 1 : 0);
}

QSize QNConnectSheet::size()
{
    adjustSize();
    return sizeHint().expandedTo(QSize(width, 0));
}

QCoro::Task<bool> QNConnectSheet::run(QWidget* over)
{
    QWidget* window = over ? over->window() : nullptr;
    auto* dialog = new ConnectDialog(this, window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title());
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // This makes the dialog the sheet's parent, which is undone after the wait.
    layout->addWidget(this);
    dialog->setFixedSize(size());
    // Return answers with Connect, and the other button can't take over as default when it gets
    // the focus.
    m_connect->setDefault(true);
    m_connect->setAutoDefault(true);
    m_later->setAutoDefault(false);
    m_panel = dialog;
    QPointer<QDialog> held(dialog);
    // Either object can be destroyed during the wait, so the code after it goes through these
    // guards and not through this or dialog.
    QPointer<QNConnectSheet> self(this);
    dialog->open();
    m_connect->setFocus();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    // The sheet stays its owner's; the dialog goes.
    if (self) {
        self->hide();
        // Without this the dialog's deletion would take the sheet along. Afterwards it has no
        // parent, and a later run builds a new dialog for it.
        self->setParent(nullptr);
        self->m_panel = nullptr;
    }
    if (held)
        held->deleteLater();
    // A result other than the 1 from answer(true) counts as no.
    co_return result == 1;
}

QImage QNConnectSheet::picture(bool dark)
{
    // The look is set before measuring and drawing, so the picture doesn't mix two looks. grab
    // draws the widget even when it isn't on the screen.
    QN::setLook(this, dark ? QNLook::dark : QNLook::light);
    resize(size());
    repaintLook();
    return grab().toImage();
}
