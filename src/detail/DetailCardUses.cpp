// A card's payments in the detail pane: where it was used, the month's total, repeating charges,
// the places to update when the card is replaced, the newest uses, adding a payment by hand and
// saving the log as a spreadsheet.
#include "detail/DetailView.h"

#include "app/session/CardUseNote.h"
#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/cards/VaultCardUses.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "platform/Detach.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

using VaultL::lt;

// "12.50", "-3", "7.": a decimal number with a point as its separator.
bool isDecimal(const QString& word)
{
    // The whole word must match: "12.50", "-3", "7." and ".5" pass, while "1e3", "£12" and a lone
    // "." don't. Without Qt's Unicode option \d covers just the digits 0 to 9, so Arabic-Indic
    // digits are refused. The pattern is static so that it is built once.
    static const QRegularExpression number(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)$"));
    return number.match(word).hasMatch();
}

} // namespace

// Reads a typed line as shop, amount with currency, and note, separated by commas. "Corner Shop,
// 12.50 gbp, lunch, coffee" gives the site "Corner Shop", the amount "12.50", the currency "GBP"
// and the note "lunch, coffee".
VaultCardUse DetailView::payment(const QString& text, double at)
{
    QStringList pieces;
    for (const QString& piece : text.split(QLatin1Char(',')))
        if (const QString trimmed = piece.trimmed(); !trimmed.isEmpty())
            pieces.append(trimmed);
    // Text that holds nothing but commas and spaces leaves no pieces; the raw text then serves as
    // the site.
    VaultCardUse use(pieces.isEmpty() ? text : pieces.first(), QUuid::createUuid(), at);
    if (pieces.size() >= 2) {
        const QStringList words = pieces[1].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The amount is kept as the text that was typed, and stays unset if the word isn't a
        // decimal number. The list later shows such a payment as "amount not known".
        if (!words.isEmpty() && isDecimal(words[0]))
            use.amount = words[0];
        if (words.size() >= 2)
            use.currency = words[1].toUpper();
    }
    // All remaining pieces go into the note, joined again with commas, so a note may itself
    // contain commas.
    if (pieces.size() >= 3)
        use.note = pieces.mid(2).join(QStringLiteral(", "));
    use.byHand = true;
    return use;
}

// Returns the widgets from top to bottom. The Add button is made first because both endings use
// it: a card without uses gets an explanation and this button alone, while a card with uses gets
// the summaries, the list and Export next to it.
QList<QWidget*> DetailView::usage(const VaultEntry& entry)
{
    const QList<VaultCardUse> uses = entry.record.uses.value_or(QList<VaultCardUse> {});
    QPointer<DetailView> self(this);
    QNButton* add = UI::button(lt("Add a payment", "أضف دفعة"), false, QNButton::Size::small, [self] {
        if (self)
            self->addUse();
    });
    add->setObjectName(QStringLiteral("addPayment"));
    add->setToolTip(lt("Log a payment made with this card without Rariv, by hand", "سجّل يدويًا دفعة تمت بهذه البطاقة دون Rariv"));

    QLabel* heading = UI::overline(lt("Where it was used", "أين استُعملت"));
    heading->setObjectName(QStringLiteral("overline"));
    QList<QWidget*> views {heading};
    if (uses.isEmpty()) {
        views.append(UI::label(lt("Each time Rariv fills this card at a checkout, it notes the shop, the date and the amount "
                                  "here. Nothing is read from your bank.",
                                   "في كل مرة يعبّئ فيها Rariv هذه البطاقة عند الدفع، يسجّل هنا المتجر والتاريخ والمبلغ. لا "
                                   "يُقرأ شيء من مصرفك."),
            QNType::Role::footnote, QFont::Normal, QN::text3()));
        views.append(UI::leadingRow({add}, QNSpace::s));
        views.last()->setObjectName(QStringLiteral("paymentButtons"));
        return views;
    }

    const QList<VaultCardUses::Month> months = VaultCardUses::months(uses);
    if (!months.isEmpty()) {
        // Only the first of the month groups is shown. Its total belongs to the one currency
        // stored with it, so the line doesn't add different currencies together.
        const VaultCardUses::Month& m = months.first();
        // In the Arabic line the month, currency and total sit between U+2066 and U+2069, a
        // left-to-right isolate, so the surrounding right-to-left text can't reorder them.
        const QString line = VaultL::t(m.month + QStringLiteral(": ") + m.currency + QLatin1Char(' ') + m.total.text()
                + QStringLiteral(" over ") + QString::number(m.count)
                + (m.count == 1 ? QStringLiteral(" payment") : QStringLiteral(" payments")),
            QChar(0x2066) + m.month + QStringLiteral(": ") + m.currency + QLatin1Char(' ') + m.total.text() + QChar(0x2069)
                + QStringLiteral(" في ")
                + VaultL::count(m.count, {}, {},
                    {QStringLiteral("دفعة واحدة"), QStringLiteral("دفعتين"), QStringLiteral("دفعات"), QStringLiteral("دفعة")}));
        auto* label = UI::label(line, QNType::Role::body, QFont::DemiBold);
        label->setObjectName(QStringLiteral("monthLine"));
        views.append(label);
    }
    const QList<VaultCardUses::Subscription> subscriptions = VaultCardUses::subscriptions(uses);
    if (!subscriptions.isEmpty()) {
        QStringList items;
        for (const VaultCardUses::Subscription& s : subscriptions)
            items.append(s.site + QLatin1Char(' ') + s.currency + QLatin1Char(' ') + s.amount.text());
        auto* label = UI::label(lt("Subscriptions: ", "الاشتراكات: ") + items.join(QStringLiteral(", ")),
            QNType::Role::footnote, QFont::Normal, QN::text2());
        label->setObjectName(QStringLiteral("subscriptions"));
        views.append(label);
    }
    const QStringList sites = VaultCardUses::sites(uses);
    if (!sites.isEmpty()) {
        // At most eight sites are named and the rest are counted: with 11 sites the line lists 8
        // and adds "and 3 more". mid() copes with shorter lists.
        QString line = lt("Filled at: ", "عُبّئت في: ") + sites.mid(0, 8).join(QStringLiteral("، "));
        if (sites.size() > 8)
            line += VaultL::t(QStringLiteral(" and %1 more").arg(sites.size() - 8),
                QStringLiteral(" و") + VaultL::n(sites.size() - 8) + QStringLiteral(" غيرها"));
        line += lt(". The places to update when this card is replaced.", ". الأماكن التي تحدّثها حين تُستبدل هذه البطاقة.");
        auto* label = UI::label(line, QNType::Role::footnote, QFont::Normal, QN::text3());
        label->setObjectName(QStringLiteral("sites"));
        views.append(label);
    }
    QList<QWidget*> rows;
    // Takes the first eight in the order the record stores them; nothing is sorted here, so the
    // order in which uses are logged decides which ones appear. The export isn't cut this way and
    // passes the full list on.
    for (const VaultCardUse& use : uses.mid(0, 8)) {
        const bool refused = use.refused.value_or(false);
        const QString amount = use.amount ? use.currency.value_or(QString()) + QLatin1Char(' ') + *use.amount
                                          : lt("amount not known", "المبلغ غير معروف");
        QStringList detail {UI::when(VaultTime::toDateTime(use.at))};
        // A refused use says so even if it was also added by hand, as only one of the two remarks
        // is shown. Refusal also colours the title further down.
        if (refused)
            detail.append(lt("you said No", "قلت لا"));
        else if (use.byHand.value_or(false))
            detail.append(lt("added by hand", "أُضيفت يدويًا"));
        QStringList about;
        if (use.note)
            about.append(*use.note);
        if (use.forWhom)
            about.append(*use.forWhom);
        // The note and the person it was for are joined first and added as one item, and left out
        // when both are missing, so no empty item ends up in the line.
        if (const QString joined = VaultL::joined(about); !joined.isEmpty())
            detail.append(joined);
        auto* title = UI::label(use.site + VaultL::dot() + amount, QNType::Role::footnote, QFont::Medium,
            refused ? QN::warnText() : QN::text());
        title->setObjectName(QStringLiteral("useTitle"));
        auto* line = UI::label(VaultL::joined(detail), QNType::Role::caption, QFont::Normal, QN::text3());
        line->setObjectName(QStringLiteral("useDetail"));
        auto* plate = new QWidget;
        auto* column = new QVBoxLayout(plate);
        column->setContentsMargins(QNSpace::m, QNSpace::s, QNSpace::m, QNSpace::s);
        column->setSpacing(2);
        column->addWidget(title);
        column->addWidget(line);
        rows.append(plate);
    }
    QWidget* list = group(rows);
    list->setObjectName(QStringLiteral("uses"));
    views.append(list);
    QNButton* save = UI::button(lt("Export…", "صدّر…"), false, QNButton::Size::small, [self] {
        if (self)
            self->exportUses();
    });
    save->setObjectName(QStringLiteral("exportPayments"));
    save->setToolTip(lt("Save this card's payments as a spreadsheet (CSV)", "احفظ دفعات هذه البطاقة جدولًا (CSV)"));
    views.append(UI::leadingRow({add, save}, QNSpace::s));
    views.last()->setObjectName(QStringLiteral("paymentButtons"));
    return views;
}

namespace {

// A free coroutine that holds the pane through a QPointer, because the question can stay open
// while the pane is closed. The pane is tested again once the answer is in; without a text nothing
// is logged.
QCoro::Task<void> askForPayment(QPointer<DetailView> view)
{
    const std::optional<QString> text = co_await QNAlert::textFrom(lt("Add a payment", "أضف دفعة"),
        lt("Where and how much? For example: Corner Shop, 12.50 GBP, lunch",
            "أين وكم؟ مثلًا: متجر الزاوية، 12.50 GBP، غداء (افصل بفواصل إنجليزية)"),
        lt("Shop, amount, currency, what for", "المتجر، المبلغ، العملة، لأجل ماذا"), QString(), lt("Add", "أضف"),
        view->window());
    if (view && text)
        co_await view->addUse(*text);
}

} // namespace

// The button's overload: it only opens the question, and not at all without an entry. detach()
// takes the task since a click handler can't await it.
void DetailView::addUse()
{
    if (entry())
        detach(askForPayment(QPointer<DetailView>(this)));
}

// Logs one typed payment, stamped with the current time, since the text has no place for a date.
// The parsing is left to payment(), and CardUseNote does the saving through the session.
QCoro::Task<void> DetailView::addUse(const QString& text)
{
    const std::optional<VaultEntry> e = entry();
    if (!e)
        co_return;
    co_await CardUseNote::log(payment(text, VaultTime::now()), *e, {}, m_session);
}

// Opens the save dialog and returns at once; the writing happens in exportUsesTo() when the dialog
// reports a path. Cancelling reports none, so nothing is written then.
void DetailView::exportUses()
{
    const std::optional<VaultEntry> e = entry();
    if (!e || !window())
        return;
    auto* dialog = new QFileDialog(window());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(lt("Comma-separated text (*.csv)", "نص مفصول بفواصل (*.csv)"));
    // Supplies the extension when the person types a name without one.
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(VaultL::t(e->record.title + QStringLiteral(" payments.csv"),
        QStringLiteral("دفعات ") + e->record.title + QStringLiteral(".csv")));
    dialog->setWindowModality(Qt::WindowModal);
    // open() doesn't block, so the dialog can't live on the stack; it deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DetailView> self(this);
    // With the pane as context object the connection ends when the pane is destroyed, so a dialog
    // that outlives it no longer calls into it.
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& path) {
        if (self && !path.isEmpty())
            self->exportUsesTo(path);
    });
    dialog->open();
}

// Separate from the dialog so that a path can be written directly. It returns true only after a
// successful write. With no entry it returns false without a message, while a failed write also
// shows the reason over the window.
bool DetailView::exportUsesTo(const QString& path)
{
    const std::optional<VaultEntry> e = entry();
    if (!e)
        return false;
    // Saved whole or not at all, readable by the owner only; a failure is said, never dropped, so no
    // one goes looking for a file that was never written.
    const std::optional<QString> failed = VaultCardUses::write(e->record.uses.value_or(QList<VaultCardUse> {}), path);
    if (failed)
        Toast::warn(VaultL::t(QStringLiteral("The payments couldn't be saved: "), QStringLiteral("تعذّر حفظ الدفعات: "))
                + *failed,
            window());
    return !failed;
}
