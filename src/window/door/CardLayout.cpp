// Where a door card's value becomes views: one layout for every step's card.
#include "window/WelcomeView.h"

#include "app/views/InitialTile.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "design/tokens/QNBlend.h"
#include "design/tokens/QNColor.h"
#include "design/tokens/QNSymbol.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNSurface.h"
#include "design/surfaces/QNViews.h"
#include "design/VaultList.h"

#include <QAction>
#include <QCheckBox>
#include <QIcon>
#include <QLineEdit>
#include <QToolButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// One row of a card: the view, the room after it, and whether it spans the card.
struct CardRow {
    // Not owned by the row; the content's layout adopts the view when layOut stacks it.
    QWidget* view;
    qreal after = QNSpace::m;
    bool full = true;
};

// A button at the end of a field that shows its text and hides it again; the field starts as it
// was made (a kept key starts hidden).
void addKeyReveal(QLineEdit* edit, QNLook look)
{
    // The action is the field's child, so it goes when the card's fields are deleted.
    auto* eye = new QAction(edit);
    eye->setObjectName(QStringLiteral("reveal"));
    const QColor ink = QN::text().resolve(look);
    // Derives icon, tip and ink from the current echo mode, so the same lambda serves the first
    // showing and each toggle.
    const auto paint = [edit, eye, ink] {
        const bool hidden = edit->echoMode() == QLineEdit::Password;
        // If the symbol can't be had, the action keeps the icon it had, while the tip and name
        // still change.
        if (const auto symbol = QNSymbol::image(hidden ? QStringLiteral("eye") : QStringLiteral("eye.slash"), 14))
            eye->setIcon(QIcon(symbol->pixmap(ink, edit->devicePixelRatioF())));
        const QString tip = hidden ? VaultL::lt("Show the Secret Key", "أظهر المفتاح السري")
                                   : VaultL::lt("Hide the Secret Key", "أخفِ المفتاح السري");
        eye->setToolTip(tip);
        // The button shows the symbol alone; its name is for assistive technology, and its ink
        // is the field's own text colour.
        for (QToolButton* button : edit->findChildren<QToolButton*>())
            if (button->defaultAction() == eye) {
                button->setAccessibleName(tip);
                QPalette palette = button->palette();
                palette.setColor(QPalette::ButtonText, ink);
                palette.setColor(QPalette::WindowText, ink);
                button->setPalette(palette);
            }
    };
    // The field is the connection's context, so the captured pointers are not used after it is
    // gone. The mode flips first because paint reads it.
    QObject::connect(eye, &QAction::triggered, edit, [edit, paint] {
        edit->setEchoMode(edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
        paint();
    });
    // Adding the action makes the field create its tool button. Painting comes after that, since
    // an earlier call would find no button to name or colour.
    edit->addAction(eye, QLineEdit::TrailingPosition);
    paint();
}

} // namespace

// Replaces the card on show with views built from the value. The old content goes first, then the
// pieces and buttons become widgets, which are gathered into rows and stacked in a fresh content
// widget. Focus, the strength connection and the entrance come last because they need the finished
// fields and rows. The toolbar chip is the one part set outside the content.
void WelcomeView::layOut(const DoorCard& card, bool animated)
{
    using Kind = DoorCard::Piece::Kind;
    // The pieces that outlive a card leave the old one before it goes.
    for (QWidget* kept : {static_cast<QWidget*>(m_message), static_cast<QWidget*>(m_strength), m_understoodRow}) {
        kept->hide();
        kept->setParent(this);
    }
    // The first card has nothing to replace. Deletion is deferred because a new card may be laid
    // out from a click on one of the old card's buttons, which must outlive its own signal; hiding
    // takes the old card off the screen meanwhile.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_message->clear();
    m_links.clear();
    m_mainButton = nullptr;
    // The old fields still exist until the event loop deletes them, so these pointers would not be
    // null by themselves. Clearing them makes an input that the new card lacks read as null.
    m_emailField = m_passwordField = m_repeatField = m_secretField = m_codeField = nullptr;

    // Holds the pieces' widgets in card order; the rows, the visibility of the kept pieces and the
    // choice of focus all depend on it.
    QList<QWidget*> fields;
    for (const DoorCard::Piece& piece : card.pieces) {
        switch (piece.kind) {
        case Kind::field: {
            QLineEdit* edit = UI::field(piece.text, piece.secure, piece.value);
            if (piece.leftToRight)
                edit->setLayoutDirection(Qt::LeftToRight);
            if (piece.revealable)
                addKeyReveal(edit, QN::effectiveLook(this));
            // fieldFor returns a reference, so this stores the field in the matching member. If
            // two pieces named the same input, the later one would be kept.
            fieldFor(piece.input) = edit;
            fields << edit;
            break;
        }
        case Kind::strength:
            m_strength->setFraction(0);
            fields << m_strength;
            break;
        case Kind::understood:
            // The row is reused from card to card, so a tick given on an earlier one must not
            // carry over.
            m_understood->setChecked(false);
            fields << m_understoodRow;
            break;
        case Kind::secretKey:
            fields << keyBox(piece.text);
            break;
        case Kind::checks:
            fields << checksBox(piece.checks);
            break;
        case Kind::touch:
            fields << touchButton(piece.text, piece.lead);
            break;
        case Kind::separator:
            fields << separatorRow(piece.text);
            break;
        }
    }
    QList<QWidget*> buttons;
    for (const DoorCard::Button& made : card.buttons) {
        // Only a main button uses `lead`; for a link it has no effect.
        QNButton* button = made.main ? UI::button(made.title, made.lead, QNButton::Size::large)
                                     : linkButton(made.title, QNType::Role::footnote);
        // The action is copied into the lambda, because the click comes long after the card
        // reference has ended.
        connect(button, &QPushButton::clicked, this, [this, action = made.action] { act(action); });
        // The list of links is read again below to tell which buttons keep their own width. With
        // more than one main button, the last is the one remembered.
        if (made.main)
            m_mainButton = button;
        else
            m_links << button;
        buttons << button;
    }
    m_lockedChip->setVisible(card.locked);

    auto* titleLabel
        = new WrapLabel(QNBlend::headline(card.title), QNBlend::serif(QNBlend::pageSize, card.title), QNBlend::text());
    auto* subtitleLabel = new WrapLabel(card.subtitle, QNType::lede(), QNBlend::lede());
    QWidget* identity = nullptr;
    if (card.identity) {
        identity = new QWidget;
        auto* across = new QHBoxLayout(identity);
        across->setContentsMargins(0, 0, 0, 0);
        across->setSpacing(8);
        // The tile shows the first two characters in capitals: "sara" gives "SA".
        auto* tile = new InitialTile(card.identity->left(2).toUpper(), std::nullopt, std::nullopt, 28);
        tile->describe(*card.identity);
        across->addWidget(tile);
        auto* who = new QNLabel(*card.identity, QNType::font(QNType::Role::footnote), QN::text2());
        // Plain text keeps an address with angle brackets from being read as markup.
        who->setTextFormat(Qt::PlainText);
        across->addWidget(who);
        across->addStretch(1);
    }

    // From top to bottom: chip, title, subtitle, identity, fields, message, buttons. The chip and
    // the identity take a row only when the card has them.
    QList<CardRow> rows;
    if (card.chip)
        rows << CardRow {new VaultChip(*card.chip, QStringLiteral("checkmark.circle"), VaultChip::Tone::ok), 16, false};
    rows << CardRow {titleLabel, QNSpace::xs};
    // The larger gap of 16 comes right before the fields either way: after the identity row when
    // there is one, otherwise after the subtitle.
    rows << CardRow {subtitleLabel, identity ? QNSpace::m : qreal(16)};
    if (identity)
        rows << CardRow {identity, 16};
    for (QWidget* made : fields)
        rows << CardRow {made};
    rows << CardRow {m_message};
    // The cast holds because this list is filled only with QNButton pointers. Links do not span
    // the card; main buttons do.
    for (QWidget* made : buttons)
        rows << CardRow {made, QNSpace::m, !m_links.contains(static_cast<QNButton*>(made))};

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The gap belongs between rows, so the last row's `after` is not used: four rows get three
    // gaps.
    for (int n = 0; n < rows.size(); ++n) {
        const CardRow& row = rows[n];
        // An empty alignment lets the row fill the width. AlignLeading keeps it at its natural
        // width on the starting edge, which is the right one in a right-to-left layout.
        stack->addWidget(row.view, 0, row.full ? Qt::Alignment() : Qt::AlignLeading);
        if (n + 1 < rows.size())
            stack->addSpacing(row.after);
    }
    // Both were hidden explicitly at the start, so joining the new layout does not show them
    // again. Those the card does not use stay hidden children of this view.
    for (QWidget* kept : {static_cast<QWidget*>(m_strength), m_understoodRow})
        kept->setVisible(fields.contains(kept));
    // The message has a row in every card but starts hidden, as its text was cleared above.
    m_message->hide();
    m_content = content;
    m_card->layout()->addWidget(content);
    // Views made before they joined the door painted under the application's appearance.
    QNKit::notifyTree(content);
    // UI::style's own look watch does not take on fields here, so they are painted once more in
    // the door's appearance, which never changes.
    for (QLineEdit* edit : content->findChildren<QLineEdit*>())
        UI::paintField(edit);
    alignNaturally(content);
    placeFrame();

    // The first empty field takes the keys; with every field filled, the first one.
    QLineEdit* focus = nullptr;
    for (QWidget* made : fields)
        if (auto* edit = qobject_cast<QLineEdit*>(made)) {
            // The first field is only a fallback. With a filled e-mail and an empty password,
            // focus is first the e-mail, then the password, and the loop stops there.
            if (!focus)
                focus = edit;
            if (edit->text().isEmpty()) {
                focus = edit;
                break;
            }
        }
    // While the view is its own top-level window, focus is left alone. Inside another window a
    // card without fields gives focus to the view itself.
    if (window() && window() != this) {
        if (focus)
            focus->setFocus();
        else
            setFocus();
    }
    // Only the password moves the bar, not its repeat; a strength of 2 sets it to 0.5. The
    // connection ends when this card's field is deleted.
    if (m_passwordField)
        connect(m_passwordField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_strength->setFraction(DoorRules::strength(text) * 0.25); });

    // The hidden message takes no part in the entrance.
    if (animated) {
        QList<QWidget*> shown;
        for (const CardRow& row : rows)
            if (row.view != m_message)
                shown << row.view;
        QNMotion::stagger(shown, 8, 0);
    }
}

// Returns the member itself rather than a copy, so layOut can assign through it.
QPointer<QLineEdit>& WelcomeView::fieldFor(DoorCard::Input input)
{
    switch (input) {
    case DoorCard::Input::email:
        return m_emailField;
    case DoorCard::Input::password:
        return m_passwordField;
    case DoorCard::Input::repeat:
        return m_repeatField;
    case DoorCard::Input::secretKey:
        return m_secretField;
    case DoorCard::Input::code:
        // The code field is returned after the switch, which gives every path a return value.
        break;
    }
    return m_codeField;
}

// Runs the step behind a card's button. There is no default case, so a compiler with switch
// warnings on points out an action added without one.
void WelcomeView::act(DoorCard::Action action)
{
    using Action = DoorCard::Action;
    switch (action) {
    case Action::signIn:
        return signIn();
    case Action::make:
        return make();
    case Action::confirm:
        return confirm();
    case Action::unlock:
        return unlock();
    case Action::pinUnlock:
        return pinUnlock();
    case Action::usePassword:
        return usePassword();
    case Action::saveKit:
        return saveKit();
    case Action::finishKit:
        return finishKit();
    case Action::goMake:
        return goMake();
    case Action::goSignIn:
        return goSignIn();
    case Action::forgotPassword:
        return forgotPassword();
    case Action::goBack:
        return goBack();
    case Action::touchUnlock:
        return touchUnlock();
    }
}

// Makes the sunken box that shows the new key. It is returned without a parent and adopted by the
// card's content.
QWidget* WelcomeView::keyBox(const QString& keyText)
{
    auto* box = new QNCard(QNRadius::small);
    box->setTone(QNCard::Tone::sunken);
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(QNSpace::m, QNSpace::m, QNSpace::m, QNSpace::m);
    inside->setSpacing(6);
    inside->addWidget(UI::overline(VaultL::lt("Secret Key", "المفتاح السري")));
    auto* key = new QLabel(keyText);
    key->setTextFormat(Qt::PlainText);
    key->setFont(QNType::mono(QNType::Role::callout));
    // The key keeps its reading order in the Arabic interface too.
    key->setLayoutDirection(Qt::LeftToRight);
    // The text can be selected with the mouse for copying, but not edited.
    key->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The colour is resolved once for the dark look and written into the style sheet, so a later
    // change of appearance does not reach it.
    key->setStyleSheet(QStringLiteral("color: %1;").arg(QN::text().resolve(QNLook::dark).name()));
    key->setObjectName(QStringLiteral("kitKey"));
    inside->addWidget(key);
    return box;
}

// Makes one row for each check, in the given order; an empty list leaves a box with only its
// margins.
QWidget* WelcomeView::checksBox(const QList<DoorCard::Check>& checks)
{
    auto* box = new QNCard(QNRadius::small);
    box->setTone(QNCard::Tone::sunken);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(QNSpace::l, QNSpace::l, QNSpace::l, QNSpace::l);
    rows->setSpacing(QNSpace::l);
    for (const DoorCard::Check& check : checks) {
        auto* row = new QWidget;
        auto* across = new QHBoxLayout(row);
        across->setContentsMargins(0, 0, 0, 0);
        across->setSpacing(12);
        // Top alignment keeps the symbol level with the name when the detail wraps.
        across->addWidget(
            UI::symbol(check.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dotted"), 16,
                check.done ? QN::ok() : QN::accentText()),
            0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(UI::label(check.name, QNType::Role::body, QFont::DemiBold, QN::text()));
        lines->addWidget(UI::label(check.detail, QNType::Role::footnote, QFont::Normal, QN::text2(), 2));
        across->addLayout(lines, 1);
        rows->addWidget(row);
    }
    return box;
}
