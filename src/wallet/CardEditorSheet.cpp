/*
 * Edits one card record through a form beside a live drawing of the card. The record is the
 * centre: buildFields() makes the inputs from its fields, each keystroke goes through edited() to
 * collect(), which writes the inputs back and redraws the face, and check() then comments on a
 * payment card's number and expiry. Changing the kind replaces the record and rebuilds the form,
 * so collect() must run before anything reads the record or rebuilds from it. Saving collects once
 * more, refuses a bad card number and hands the record to the shared save routine.
 */
#include "wallet/CardEditorSheet.h"

#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/cards/VaultCardColours.h"
#include "core/cards/VaultCardKinds.h"
#include "core/cards/VaultCards.h"
#include "core/records/VaultText.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "design/tokens/QNBlend.h"
#include "design/controls/QNChip.h"
#include "design/tokens/QNSymbol.h"
#include "detail/ItemEditorParts.h"
#include "wallet/CardFace.h"
#include "wallet/KindMenu.h"
#include "wallet/ReadPanel.h"
#include "wallet/WalletText.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Only these four labels get a hint at the expected form; for other fields the placeholder is the
// label itself, translated.
QString placeholderOf(const QString& label)
{
    if (label == QLatin1String("Card number"))
        return QStringLiteral("1234 5678 9012 3456");
    if (label == QLatin1String("Expires"))
        return QStringLiteral("MM/YY");
    if (label == QLatin1String("Security code"))
        return VaultL::lt("3 or 4 digits", "3 أو 4 أرقام");
    if (label == QLatin1String("Date of birth"))
        return QStringLiteral("DD/MM/YYYY");
    return VaultL::label(label);
}

// Works on the constructor's parameter, because the base class needs its title before m_record is
// initialised; kind() gives the same answer afterwards.
VaultCardKind lookKind(const VaultRecord& record)
{
    return record.look ? record.look->kind : VaultCardKind::other;
}

QString titleFor(VaultCardKind kind, bool editing)
{
    if (editing)
        return VaultL::t(QStringLiteral("Edit ") + englishName(kind).toLower(), QStringLiteral("تعديل ") + name(kind));
    return VaultL::t(QStringLiteral("New ") + englishName(kind).toLower(), name(kind) + QStringLiteral(" جديدة"));
}

QString subtitleFor(bool editing)
{
    return editing ? QString()
                   : VaultL::lt("Type straight onto the card. It stays locked on this computer.",
                       "اكتب على البطاقة مباشرة. تبقى مقفلة على هذا الحاسوب.");
}

// The form leaves these fields out and switchKind() does not carry them over, so a card switched
// to another kind keeps the type value its new record came with.
bool isTypeLabel(const QString& label)
{
    return label == QLatin1String("Type") || label == QLatin1String("Card type");
}

// An expiry typed as four digits, "1228", written as the card shows it, "12/28"; none when the
// first two are no month or the text is anything else.
std::optional<QString> expiryOfFourDigits(const QString& typed)
{
    const QString text = VaultText::westernDigits(typed.trimmed());
    if (text.size() != 4 || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // "0928" gives month 9 and becomes "09/28", its zero kept because the text is cut rather than
    // the number printed. "1328" gives month 13 and is left as typed.
    const int month = text.left(2).toInt();
    if (month < 1 || month > 12)
        return std::nullopt;
    return text.left(2) + QLatin1Char('/') + text.right(2);
}

} // namespace

// The name a card gets when the person types none. It is shown as the name field's placeholder and
// stored by saveNow(), so both must come from here to agree.
QString CardEditorSheet::untitled(const VaultRecord& record)
{
    const QString title = VaultCardTitle::make(record);
    // A payment card with neither bank nor network is named by its kind, and that in Arabic too.
    if (title == QLatin1String("Bank card"))
        return name(VaultCardKind::bank);
    // "Bank card" is nine characters long, so mid(9) keeps the rest from the space before the dot:
    // a title "Bank card · 1234" becomes the kind's name followed by " · 1234".
    if (title.startsWith(QStringLiteral("Bank card \u00B7")))
        return name(VaultCardKind::bank) + title.mid(9);
    return title;
}

// A record without a look still qualifies when its kind can be told from its contents; present()
// then gives it a look of that kind.
bool CardEditorSheet::handles(const VaultRecord& record)
{
    return record.look.has_value() || VaultCardKinds::of(record).has_value();
}

CardEditorSheet* CardEditorSheet::present(VaultCardKind kind, QWidget* over, Done done)
{
    auto* sheet = new CardEditorSheet(newRecord(kind), std::nullopt, std::move(done), VaultSession::shared());
    sheet->Sheet::present(over);
    return sheet;
}

CardEditorSheet* CardEditorSheet::present(const VaultEntry& entry, QWidget* over, Done done)
{
    // The look is added to this copy only; the entry passed on as the existing one stays as it
    // came in.
    VaultRecord record = entry.record;
    if (!record.look)
        if (const auto kind = VaultCardKinds::of(record))
            record.look = VaultCardLook(*kind);
    auto* sheet = new CardEditorSheet(std::move(record), entry, std::move(done), VaultSession::shared());
    sheet->Sheet::present(over);
    return sheet;
}

// Fields that buildFields() sets two to a line, at half width each.
const QStringList& CardEditorSheet::shortLabels()
{
    static const QStringList labels {QStringLiteral("Expires"), QStringLiteral("Security code"), QStringLiteral("PIN"),
        QStringLiteral("Date of birth"), QStringLiteral("Nationality"), QStringLiteral("Tier"), QStringLiteral("Balance"),
        QStringLiteral("Access PIN"), QStringLiteral("Categories"), QStringLiteral("Issued by")};
    return labels;
}

CardEditorSheet::CardEditorSheet(VaultRecord record, std::optional<VaultEntry> existing, Done done, VaultSession& session)
    : Sheet(720, titleFor(lookKind(record), existing.has_value()), subtitleFor(existing.has_value()))
    , m_session(session)
    , m_record(std::move(record))
    , m_existing(std::move(existing))
    , m_done(std::move(done))
    , m_saving(std::make_shared<EditorParts::SaveState>())
{
    // The editor always works on a record with a look: that is where kind, shape and colour live.
    if (!m_record.look)
        m_record.look = VaultCardLook(VaultCardKind::other);
    // The left column below takes its width from the same 300, so the two must change together.
    m_face = new CardFace(m_record, 300);
    m_face->setReveal(true);
    m_face->update(m_record);
    setTitles();

    // The kind menu: the thirteen kinds in order, each with its symbol.
    m_kindMenu = new KindMenu;
    EditorParts::style(m_kindMenu);
    for (const VaultCardKind each : allCases<VaultCardKind>()) {
        QIcon icon;
        if (const auto image = QNSymbol::image(symbol(each), 13))
            icon = QIcon(image->pixmap(QN::text2().resolved(), devicePixelRatioF()));
        m_kindMenu->addItem(icon, name(each), QString(rawValue(each)));
    }
    // Found by the kind's raw value rather than by position, so the order of the menu can change
    // without selecting the wrong kind.
    m_kindMenu->setCurrentIndex(m_kindMenu->findData(QString(rawValue(kind()))));
    // Wide enough for the longest kind's name in either language, beside its symbol.
    m_kindMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    int longest = 0;
    for (int i = 0; i < m_kindMenu->count(); ++i)
        longest = std::max(longest, m_kindMenu->fontMetrics().horizontalAdvance(m_kindMenu->itemText(i)));
    m_kindMenu->setMinimumWidth(std::max({180, m_kindMenu->sizeHint().width(), longest + m_kindMenu->iconSize().width() + 60}));
    m_kindMenu->setToolTip(VaultL::lt("What kind of card it is", "نوع البطاقة"));
    // An existing payment card or identity document keeps its record kind.
    m_kindMenu->setEnabled(!m_existing || recordKind(kind()) == VaultRecord::Kind::membership);
    // activated comes only from a choice the person makes. The setCurrentIndex() in switchKind()
    // does not raise it, so a switch cannot call itself again.
    connect(m_kindMenu, &QComboBox::activated, this, [this](int index) { kindChosen(index); });

    m_shape = new QNSegmented({VaultL::lt("Wide", "عريضة"), VaultL::lt("Upright", "عمودية")},
        {QStringLiteral("rectangle"), QStringLiteral("rectangle.portrait")}, 0);
    // onChange is set only after this, so showing the stored shape cannot write to the record.
    m_shape->select(m_record.look->upright.value_or(false) ? 1 : 0, false);
    QPointer<CardEditorSheet> self(this);
    m_shape->onChange = [self](int index) {
        if (!self)
            return;
        // Wide is the card's natural shape: it leaves the setting unset rather than false.
        self->m_record.look->upright = index == 1 ? std::optional<bool>(true) : std::nullopt;
        self->m_face->update(self->m_record);
    };
    m_shape->setToolTip(VaultL::lt("Draw it wide, like a bank card, or upright", "ارسمها عريضة مثل بطاقة البنك، أو عمودية"));

    QList<QWidget*> swatchViews;
    for (QPushButton* swatch : colourSwatches())
        swatchViews.append(swatch);
    QWidget* swatchRow = UI::stack(swatchViews, 6, false);

    m_scanButton = new QNButton(VaultL::lt("Scan", "امسح"), QNButton::Kind::secondary, QNButton::Size::regular,
        QStringLiteral("camera.viewfinder"));
    m_scanButton->setToolTip(VaultL::lt("Fill it in from a photo: take one with a camera, or choose one. Read on this computer only.",
        "املأها من صورة: التقطها بالكاميرا أو اخترها. تُقرأ على هذا الحاسوب فقط."));
    connect(m_scanButton, &QAbstractButton::clicked, this, [this] { showScanMenu(); });

    auto* spacer = new QWidget;
    QWidget* top = UI::stack({m_kindMenu, m_shape, m_scanButton, spacer, swatchRow}, QNSpace::m, false, Qt::AlignVCenter);
    // The spacer takes all the spare width, which pushes the swatches to the far end of the row.
    static_cast<QBoxLayout*>(top->layout())->setStretchFactor(spacer, 1);
    add(top, std::nullopt, true);

    m_turnButton = UI::button(VaultL::lt("Turn it over", "اقلبها"), false, QNButton::Size::regular, [this] { turnOver(); });
    m_turnButton->setToolTip(VaultL::lt("See the other side of the card", "اعرض الوجه الآخر للبطاقة"));

    QWidget* left = UI::stack({m_face, m_turnButton}, QNSpace::m, true, Qt::AlignHCenter);
    left->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // As wide as a wide card, so the fields stay where they are when the card stands upright.
    left->setFixedWidth(int(std::ceil(CardFace::sizeFor(300, false).width())));

    m_fieldsColumn = new QWidget;
    auto* column = new QVBoxLayout(m_fieldsColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(QNSpace::m));
    m_fieldsColumn->setFixedWidth(int(372 - QNSpace::xl));

    QWidget* body = UI::stack({left, m_fieldsColumn}, QNSpace::xl, false, Qt::AlignTop);
    add(body, std::nullopt, true);

    m_checkLine = UI::label(QString(), QNType::Role::footnote, QFont::Normal, QN::text2(), 3);
    // A "<" or "&" in the text is shown as written instead of being taken for markup.
    m_checkLine->setTextFormat(Qt::PlainText);
    m_checkLine->hide();
    add(m_checkLine, QNSpace::xs, true);

    // Made and connected once, outside buildFields(), which moves this same field into each new
    // form; connecting it there would add another pair of connections at every rebuild.
    m_nameField = UI::field(VaultL::lt("Name (Rariv names it if you don't)", "الاسم (يسمّيها Rariv إن لم تفعل)"), false, {});
    connect(m_nameField, &QLineEdit::textEdited, this, [this] { edited(m_nameField, false); });
    connect(m_nameField, &QLineEdit::editingFinished, this, [this] { edited(m_nameField, true); });

    // Needs the turn button, the fields column and the name field, so it comes after all three are
    // made.
    buildFields();

    m_mainButton = UI::button(m_existing ? VaultL::lt("Save", "احفظ") : VaultL::lt("Lock and save", "اقفل واحفظ"), true);
    connect(m_mainButton, &QAbstractButton::clicked, this, &CardEditorSheet::save);
    addButtons({cancelButton(VaultL::lt("Cancel", "إلغاء")), m_mainButton});
    // Return ends typing in a field; it presses neither the scan button nor a swatch.
    ReadPanel::noReturnButtons(this);
}

CardEditorSheet::~CardEditorSheet() = default;

VaultCardKind CardEditorSheet::kind() const
{
    return m_record.look ? m_record.look->kind : VaultCardKind::other;
}

// Null when the present kind has no field of that label, so callers must test the result. The
// pointer is good only until the next buildFields().
QLineEdit* CardEditorSheet::input(const QString& label) const
{
    for (const Input& each : m_inputs)
        if (each.label == label)
            return each.input;
    return nullptr;
}

void CardEditorSheet::setTitles()
{
    m_heading = titleFor(kind(), m_existing.has_value());
    setHeading(m_heading, subtitleFor(m_existing.has_value()));
}

// Rebuilds the form from m_record alone. Text typed but not yet collected is lost, which is why
// switchKind() calls collect() first.
void CardEditorSheet::buildFields()
{
    auto* column = static_cast<QVBoxLayout*>(m_fieldsColumn->layout());
    // The name field lives on; everything else is made anew.
    m_nameField->setParent(nullptr);
    // Deleting a layout item does not delete its widget, so each is freed on its own. A row takes
    // its children with it, and the name field would go too had it not been taken out of its row
    // above.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* view = item->widget())
            view->deleteLater();
        delete item;
    }
    // The old inputs are deleted later, not at once; clearing the list and the bank box here keeps
    // input() and collect() from reaching them.
    m_inputs.clear();
    m_bankBox = nullptr;

    m_nameField->setText(m_record.title);
    m_nameField->setPlaceholderText(untitled(m_record));
    QWidget* nameRow = EditorParts::labelled(VaultL::lt("Name", "الاسم"), m_nameField);
    nameRow->setObjectName(QStringLiteral("Name"));
    column->addWidget(nameRow);

    bool headerAdded = false;
    // A short field opens a pair and the next short one fills it. A full-width field or the back
    // header in between ends the pair, leaving the first field alone on its line.
    QWidget* openPair = nullptr; // a "pair" row holding one view
    for (const VaultRecord::Field& field : std::as_const(m_record.fields)) {
        if (isTypeLabel(field.label))
            continue;
        // The header goes in once, ahead of the first back field. Whatever follows in the record's
        // order stands below it, so the order of the fields decides what appears under "On the
        // back".
        if (VaultCardKinds::backFields().contains(field.label) && !headerAdded) {
            headerAdded = true;
            QLabel* header = UI::overline(VaultL::lt("On the back", "على الظهر"));
            header->setObjectName(QStringLiteral("back"));
            column->addWidget(header);
            // Otherwise a short back field could join a front field's pair above the header.
            openPair = nullptr;
        }
        QLineEdit* edit = nullptr;
        QWidget* control = nullptr;
        if (field.label == QLatin1String("Bank")) {
            m_bankBox = new QComboBox;
            m_bankBox->setEditable(true);
            EditorParts::style(m_bankBox);
            QStringList names;
            for (const auto& [bankName, colour] : VaultCardColours::banks())
                names.append(bankName);
            std::sort(names.begin(), names.end());
            m_bankBox->addItems(names);
            // By default an editable box adds typed text to its list on Return; a bank's name
            // typed by hand should stay in this record only.
            m_bankBox->setInsertPolicy(QComboBox::NoInsert);
            m_bankBox->completer()->setCompletionMode(QCompleter::InlineCompletion);
            // Adding items to an empty box selects the first one, which would name a bank nobody
            // chose. The selection is cleared before the record's own value goes in.
            m_bankBox->setCurrentIndex(-1);
            m_bankBox->setEditText(field.value);
            m_bankBox->lineEdit()->setPlaceholderText(VaultL::lt("Which bank", "أي بنك"));
            m_bankBox->setToolTip(
                VaultL::lt("Pick your bank for its logo and colours, or type any name", "اختر بنكك لشعاره وألوانه، أو اكتب أي اسم"));
            QPointer<CardEditorSheet> self(this);
            // After the box has taken the chosen name.
            connect(m_bankBox, &QComboBox::activated, this, [self] {
                // Choosing from the list does not raise textEdited, so without this call the face
                // would keep the old bank until the field was left.
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->collect();
                });
            });
            // Registering the box's inner line edit lets input(), collect() and the event filter
            // treat the bank like every other field.
            edit = m_bankBox->lineEdit();
            control = m_bankBox;
            m_inputs.append({field.label, false, edit});
        } else {
            edit = UI::field(placeholderOf(field.label), field.secret, field.value);
            control = edit;
            m_inputs.append({field.label, field.secret, edit});
        }
        // The filter turns the card when the field gets the focus and catches a pasted picture
        // before the field sees the key.
        edit->installEventFilter(this);
        // textEdited comes from typing, not from setText(), so check() can rewrite a field without
        // being called again by its own change.
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { edited(edit, false); });
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { edited(edit, true); });

        QWidget* row = EditorParts::labelled(VaultL::label(field.label), control);
        row->setObjectName(field.label);
        if (shortLabels().contains(field.label)) {
            if (openPair) {
                // The second of a pair takes the half the first one's stretch kept.
                auto* pairLayout = static_cast<QHBoxLayout*>(openPair->layout());
                // The pair holds the first row and its stretch, so count() - 1 is 1, the stretch.
                // takeAt() hands the item over, so it must be deleted here.
                delete pairLayout->takeAt(pairLayout->count() - 1);
                pairLayout->addWidget(row, 1, Qt::AlignTop);
                openPair = nullptr;
            } else {
                auto* pair = new QWidget;
                pair->setObjectName(QStringLiteral("pair"));
                auto* pairLayout = new QHBoxLayout(pair);
                pairLayout->setContentsMargins(0, 0, 0, 0);
                pairLayout->setSpacing(int(QNSpace::m));
                pairLayout->addWidget(row, 1, Qt::AlignTop);
                // Alone on its line, it still takes only half of it.
                pairLayout->addStretch(1);
                column->addWidget(pair);
                openPair = pair;
            }
        } else {
            column->addWidget(row);
            openPair = nullptr;
        }
    }
    column->addStretch(1);
    // A passport has no back worth drawing.
    const VaultCardKind k = kind();
    // Of the identity kinds only these three keep the turn button; payment and membership cards
    // keep it as well.
    const bool passportLike = recordKind(k) == VaultRecord::Kind::identity && k != VaultCardKind::drivingLicence
        && k != VaultCardKind::idCard && k != VaultCardKind::residence;
    m_turnButton->setVisible(!passportLike);
}

// Copies the name and every input into m_record, matching fields by label, then redraws the face.
// Fields without an input, such as the type, keep their values.
void CardEditorSheet::collect()
{
    m_record.title = WalletText::blanksTrimmed(m_nameField->text());
    for (const Input& each : std::as_const(m_inputs)) {
        const QString text = each.input->text().trimmed();
        for (VaultRecord::Field& field : m_record.fields)
            if (field.label == each.label) {
                field = VaultRecord::Field(each.label, text, each.secret);
                break;
            }
    }
    m_face->update(m_record);
    // The suggested name can depend on what was just typed, so the placeholder keeps showing the
    // title saveNow() would give.
    m_nameField->setPlaceholderText(untitled(m_record));
}

// final is false for each keystroke and true once editing ends, by Return or by leaving the field.
void CardEditorSheet::edited(QLineEdit*, bool final)
{
    collect();
    check(final);
}

// Fills the line under the form, for payment cards only. While typing goes on it confirms a good
// number but stays silent about a bad one, since a half-typed number nearly always fails;
// complaints and anything about the expiry wait for final.
void CardEditorSheet::check(bool final)
{
    if (kind() != VaultCardKind::bank) {
        m_checkLine->clear();
        m_checkLine->hide();
        return;
    }
    QStringList lines;
    if (QLineEdit* number = input(QStringLiteral("Card number")); number && !number->text().isEmpty()) {
        const QString digits = WalletText::numberCharacters(number->text());
        if (const auto problem = VaultCards::problem(digits)) {
            if (final)
                lines.append(VaultCards::say(*problem));
        } else {
            const auto network = VaultCards::network(digits);
            lines.append(VaultL::t((network ? network->name : QStringLiteral("Card")) + QStringLiteral(": the number checks out."),
                (network ? network->name : QStringLiteral("البطاقة")) + QStringLiteral(": الرقم صحيح.")));
            // Regrouping waits until editing ends, because setText() moves the cursor to the end
            // and would disturb someone typing in the middle.
            if (final && number->text() != VaultCards::format(digits)) {
                number->setText(VaultCards::format(digits));
                // setText() raises no textEdited, so the regrouped number has to be carried to the
                // record and the face by hand.
                collect();
            }
        }
    }
    if (QLineEdit* expires = input(QStringLiteral("Expires")); expires && !expires->text().isEmpty() && final) {
        // Four digits typed without their slash are the month and year, written as the card shows them.
        if (const auto written = expiryOfFourDigits(expires->text())) {
            expires->setText(*written);
            collect();
        }
        // Reads the field again, so "1228" is judged as the "12/28" just written. An expired or
        // unreadable date is only mentioned here; saveNow() does not refuse it.
        const auto at = VaultCards::expiry(expires->text());
        if (!at)
            lines.append(VaultL::lt("Write the expiry as on the card, like 09/28.", "اكتب تاريخ الانتهاء كما على البطاقة، مثل 09/28."));
        else if (*at < m_clock.utc())
            lines.append(VaultL::lt("This card has expired.", "انتهت صلاحية هذه البطاقة."));
    }
    m_checkLine->setText(lines.join(QLatin1Char('\n')));
    m_checkLine->setVisible(!lines.isEmpty());
}

void CardEditorSheet::kindChosen(int index)
{
    // Choosing the kind already set does nothing, which spares the form a needless rebuild.
    const auto chosen = fromRaw<VaultCardKind>(m_kindMenu->itemData(index).toString());
    if (!chosen || *chosen == kind())
        return;
    switchKind(*chosen);
}

// Starts a fresh record of the new kind and moves over the values whose labels it shares, with the
// title, notes, shape and colour. Values with no matching label are dropped, and switching back
// does not return them.
void CardEditorSheet::switchKind(VaultCardKind to)
{
    collect();
    QHash<QString, QString> old;
    // If a label occurs twice, the first field's value is the one carried over.
    for (const VaultRecord::Field& field : std::as_const(m_record.fields))
        if (!old.contains(field.label))
            old.insert(field.label, field.value);
    VaultRecord made = newRecord(to);
    for (VaultRecord::Field& field : made.fields)
        if (!isTypeLabel(field.label) && old.contains(field.label))
            field.value = old.value(field.label);
    made.title = m_record.title;
    made.notes = m_record.notes;
    made.look->upright = m_record.look ? m_record.look->upright : std::nullopt;
    made.look->colour = m_record.look ? m_record.look->colour : std::nullopt;
    m_record = std::move(made);
    m_kindMenu->setCurrentIndex(m_kindMenu->findData(QString(rawValue(to))));
    setTitles();
    m_face->flip(false, false);
    m_face->update(m_record);
    buildFields();
    // The face was just put back to its front, and turnOver() reads the side from this title, so
    // the two must be reset together.
    m_turnButton->setTitle(VaultL::lt("Turn it over", "اقلبها"));
    // Not final, so a number carried over from the old kind draws no complaint yet. For a kind
    // other than a payment card this also clears what the line said before.
    check(false);
}

// Each button carries a tag: -1 for the bank's own colour, otherwise its index in
// VaultCardColours::choices(). pickColour() and paintSwatches() both rely on that numbering.
QList<QPushButton*> CardEditorSheet::colourSwatches()
{
    m_swatches.clear();
    auto make = [this](int tag) {
        auto* swatch = new QPushButton;
        swatch->setFixedSize(18, 18);
        swatch->setFlat(true);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setProperty("tag", tag);
        connect(swatch, &QPushButton::clicked, this, [this, tag] { pickColour(tag); });
        m_swatches.append(swatch);
        return swatch;
    };
    QPushButton* own = make(-1);
    if (const auto image = QNSymbol::image(QStringLiteral("wand.and.stars"), 10))
        own->setIcon(QIcon(image->pixmap(QN::text2().resolved(), devicePixelRatioF())));
    own->setIconSize(QSize(10, 10));
    own->setToolTip(VaultL::lt("The bank's own colour", "لون البنك نفسه"));
    own->setAccessibleName(own->toolTip());
    for (int i = 0; i < VaultCardColours::choices().size(); ++i) {
        QPushButton* swatch = make(i);
        swatch->setToolTip(VaultL::lt("Draw the card in this colour", "ارسم البطاقة بهذا اللون"));
        swatch->setAccessibleName(VaultL::t(QStringLiteral("Colour %1").arg(i + 1), QStringLiteral("اللون ") + VaultL::n(i + 1)));
    }
    // The style sheets hold fixed colour values, so the swatches have to be painted again when the
    // look changes.
    paintOnLookChange([this] { paintSwatches(); });
    return m_swatches;
}

void CardEditorSheet::paintSwatches()
{
    // No colour of 24 bits is 0x1000000: it stands for none chosen.
    constexpr quint32 none = 0x1000000u;
    const quint32 chosen = m_record.look ? m_record.look->colour.value_or(none) : none;
    for (QPushButton* swatch : std::as_const(m_swatches)) {
        const int tag = swatch->property("tag").toInt();
        const QColor fill = tag < 0 ? QN::fill().resolved()
                                    : QN::rgb(VaultCardColours::choices().at(tag)).resolved();
        // Compared by colour, not by index: a stored colour that is not among the choices marks no
        // swatch at all, not even the bank's own.
        const bool on = tag < 0 ? chosen == none : chosen == VaultCardColours::choices().at(tag);
        const QColor edge = on ? QN::text().resolved() : QNBlend::glassEdge().resolved();
        swatch->setProperty("chosen", on);
        swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2px solid %3; border-radius: 9px; }")
                                  .arg(fill.name(QColor::HexArgb))
                                  .arg(on ? 2 : 1)
                                  .arg(edge.name(QColor::HexArgb)));
    }
}

// Any index outside the choices, such as the -1 of the first swatch, clears the setting, and the
// card goes back to the bank's own colour.
void CardEditorSheet::pickColour(int index)
{
    if (index >= 0 && index < VaultCardColours::choices().size())
        m_record.look->colour = VaultCardColours::choices().at(index);
    else
        m_record.look->colour.reset();
    paintSwatches();
    m_face->update(m_record);
}

void CardEditorSheet::turnTo(bool back)
{
    m_face->flip(back, true);
    // The title follows the side asked for, also while the card is still turning.
    m_turnButton->setTitle(back ? VaultL::lt("Turn to the front", "اقلبها للأمام") : VaultL::lt("Turn it over", "اقلبها"));
}

void CardEditorSheet::turnOver()
{
    // Ask for the side the card is not heading to: a second press mid-turn turns it back.
    const bool heading = m_turnButton->title() == VaultL::lt("Turn to the front", "اقلبها للأمام");
    turnTo(!heading);
}

// Focusing a field turns the card to the side that field is printed on. The focus event is still
// passed on, so the field takes the focus as usual.
bool CardEditorSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        for (const Input& each : std::as_const(m_inputs))
            if (each.input == watched) {
                const bool back = VaultCardKinds::backFields().contains(each.label);
                turnTo(back);
                break;
            }
    // Only the key press itself reads the picture, so one paste is not read twice. When
    // pastePicture() finds none, the key goes on and the field pastes text as usual.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A picture on the clipboard is read rather than pasted as text into the field.
        if (key->matches(QKeySequence::Paste) && event->type() == QEvent::KeyPress && pastePicture())
            return true;
    }
    return Sheet::eventFilter(watched, event);
}

// Handles a paste that reaches the sheet itself; one pressed inside a field is caught earlier by
// the event filter.
void CardEditorSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste) && pastePicture())
        return;
    Sheet::keyPressEvent(event);
}

// The coroutine starts at once and runs to its end although its task is dropped here; failures are
// shown in the sheet rather than returned.
void CardEditorSheet::save()
{
    saveNow();
}

QCoro::Task<bool> CardEditorSheet::saveNow()
{
    // One save at a time: a second press while the first is on its way would store the card twice.
    if (m_saving->busy)
        co_return false;
    collect();
    // Comes after collect(), which overwrites the title with the name field's text and would empty
    // it again.
    if (m_record.title.isEmpty())
        m_record.title = untitled(m_record);
    // An empty number may be saved; one that is present and fails its check stops the save with
    // the problem shown as a message.
    if (kind() == VaultCardKind::bank) {
        const QString number = m_record.value(QStringLiteral("Card number")).value_or(QString());
        if (!number.isEmpty())
            if (const auto problem = VaultCards::problem(number)) {
                fail(VaultError::server(0, VaultCards::say(*problem)));
                co_return false;
            }
    }
    // Takes away the message of an earlier failed attempt before trying again.
    message()->hide();

    // An edited card stays in the space it came from; a new one goes into "vault".
    const QString space = m_existing ? m_existing->space : QStringLiteral("vault");
    QCoro::Task<bool> saving
        = EditorParts::saveAndClose(QPointer<Sheet>(this), m_saving, m_session, space, m_record, m_existing, m_done);
    // The sheet may have closed by the time this resumes, so only the local result is used from
    // here on.
    const bool saved = co_await std::move(saving);
    co_return saved;
}
