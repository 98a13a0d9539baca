/*
 * Builds the pane that shows one chosen row: a hint, rows supplied by sharing, or a whole vault
 * item. show() swaps in a fresh body and showContent() picks what fills it; for an item,
 * showItem() gathers the sections from top to bottom and lay() puts them in the column. Vault data
 * comes through m_vault and neighbouring features through m_seams, whose slots may be empty and
 * are tested before they are called. m_revealed holds the labels of the secret fields now
 * readable, and it lasts only while the same row stays shown.
 */
#include "detail/DetailView.h"

#include "app/launch/AppConfig.h"
#include "health/VaultHealth.h"
#include "app/main/EntryRow.h"
#include "app/main/MainViewHost.h"
#include "app/main/Shelf.h"
#include "app/session/VaultSession.h"
#include "app/views/Card.h"
#include "app/views/CardPress.h"
#include "app/views/InitialTile.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/ShownText.h"
#include "core/banks/VaultBanks.h"
#include "core/apikeys/VaultKeys.h"
#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"
#include "text/VaultTime.h"
#include "design/surfaces/Hairline.h"
#include "design/tokens/QNBlend.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNSurface.h"
#include "design/surfaces/ScrollArea.h"
#include "design/display/VaultChip.h"
#include "detail/OneTimeCodeRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

using Kind = VaultRecord::Kind;
using Problem = VaultHealth::Problem;

namespace {

using VaultL::lt;

// Overlines are told apart by name: the column puts them closer to what they head.
QLabel* overline(const QString& text)
{
    QLabel* label = UI::overline(text);
    label->setObjectName(QStringLiteral("overline"));
    return label;
}

QWidget* inRow(const QList<QWidget*>& views, qreal spacing)
{
    return UI::stack(views, spacing, false);
}

QWidget* spacer()
{
    // The expanding policy makes this empty view take a row's slack: what stands before it keeps
    // to the leading edge, and what follows, such as the stop button in sharedWith, is pushed to
    // the far end.
    auto* view = new QWidget;
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return view;
}

QString when(double seconds)
{
    return UI::when(VaultTime::toDateTime(seconds));
}

// Values whose characters read left to right whatever the language around them.
bool readsLeftToRight(const VaultRecord::Field& field)
{
    // These are the labels as stored, not as translated for display, and the match is exact. A
    // secret field reads left to right whatever its label.
    static const QStringList labels {QStringLiteral("Card number"), QStringLiteral("IBAN"),
        QStringLiteral("Account number"), QStringLiteral("Sort code or routing"), QStringLiteral("BIC"),
        QStringLiteral("SWIFT"), QStringLiteral("Value"), QStringLiteral("Public key"), QStringLiteral("Website"),
        QStringLiteral("Host"), QStringLiteral("Address")};
    return field.secret || labels.contains(field.label);
}

// Only findings against the password itself count here. A login whose one finding is noTwoStep can
// still be called strong.
bool isStrongBlocker(Problem p)
{
    return p == Problem::leaked || p == Problem::reused || p == Problem::weak;
}

} // namespace

// The functions keep a pointer to the session and ask it at each call, so the pane sees the
// current snapshot, and the session must outlive the pane. The four are matched to Vault's members
// by position, so their order matters.
DetailView::Vault DetailView::Vault::of(VaultSession& session)
{
    VaultSession* s = &session;
    return {
        [s] { return s->snapshot().entries; },
        [s] { return s->snapshot().findings; },
        [s](const VaultEntry& e) { return s->problems(e); },
        [s](const VaultEntry& e) { return s->people(e); },
    };
}

DetailView::DetailView(VaultSession& session, DetailSeams seams, QWidget* owner, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_session(session)
    , m_seams(std::move(seams))
    , m_vault(Vault::of(session))
    , m_owner(owner)
    , m_scroll(new QScrollArea(this))
    , m_body(nullptr)
{
    m_held.hold("DetailView::m_seams", m_seams);
    m_held.hold("DetailView::m_vault", m_vault);
    setObjectName(QStringLiteral("detailPane"));
    ScrollArea::setUp(m_scroll);
    // A thin bar that reads on either ground.
    UI::thinScrollBar(m_scroll->verticalScrollBar());
    UI::pin(m_scroll, this);
    ready();
    // m_body is null until this call, which makes the first body and fills it with the hint. It
    // needs m_scroll and the seams, so it stands last.
    show(std::nullopt);
}

DetailView::~DetailView() = default;

void DetailView::paintStep()
{
    // The colour is resolved here and kept, so paintEvent only has to fill with it.
    m_ground = QN::either(QN::panel(), QNBlend::sheet()).resolved();
}

void DetailView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_ground);
}

// Null when there is no owner or the owner is not a MainViewHost. showHint and openSibling both
// allow for that.
MainViewHost* DetailView::owner() const
{
    return dynamic_cast<MainViewHost*>(m_owner.data());
}

// Empty also when the pane shows a share, a request or a link, since those rows carry no entry.
std::optional<VaultEntry> DetailView::entry() const
{
    if (m_row && m_row->isEntry())
        return m_row->entry();
    return std::nullopt;
}

// --- Showing a row ---

void DetailView::show(const std::optional<Row>& row)
{
    // Two empty states count as the same row, and so do two rows with equal keys. Refreshing the
    // item on show therefore keeps its revealed fields open and does not slide the sections in
    // again, while moving to another item masks everything first.
    const bool same = (!row && !m_row) || (row && m_row && row->sameKey(*m_row));
    m_slideIn = !same;
    if (!same)
        m_revealed.clear();
    // Replaced only after the comparison above, which needs the row shown until now.
    m_row = row;
    // These pointers lead into the old body, which is about to be deleted, so they are dropped
    // before it goes.
    m_sections.clear();
    // A new column in a new body; the old one leaves at once (its code row's timer stops as it
    // hides) and is deleted once the press that may have called this has returned.
    QWidget* old = m_scroll->takeWidget();
    // takeWidget passes ownership to this code, so the old body has to be deleted here. Left in
    // the scroll area, it would be deleted at once by setWidget, perhaps in the middle of its own
    // button's signal.
    if (old) {
        old->hide();
        old->deleteLater();
    }
    m_body = new QWidget;
    m_body->setMinimumHeight(300);
    m_scroll->setWidget(m_body);
    m_body->setAutoFillBackground(false); // the scroll area turned it on: the pane's ground shows through

    // Runs once m_body points to the new body, because showHint and lay both install their layout
    // on it.
    showContent(row);
    // Views are built apart and put in the column afterwards: they paint under the pane's
    // appearance only once they know where they stand.
    QNKit::notifyTree(m_body);
}

void DetailView::showContent(const std::optional<Row>& row)
{
    if (!row) {
        showHint();
        return;
    }
    // For a share, a request or a link, an empty slot gives an empty list. lay still runs with it,
    // so the pane goes blank and does not fall back to the hint.
    switch (row->which) {
    case Row::Case::once:
        lay(m_seams.onceRows ? m_seams.onceRows(row->once()) : QList<QWidget*> {}, nullptr);
        return;
    case Row::Case::request:
        lay(m_seams.requestRows ? m_seams.requestRows(row->request(), row->mine) : QList<QWidget*> {}, nullptr);
        return;
    case Row::Case::link:
        lay(m_seams.linkRows ? m_seams.linkRows(row->link()) : QList<QWidget*> {}, nullptr);
        return;
    case Row::Case::entry:
        if (row->isEntry())
            showItem(row->entry());
        return;
    }
}

void DetailView::showHint()
{
    const MainViewHost* host = owner();
    // Without a host the list is taken to have rows, so the text asks the reader to choose one.
    const bool rows = !host || host->hasRows();
    auto* symbol = new SymbolView(
        rows ? QStringLiteral("sidebar.left") : QStringLiteral("tray"), 28, QN::text3());
    symbol->setAccessibleName(QString());
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* text = new QNLabel(rows ? lt("Choose something on the left to see it here.",
                                        "اختر شيئًا من القائمة لتراه هنا.")
                                  : lt("When there's something in this list, choose it to see it here.",
                                        "حين يظهر شيء في هذه القائمة، اختره لتراه هنا."),
        QNType::font(QNType::Role::footnote), QN::text3());
    text->setObjectName(QStringLiteral("hintText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    // The hint wraps within its 260 points; the column keeps the height of the wrapped text.
    text->setFixedWidth(260);
    // Measured after wrapping is turned on and the width is fixed: without wrapping the text would
    // measure as a single line.
    text->setMinimumHeight(text->heightForWidth(260));
    auto* stack = new QWidget(m_body);
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QNSpace::s);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addWidget(text);
    stack->setMaximumWidth(260);
    auto* outer = new QVBoxLayout(m_body);
    outer->setContentsMargins(0, 120, 0, 0);
    outer->addWidget(stack, 0, Qt::AlignHCenter | Qt::AlignTop);
    outer->addStretch(1);
    // The hint does not go through lay, so it records its own section here and is not animated.
    m_sections = {stack};
}

// Gathers the sections in the order they appear on screen. A builder with nothing to show returns
// null or an empty list, and nothing is added for it, so lay leaves no gap where a section is
// absent.
void DetailView::showItem(const VaultEntry& entry)
{
    const VaultRecord& r = entry.record;
    const bool inTrash = entry.trashed.has_value();
    const bool sharedToMe = entry.sharedBy.has_value();
    // A trashed entry is given no problems at all, which removes both its warning chips and its
    // problem card.
    const QList<Problem> problems = inTrash || !m_vault.problems ? QList<Problem> {} : m_vault.problems(entry);

    QList<QWidget*> views;
    QWidget* head = header(entry);
    views.append(head);
    if (QWidget* c = chips(entry, problems))
        views.append(c);
    if (!problems.isEmpty())
        views.append(problemCard(problems));
    // describe may have no verdict on a record, and then there is no line. A verdict that is not
    // ok is still shown, with the triangle and the warning colours.
    if (const auto check = VaultBanks::describe(r)) {
        auto* symbol = UI::symbol(check->ok ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.triangle"),
            14, check->ok ? QN::ok() : QN::warn());
        auto* text = UI::label(check->text, QNType::Role::footnote, QFont::DemiBold, check->ok ? QN::text() : QN::warnText());
        QWidget* line = inRow({symbol, text, spacer()}, QNSpace::s);
        line->setObjectName(QStringLiteral("bankCheck"));
        views.append(line);
    }
    if (QWidget* card = fieldCard(entry))
        views.append(card);
    if (!r.notes.isEmpty()) {
        views.append(overline(lt("Notes", "ملاحظات")));
        auto* notes = new QNLabel(ShownText::bounded(r.notes, ShownText::body), QNType::font(QNType::Role::footnote), QN::text2());
        notes->setObjectName(QStringLiteral("notes"));
        notes->setWordWrap(true);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        views.append(notes);
    }
    // Appends every widget of the returned list, the overline first, or nothing when the list is
    // empty.
    views.append(sharedWith(entry));
    if (sharedToMe) {
        const QString by = ShownText::bounded(entry.sharedBy->email);
        auto* line = UI::label(VaultL::t(QStringLiteral("Only ") + by
                                             + QStringLiteral(" can change this. It arrived locked to you, and nothing "
                                                              "went by email."),
                                   QStringLiteral("وحده ") + by
                                       + QStringLiteral(" يستطيع تغيير هذا. وصلك مقفلًا لك، ولم يمرّ شيء عبر البريد.")),
            QNType::Role::footnote, QFont::Normal, QN::text3());
        line->setObjectName(QStringLiteral("lockedToYou"));
        views.append(line);
    }
    if (r.savedFrom) {
        QWidget* line = UI::stack({UI::symbol(QStringLiteral("checkmark.shield.fill"), 12, QN::text3()),
                                      UI::label(r.savedFrom->line(), QNType::Role::footnote, QFont::Normal, QN::text3()),
                                      spacer()},
            6, false, Qt::AlignTop);
        line->setObjectName(QStringLiteral("savedFrom"));
        line->setToolTip(UI::plainTip(VaultL::t(QStringLiteral("Rariv offered to save this when you signed in to ")
                                                + r.savedFrom->site + QStringLiteral(" in ") + r.savedFrom->appName(),
            QStringLiteral("عرض Rariv حفظ هذا حين سجّلت الدخول إلى ") + r.savedFrom->site + QStringLiteral(" في ")
                + r.savedFrom->appName())));
        views.append(line);
    }
    // Only the dates of change are listed, never the earlier passwords themselves. Two past
    // passwords give two "Changed" parts with a dot between them, followed by the sentence that
    // points to the editor.
    if (r.history && !r.history->isEmpty()) {
        views.append(overline(lt("Earlier passwords", "كلمات المرور السابقة")));
        QStringList parts;
        for (const VaultRecord::Past& past : *r.history)
            parts.append(lt("Changed ", "غُيّرت ") + when(past.changed));
        auto* line = UI::label(parts.join(VaultL::t(QStringLiteral("  ·  "), QStringLiteral("، ")))
                + lt(". Edit to see or use one again.", ". حرّر العنصر لترى إحداها أو تستعملها من جديد."),
            QNType::Role::footnote, QFont::Normal, QN::text3());
        line->setObjectName(QStringLiteral("earlierPasswords"));
        views.append(line);
    }
    views.append(actions(entry));
    // The two closing sections have different conditions: card usage is left out for trashed items
    // and for those shared by someone else, while a secret shared by someone else still lists its
    // sibling keys.
    if (r.kind == Kind::card && !inTrash && !sharedToMe)
        views.append(usage(entry));
    if (r.kind == Kind::secret && !inTrash)
        views.append(siblingKeys(entry));
    lay(views, head);
}

// --- The sections ---

QWidget* DetailView::header(const VaultEntry& entry)
{
    const VaultRecord& r = entry.record;
    InitialTile* tile = InitialTile::forRecord(r, 48, m_seams.logo ? m_seams.logo(r) : std::nullopt);
    tile->setHeader(true);

    const QString title = r.title.isEmpty() ? lt("Untitled", "بلا عنوان") : ShownText::bounded(r.title, ShownText::glance);
    auto* titleLabel = new WrapLabel(title, QNBlend::serif(QNBlend::cardSize, title), QN::either(QN::text(), QNBlend::text()));
    titleLabel->setObjectName(QStringLiteral("detailTitle"));
    titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    QStringList parts;
    QString kind = VaultRecord::shown(r.kind);
    // Place and kind form a single part, the place first. The line then reads place and kind, who
    // or what the entry came from, and when it changed. For a shared entry the sharer's address
    // stands where the app's name would.
    if (r.place)
        kind = Shelf::ofPlace(*r.place).title() + VaultL::dot() + kind;
    parts.append(kind);
    if (entry.sharedBy)
        parts.append(lt("Shared by ", "شاركه ") + ShownText::bounded(entry.sharedBy->email));
    else
        parts.append(lt("From ", "من ") + AppConfig::appName(entry.from));
    parts.append(lt("Changed ", "تغيّر ") + when(entry.updated));
    auto* sub = UI::label(VaultL::joined(parts), QNType::Role::caption, QFont::Normal, QN::text3());
    sub->setObjectName(QStringLiteral("detailSubline"));

    QWidget* column = UI::stack({titleLabel, sub}, 2);
    auto* head = new QWidget;
    auto* line = new QHBoxLayout(head);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    line->addWidget(tile, 0, Qt::AlignVCenter);
    // The stretch gives the text column all the width the tile leaves, and the title wraps within
    // that.
    line->addWidget(column, 1, Qt::AlignVCenter);
    head->setObjectName(QStringLiteral("detailHeader"));
    return head;
}

// Makes one chip for each finding and for each trait the record has, and breaks them into lines
// with flow. Returns null when there are none, and showItem then adds no row.
QWidget* DetailView::chips(const VaultEntry& entry, const QList<Problem>& problems)
{
    const VaultRecord& r = entry.record;
    QList<QWidget*> list;
    const auto chip = [&list](const QString& text, const QString& symbol, VaultChip::Tone tone) {
        auto* c = new VaultChip(ShownText::bounded(text, ShownText::glance), symbol, tone);
        c->setObjectName(QStringLiteral("chip"));
        c->label()->setWordWrap(false); // a chip is one line; the row wraps instead
        // Fixed on both axes, the chip stays at its size hint, which is the width flow counts with
        // when it breaks the lines.
        c->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        list.append(c);
    };
    // "Strong" is the strength rule's own word for its top rating: a password the rule rates lower
    // ("Winter2020!" is short, so weak to it) is not called strong, whatever its findings say.
    const QString password = r.value(QStringLiteral("Password")).value_or(QString());
    // The trash test cannot be left out: problems is empty for a trashed entry, so none_of would
    // be true without any finding having been looked at. An empty password is ruled out for the
    // same row before its strength is asked.
    if (r.kind == Kind::login && !entry.trashed && !password.isEmpty()
        && std::none_of(problems.begin(), problems.end(), isStrongBlocker) && VaultHealth::strength(password) >= 4)
        chip(lt("Strong", "قوية"), QStringLiteral("checkmark.shield"), VaultChip::Tone::ok);
    for (const Problem p : problems)
        chip(VaultHealth::title(p), ShelfRow::outline(VaultHealth::symbol(p)), VaultChip::Tone::warn);
    if (VaultOTP::of(r))
        chip(lt("One-time code", "رمز لمرة واحدة"), QStringLiteral("clock"), VaultChip::Tone::neutral);
    if (r.place)
        chip(Shelf::ofPlace(*r.place).title(), ShelfRow::outline(VaultRecord::symbol(*r.place)),
            VaultChip::Tone::neutral);
    if (r.project)
        chip(*r.project, QStringLiteral("folder"), VaultChip::Tone::neutral);
    if (r.favourite.value_or(false))
        chip(lt("Favourite", "مفضّل"), QStringLiteral("star"), VaultChip::Tone::neutral);
    if (list.isEmpty())
        return nullptr;
    for (QWidget* c : list)
        c->adjustSize();
    // The lines are broken at the width inner before the chips have a place in the column, so the
    // row does not break again when the pane is resized.
    QWidget* rows = UI::stack(flow(list, inner, QNSpace::s), 6);
    rows->setObjectName(QStringLiteral("chips"));
    return rows;
}

// Lists each problem with its advice, then offers the buttons that fit. The groups of buttons are
// tested separately, so a login that is both weak and without two-step gets the password button
// and the three two-step ones.
QWidget* DetailView::problemCard(const QList<Problem>& problems)
{
    auto* card = new Card(QN::warn().withAlpha(0.08), QNRadius::small);
    card->setBorder(QN::warn().withAlpha(0.35));
    card->setObjectName(QStringLiteral("problemCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(QNSpace::m, QNSpace::m, QNSpace::m, QNSpace::m);
    column->setSpacing(6);
    for (const Problem p : problems) {
        column->addWidget(inRow({UI::symbol(ShelfRow::outline(VaultHealth::symbol(p)), 15, QN::warn()),
                                  UI::label(VaultHealth::title(p), QNType::Role::body, QFont::DemiBold), spacer()},
            QNSpace::s));
        column->addWidget(UI::label(VaultHealth::advice(p), QNType::Role::footnote, QFont::Normal, QN::text2()));
    }
    // True when at least one of the given problems was found. It refers to the caller's list, so
    // it may be used only within this method.
    const auto has = [&problems](std::initializer_list<Problem> any) {
        return std::any_of(problems.begin(), problems.end(),
            [any](Problem p) { return std::find(any.begin(), any.end(), p) != any.end(); });
    };
    QList<QWidget*> buttons;
    // QPointer turns null when the pane is destroyed, so a handler that runs after that does
    // nothing. The other sections guard their handlers in the same way.
    QPointer<DetailView> self(this);
    if (has({Problem::leaked, Problem::reused, Problem::weak, Problem::old, Problem::notSecure}))
        buttons.append(UI::button(lt("Make a new password", "أنشئ كلمة مرور جديدة"), true, QNButton::Size::regular,
            [self] {
                if (self)
                    self->newPassword();
            }));
    if (has({Problem::duplicate}))
        buttons.append(UI::button(lt("Keep this one", "أبقِ هذه"), false, QNButton::Size::regular, [self] {
            if (self)
                self->keepThisOne();
        }));
    if (has({Problem::noTwoStep})) {
        // The flag that the password button sets to true is given to this one only if no button
        // came before it. With noTwoStep alone it is true; with weak as well it is false.
        QNButton* scan = UI::button(lt("Scan the QR code on screen", "امسح رمز QR على الشاشة"), buttons.isEmpty(),
            QNButton::Size::regular, [self] {
                if (self)
                    self->scanScreenQR();
            });
        scan->setToolTip(lt("Show the site's two-step QR code, then press this: Rariv reads it off your screen, on this "
                            "computer only",
            "اعرض رمز QR للتحقق بخطوتين من الموقع، ثم اضغط هذا: يقرؤه Rariv من شاشتك، على هذا الحاسوب فقط"));
        buttons.append(scan);
        buttons.append(UI::button(lt("Add the setup key", "أضف مفتاح الإعداد"), false, QNButton::Size::regular, [self] {
            if (self)
                self->edit();
        }));
        buttons.append(UI::button(lt("How to turn it on", "كيف تفعّله"), false, QNButton::Size::regular, [self] {
            if (self)
                self->twoStepGuide();
        }));
    }
    if (!buttons.isEmpty()) {
        // Three buttons of the two-step row are wider than the card: they wrap as the actions do.
        for (QWidget* b : buttons)
            b->adjustSize();
        // The card has a margin of m on each side, so the buttons get that much less width than
        // the chips do.
        QWidget* rows = UI::stack(flow(buttons, inner - 2 * QNSpace::m, 10), QNSpace::s);
        rows->setObjectName(QStringLiteral("fixButtons"));
        column->addSpacing(4);
        column->addWidget(rows);
    }
    return card;
}

// Builds one row: label over value, then the buttons. Revealing does not alter a row in place; its
// state is read from m_revealed as the row is built, so a change shows only in a newly built row.
QWidget* DetailView::fieldRow(const VaultRecord::Field& field)
{
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("field:") + field.label);
    container->setMinimumHeight(54);
    // A field that is not secret is always readable. Secrets are tracked by label, so two secret
    // fields with the same label in one record are revealed and masked together.
    const bool clear = !field.secret || m_revealed.contains(field.label);

    QWidget* value = nullptr;
    // Tiles are only for a revealed secret, and both slots must be filled. If the value does not
    // suit them, or the slot gives back null, the text label below takes over.
    if (clear && field.secret && m_seams.digitsSuit && m_seams.digitTiles && m_seams.digitsSuit(field.value))
        value = m_seams.digitTiles(field.value, 15);
    if (!value) {
        QFont font = clear && field.secret ? QNType::mono(QNType::Role::body) : QNType::font(QNType::Role::body);
        QString text = ShownText::bounded(field.value);
        QNColor color = QN::text();
        if (!clear) {
            // The bullets replace the text before any label is made, so the masked row's widgets
            // do not hold the value.
            text = QString(bulletCount(field.value.size()), QChar(0x2022));
            font.setLetterSpacing(QFont::AbsoluteSpacing, 2.3);
        } else if (field.label == QLatin1String("Website")) {
            color = QN::accentText();
        }
        // Numbers, keys and addresses keep their left-to-right order inside a right-to-left pane,
        // while the label still stands at the pane's leading edge.
        const QString shown = clear && readsLeftToRight(field) ? QChar(0x2066) + text + QChar(0x2069) : text;
        // The label gets shown, which may carry the invisible direction marks U+2066 and U+2069.
        // The accessible name below is taken from text, which has none.
        auto* label = new WrapLabel(shown, font, color);
        // A long key or address may have no space to break at, so lines may break between any two
        // characters.
        label->setWrapsByCharacter(true);
        // With the width hint ignored, a long value wraps in the room it is given and cannot force
        // the row wider.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (clear)
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // A masked value tells assistive technology its bullets, never the value.
        label->setAccessibleName(text);
        value = label;
    }
    value->setObjectName(QStringLiteral("value"));

    QWidget* column = UI::stack({overline(shownLabel(field.label)), value}, 2);
    QList<QWidget*> buttons;
    QPointer<DetailView> self(this);
    // The handlers keep a copy of the label, not a reference to the field, which may be a
    // temporary, as it is for the File and Size rows. They never capture the value.
    const QString label = field.label;
    // Only secrets get the eye, and its icon and tip name what a press will do: a revealed field
    // offers "Hide", a masked one "Show".
    if (field.secret) {
        QNIconButton* eye = UI::iconButton(clear ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
            clear ? lt("Hide", "إخفاء") : lt("Show", "إظهار"), [self, label] {
                if (self)
                    self->toggle(label);
            });
        eye->setObjectName(QStringLiteral("reveal"));
        buttons.append(eye);
    }
    // Every field can be copied, masked or not, so a secret need not be revealed first.
    QNIconButton* copy = UI::iconButton(QStringLiteral("doc.on.doc"),
        VaultL::t(QStringLiteral("Copy ") + field.label, QStringLiteral("نسخ ") + shownLabel(field.label)),
        [self, label] {
            if (self)
                self->copyField(label);
        });
    copy->setObjectName(QStringLiteral("copy"));
    buttons.append(copy);

    auto* line = new QHBoxLayout(container);
    line->setContentsMargins(14, 10, 10, 10);
    line->setSpacing(6);
    line->addWidget(column, 1);
    for (QWidget* b : buttons)
        line->addWidget(b, 0, Qt::AlignVCenter);
    return container;
}

// Collects the rows for the fields that have a value, the one-time code and the attached file.
// Returns null when there are none, so no empty card is drawn.
QWidget* DetailView::fieldCard(const VaultEntry& entry)
{
    const VaultRecord& r = entry.record;
    QList<QWidget*> rows;
    // The field labelled oneTimeCode is passed over here because OneTimeCodeRow stands for it
    // below.
    for (const VaultRecord::Field& field : r.fields)
        if (!field.value.isEmpty() && field.label != VaultOTP::oneTimeCode)
            rows.append(fieldRow(field));
    if (const auto otp = VaultOTP::of(r)) {
        auto* code = new OneTimeCodeRow(*otp, window());
        rows.append(code);
    }
    if (r.file) {
        // Name and size are not among the record's fields. They are wrapped in fields made on the
        // spot so that fieldRow can draw them like the rest.
        rows.append(fieldRow(VaultRecord::Field(QStringLiteral("File"), r.file->name)));
        rows.append(fieldRow(VaultRecord::Field(QStringLiteral("Size"), UI::bytes(r.file->size))));
    }
    if (rows.isEmpty())
        return nullptr;
    QWidget* card = group(rows);
    card->setObjectName(QStringLiteral("fields"));
    return card;
}

QList<QWidget*> DetailView::sharedWith(const VaultEntry& entry)
{
    const QList<VaultPerson> people = m_vault.people ? m_vault.people(entry) : QList<VaultPerson> {};
    // Returning before the overline is made keeps the heading from standing over nothing.
    if (people.isEmpty())
        return {};
    QList<QWidget*> views {overline(lt("Shared with", "مشارك مع"))};
    QPointer<DetailView> self(this);
    for (const VaultPerson& person : people) {
        auto* stop = new QNButton(lt("Stop sharing", "أوقف المشاركة"), QNButton::Kind::quiet, QNButton::Size::small);
        // The handler outlives the loop and the local list, so it takes its own copy of the id.
        const QString id = person.id;
        connect(stop, &QPushButton::clicked, this, [self, id] {
            if (self)
                self->stopSharing(id);
        });
        QWidget* email = UI::label(ShownText::bounded(person.email), QNType::Role::body, QFont::Medium);
        // Minimum makes the size hint the least width, so the address is not squeezed when the row
        // is short of room.
        email->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        QWidget* line = inRow({UI::symbol(QStringLiteral("person.crop.circle"), 15, QN::text2()),
                                email,
                                UI::label(person.safetyWords().join(QLatin1Char(' ')), QNType::Role::caption,
                                    QFont::Normal, QN::text3()),
                                spacer(), stop},
            10);
        line->setObjectName(QStringLiteral("sharedWith"));
        views.append(line);
    }
    return views;
}

QList<QWidget*> DetailView::siblingKeys(const VaultEntry& entry)
{
    // Without the entries slot the search runs over an empty list, and the section is left out.
    const Siblings found = siblings(entry, m_vault.entries ? m_vault.entries() : QList<VaultEntry> {});
    if (found.list.isEmpty())
        return {};
    QList<QWidget*> rows;
    QPointer<DetailView> self(this);
    // At most six keys get a row, the first six in the order siblings() sorted them.
    for (const VaultEntry& key : found.list.mid(0, 6)) {
        const QString title = key.record.title.isEmpty() ? lt("Untitled", "بلا عنوان") : ShownText::bounded(key.record.title);
        QWidget* words = UI::stack({UI::label(title, QNType::Role::body, QFont::DemiBold),
                                       UI::label(EntryRow::subtitle(key), QNType::Role::caption, QFont::Normal, QN::text2())},
            1);
        auto* plate = new QWidget;
        plate->setObjectName(QStringLiteral("sibling"));
        auto* line = new QHBoxLayout(plate);
        line->setContentsMargins(QNSpace::m, QNSpace::s, QNSpace::m, QNSpace::s);
        line->setSpacing(10);
        line->addWidget(InitialTile::forRecord(key.record, 26, m_seams.logo ? m_seams.logo(key.record) : std::nullopt));
        line->addWidget(words, 1);
        line->addWidget(UI::symbol(QStringLiteral("chevron.right"), 11, QN::text3()));
        CardPress* press = CardPress::cover(plate, VaultL::t(QStringLiteral("Open ") + title, QStringLiteral("افتح ") + title),
            QNRadius::control);
        press->setToolTip(UI::plainTip(press->accessibleName()));
        // Only the id is kept. openSibling looks the entry up again on the press, so it opens the
        // entry as it is then, not as it was when the row was drawn.
        const QUuid id = key.id;
        connect(press, &QAbstractButton::clicked, this, [self, id] {
            if (self)
                self->openSibling(id);
        });
        rows.append(plate);
    }
    QList<QWidget*> views {overline(found.title), group(rows)};
    views.last()->setObjectName(QStringLiteral("siblings"));
    if (found.list.size() > 6) {
        // Nine keys found give six rows and "and 3 more"; exactly six give no such line.
        const qsizetype more = found.list.size() - 6;
        auto* tail = UI::label(VaultL::t(QStringLiteral("and %1 more").arg(more),
                                   QStringLiteral("و") + VaultL::n(more) + QStringLiteral(" غيرها")),
            QNType::Role::caption, QFont::Normal, QN::text3());
        tail->setObjectName(QStringLiteral("siblingsMore"));
        views.append(tail);
    }
    return views;
}

void DetailView::openSibling(const QUuid& id)
{
    // Kept in a local because found points into this list and is still read when the row is made
    // at the end.
    const QList<VaultEntry> all = m_vault.entries ? m_vault.entries() : QList<VaultEntry> {};
    // The key may have been removed since the row was drawn. It is then not found, and the press
    // changes nothing.
    const auto found = std::find_if(all.begin(), all.end(), [&id](const VaultEntry& e) { return e.id == id; });
    if (id.isNull() || found == all.end())
        return;
    // When the list on the left has the key, the choice goes through the host. Otherwise, as when
    // the key is not in the list now shown, the pane shows it directly and the list is not told.
    if (MainViewHost* host = owner(); host && host->hasRow(id)) {
        host->select(id);
        return;
    }
    show(Row::ofEntry(*found));
}

// --- The column ---

void DetailView::lay(const QList<QWidget*>& views, QWidget* header)
{
    // A widget takes only one layout, so this may run once for each body; show() makes a new body
    // before every call.
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(QNSpace::xl, QNSpace::xl, QNSpace::xl, QNSpace::xl);
    // The gaps differ from view to view, so the layout's own spacing is zero and each gap is added
    // by hand.
    column->setSpacing(0);
    for (qsizetype i = 0; i < views.size(); ++i) {
        QWidget* view = views[i];
        // No gap goes before the first view. For a header, an overline and notes, the overline
        // stands QNSpace::l below the header and the notes only 6 below the overline.
        if (i > 0)
            column->addSpacing(views[i - 1]->objectName() == QLatin1String("overline") ? 6 : QNSpace::l);
        // A row of chips keeps its own width; everything else spans the column.
        const bool chipRow = view->objectName() == QLatin1String("chips");
        column->addWidget(view, 0, chipRow ? Qt::AlignLeading : Qt::Alignment());
    }
    column->addStretch(1);
    m_sections = views;
    Q_UNUSED(header); // the header spans the column as the rest; its title wraps within it
    if (m_slideIn && !views.isEmpty()) {
        // Lays the column out now, not at the next layout pass, so the views already have their
        // places when the stagger starts.
        column->activate();
        QNMotion::stagger(views, 8, 0);
    }
}

// Puts the views in one card with a hairline between neighbours: three views get two lines, with
// none at the top or bottom. The zero margins let the lines run the card's full width.
QWidget* DetailView::group(const QList<QWidget*>& views)
{
    QNCard* card = QNCard::glass(QNRadius::card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < views.size(); ++i) {
        if (i > 0)
            column->addWidget(new Hairline(false));
        column->addWidget(views[i]);
    }
    return card;
}

// Gives each view the index of its line, filling a line until the next view no longer fits. With
// widths 100, 80 and 60, a width of 200 and spacing 8, the first two use 188; the third would need
// 256, so the result is 0, 0, 1.
QList<int> DetailView::flowRows(const QList<qreal>& widths, qreal width, qreal spacing)
{
    QList<int> rows;
    int current = 0;
    qreal used = 0;
    bool empty = true;
    for (const qreal w : widths) {
        // A view that fits exactly stays on the line. The test is skipped on an empty line, so a
        // view wider than the whole width gets a line to itself and no blank line is left before
        // it.
        if (!empty && width < used + spacing + w) {
            ++current;
            used = 0;
            empty = true;
        }
        // Spacing is counted only between views, so the first one on a line adds just its own
        // width.
        used += w + (empty ? 0 : spacing);
        empty = false;
        rows.append(current);
    }
    return rows;
}

// Turns views into finished lines, using their size hints as widths, so they must have their final
// text and policies by now. An empty list would still give one empty line; chips and problemCard
// call this only when they have views.
QList<QWidget*> DetailView::flow(const QList<QWidget*>& views, qreal width, qreal spacing)
{
    QList<qreal> widths;
    for (QWidget* v : views)
        widths.append(v->sizeHint().width());
    const QList<int> rowOf = flowRows(widths, width, spacing);
    QList<QList<QWidget*>> rows {{}};
    for (qsizetype i = 0; i < views.size(); ++i) {
        // Adds lines until the view's index exists. Indexes start at 0 and rise by at most one, so
        // no line is left without views.
        while (rows.size() <= rowOf[i])
            rows.append(QList<QWidget*> {});
        rows[rowOf[i]].append(views[i]);
    }
    QList<QWidget*> out;
    for (const QList<QWidget*>& r : rows) {
        QWidget* line = UI::stack(r, spacing, false);
        // Maximum stops a line from growing past its content, which keeps the views packed
        // together.
        line->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        out.append(line);
    }
    return out;
}

int DetailView::bulletCount(qsizetype length)
{
    // The mask shows the true length only between 8 and 16: a value of 3 characters gets 8
    // bullets, one of 12 gets 12, and one of 40 gets 16.
    return int(std::clamp<qsizetype>(length, 8, 16));
}

QString DetailView::shownLabel(const QString& label)
{
    // File and Size are the two labels fieldCard makes up itself, so they are translated here;
    // every other label goes to VaultL.
    if (label == QLatin1String("File"))
        return lt("File", "الملف");
    if (label == QLatin1String("Size"))
        return lt("Size", "الحجم");
    return VaultL::label(label);
}

// Finds the other keys of the same project or, for a key without a project, of the same provider.
// It works only from its arguments. With neither a project nor a provider, both title and list
// stay empty.
DetailView::Siblings DetailView::siblings(const VaultEntry& entry, const QList<VaultEntry>& entries)
{
    QList<VaultEntry> candidates;
    // Trashed entries, the entry itself and every kind other than secret are dropped first, so
    // both branches below choose from the same keys.
    for (const VaultEntry& e : entries)
        if (!e.trashed && e.id != entry.id && e.record.kind == Kind::secret)
            candidates.append(e);
    Siblings out;
    // A project takes precedence outright: if no other key shares it, the list stays empty and the
    // provider is not tried.
    if (entry.record.project) {
        const QString project = *entry.record.project;
        // The shortened name is only for the title. Keys are matched on the full project name, so
        // two long names that look alike in the title are not mixed up.
        const QString named = ShownText::bounded(project, ShownText::glance);
        out.title = VaultL::t(QStringLiteral("Also in ") + named, QStringLiteral("أيضًا في ") + named);
        for (const VaultEntry& e : candidates)
            if (e.record.project == project)
                out.list.append(e);
    } else if (const auto provider = VaultKeys::provider(entry.record)) {
        out.title = VaultL::t(QStringLiteral("Other ") + *provider + QStringLiteral(" keys"),
            QStringLiteral("مفاتيح ") + *provider + QStringLiteral(" الأخرى"));
        // provider has a value in this branch, so a key whose provider is unknown cannot match it.
        for (const VaultEntry& e : candidates)
            if (VaultKeys::provider(e.record) == provider)
                out.list.append(e);
    }
    // Titles are compared by code point after composition, so an e followed by a combining accent
    // sorts as the single letter é. Case counts: "Zoo" comes before "apple", since Z is 90 and a
    // is 97. The sort is stable, so keys with equal titles keep the order they had in entries.
    std::stable_sort(out.list.begin(), out.list.end(), [](const VaultEntry& a, const VaultEntry& b) {
        return a.record.title.normalized(QString::NormalizationForm_C).toUcs4()
            < b.record.title.normalized(QString::NormalizationForm_C).toUcs4();
    });
    return out;
}
