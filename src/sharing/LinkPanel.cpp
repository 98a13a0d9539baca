/*
 * Turns a sent link into a column of widgets and carries out what its buttons ask for. The link's
 * state picks the status text, the symbol and the button, while a lookup by the link's id finds
 * the vault item behind it, which adds to the subtitle and decides whether a new link can be
 * offered. The buttons call a small object that has its own copy of the link. Stopping goes
 * through the account and then reloads the session; sending again only opens the link sheet.
 */
#include "sharing/LinkPanel.h"

#include "app/session/LinkRecords.h"
#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "app/views/SymbolView.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/messages/QNToast.h"
#include "design/surfaces/QNViews.h"
#include "sharing/LinkSheet.h"

#include <QHBoxLayout>

namespace {

// The leading edge: a label mirrors it in a right-to-left pane (a fixed right edge would be
// mirrored to the left there).
Qt::Alignment leading()
{
    return Qt::AlignLeading | Qt::AlignVCenter;
}

// A symbol and a text that wraps beside it, on the leading edge.
QWidget* line(const QString& symbol, const QNColor& tint, const QString& text)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Aligned to the top so the symbol stays beside the first line when the text wraps; the
    // label's stretch of 1 gives it the remaining width.
    layout->addWidget(UI::symbol(symbol, 13, tint), 0, Qt::AlignTop);
    auto* label = UI::label(text, QNType::Role::body, QFont::Normal, QN::text());
    label->setAlignment(leading());
    layout->addWidget(label, 1);
    return row;
}

// The sent, opened and asked-again times all pass through here, so they are worded alike.
QString when(double seconds)
{
    return UI::when(VaultTime::toDateTime(seconds));
}


} // namespace

namespace LinkPanel {

QString stateText(const SentLink& link)
{
    // There is no default case, so a compiler with switch warnings on can point out a state that
    // is added later.
    switch (link.state) {
    case SentLink::State::ready:
        // The 7 days are fixed wording, not worked out from the link, so a different lifetime
        // means editing both languages.
        return VaultL::t(QStringLiteral("Not opened yet. It runs out 7 days after it was sent."),
            QStringLiteral("لم يُفتح بعد. تنتهي صلاحيته بعد 7 أيام من إرساله."));
    case SentLink::State::opened:
        // A link listed as opened without a time still says so, without the date.
        if (!link.opened)
            return VaultL::t(QStringLiteral("Opened and used up. Nobody can open it again."),
                QStringLiteral("فُتح واستُهلك. لا يمكن لأحد فتحه مرة أخرى."));
        return VaultL::t(QStringLiteral("Opened and used up %1. Nobody can open it again."),
            QStringLiteral("فُتح واستُهلك %1. لا يمكن لأحد فتحه مرة أخرى."))
            .arg(when(*link.opened));
    case SentLink::State::expired:
        return VaultL::t(QStringLiteral("Ran out before it was opened."), QStringLiteral("انتهت صلاحيته قبل أن يُفتح."));
    case SentLink::State::cancelled:
        return VaultL::t(QStringLiteral("Stopped. It can't be opened."), QStringLiteral("أُوقف. لا يمكن فتحه."));
    }
    // Reached only by a value outside the cases above; the status line then has no text.
    return {};
}

QList<QWidget*> rows(const SentLink& link, QWidget* owner)
{
    // The widgets are made without a parent, so the caller has to place them in a layout or
    // otherwise take ownership.
    QList<QWidget*> views;
    const QString title = link.label && !link.label->isEmpty()
        ? *link.label
        : VaultL::t(QStringLiteral("A one-time link"), QStringLiteral("رابط لمرة واحدة"));
    auto* heading = Brand::displayLabel(title, 34, QN::text());
    // The title can be the person's own text. As plain text, a label such as <b>Door</b> appears
    // literally and isn't read as markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(leading());
    views << heading;

    // Empty when no vault item is found for the link. The subtitle is then the kind alone; with an
    // item titled Router it ends in ": Router".
    const std::optional<VaultEntry> item = LinkRecords::entry(link.id);
    QString subtitle = VaultRecord::shown(link.kind);
    if (item)
        subtitle += QStringLiteral(": ") + item->record.title;
    auto* sub = UI::label(subtitle, QNType::Role::footnote, QFont::Normal, QN::text2());
    sub->setAlignment(leading());
    views << sub;

    views << line(QStringLiteral("paperplane.fill"), QN::cyanText(),
        VaultL::t(QStringLiteral("Sent %1"), QStringLiteral("أُرسل %1")).arg(when(link.created)));

    struct Look {
        const char* symbol;
        const QNColor& tint;
    };
    // The last branch is a catch-all, so a state added later would look like a cancelled link
    // until it gets its own branch.
    const Look look = link.state == SentLink::State::ready ? Look {"hourglass", QN::text2()}
        : link.state == SentLink::State::opened            ? Look {"eye.fill", QN::ok()}
        : link.state == SentLink::State::expired           ? Look {"clock.badge.xmark", QN::text3()}
                                                           : Look {"xmark.octagon.fill", QN::text3()};
    views << line(QString::fromLatin1(look.symbol), look.tint, stateText(link));

    if (link.asked) {
        // The time is filled in before the note is appended, so a "%1" typed by the recipient
        // stays as written.
        QString text = VaultL::t(QStringLiteral("They asked for it again %1"), QStringLiteral("طلبوه مرة أخرى %1"))
                           .arg(when(*link.asked));
        // The recipient's words sit in an isolate, so their direction never reorders the sentence.
        text += link.askNote ? QStringLiteral(": \u201C\u2068") + *link.askNote + QStringLiteral("\u2069\u201D")
                             : QStringLiteral(".");
        views << line(QStringLiteral("arrow.uturn.backward.circle.fill"), QN::warn(), text);
    }

    QList<QWidget*> buttons;
    // Row and actions are made before it is known whether a button is needed, because the button
    // callbacks capture the actions pointer.
    auto* row = new QWidget;
    auto* actions = new LinkActions(link, owner, row);
    if (link.state == SentLink::State::ready) {
        // The callback drops the returned task, which QCoro still runs to its end. Nobody awaits
        // it, so cancel() has to catch its own errors.
        buttons << UI::button(VaultL::t(QStringLiteral("Stop this link"), QStringLiteral("أوقف هذا الرابط")), false,
            QNButton::Size::regular, [actions] { actions->cancel(); });
    } else if (item) {
        buttons << UI::button(VaultL::t(QStringLiteral("Send a new link"), QStringLiteral("أرسل رابطًا جديدًا")), true,
            QNButton::Size::regular, [actions] { actions->again(); });
    }
    if (buttons.isEmpty()) {
        // An expired link whose item is gone, for example, has no buttons. Deleting the row also
        // deletes the actions object, its child.
        delete row;
        return views;
    }
    UI::pin(UI::stack(buttons, 10, false), row);
    views << row;
    return views;
}

} // namespace LinkPanel

// The parent owns this object, while the owner is only watched: the guarded pointer turns null if
// that view is destroyed first.
LinkActions::LinkActions(SentLink link, QWidget* owner, QObject* parent)
    : QObject(parent)
    , m_link(std::move(link))
    , m_owner(owner)
{ }

QCoro::Task<void> LinkActions::cancel()
{
    // Copies first: a reload rebuilds the panel, and this object goes with its row.
    QPointer<QWidget> owner = m_owner;
    const SentLink link = m_link;
    try {
        if (const VaultSession::Account account = VaultSession::shared().account())
            co_await account->cancel(link);
        co_await VaultSession::shared().refresh();
    } catch (const std::exception& error) {
        // After the awaits only the local copies are used. The view may have closed meanwhile, so
        // its pointer is checked again before asking for the window.
        Toast::warn(UI::failure(error), owner ? owner->window() : nullptr);
        co_return;
    }
    Toast::show(VaultL::t(QStringLiteral("Stopped. The link no longer opens."), QStringLiteral("أُوقف. لم يعد الرابط يفتح.")),
        QStringLiteral("checkmark.circle.fill"), owner ? owner->window() : nullptr);
}

void LinkActions::again()
{
    // Looked up again on each press, since the item may have left the vault after the panel was
    // built. The old link itself isn't changed here.
    const std::optional<VaultEntry> item = LinkRecords::entry(m_link.id);
    if (!item)
        return;
    LinkSheet::present(*item, m_owner ? m_owner->window() : nullptr);
}
