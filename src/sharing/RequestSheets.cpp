#include "sharing/RequestSheets.h"

#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/messages/QNToast.h"
#include "design/surfaces/QNViews.h"
#include "detail/ItemEditorParts.h"
#include "detail/PeopleBook.h"
#include "detail/PeoplePicker.h"
#include "sharing/SharingParts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QUrlQuery>

namespace {

const QString ownSpace = QStringLiteral("vault");

QString when(double seconds)
{
    return UI::when(VaultTime::toDateTime(seconds));
}

// The kind's English singular name in lower case; its name in Arabic.
QString kindName(VaultRecord::Kind kind)
{
    return VaultL::isArabic() ? VaultRecord::shown(kind) : VaultRecord::name(kind).toLower();
}

// A sheet whose change went through closes (when it is still open), and a toast over the main
// window says what was done.
void closeSaying(Sheet* sheet, const QString& done, const QString& symbol)
{
    if (sheet)
        sheet->dismiss();
    Toast::show(done, symbol, SharingParts::mainWindow());
}

// Another person's words between curly quotation marks, isolated so their direction reorders
// nothing around them.
QString quoted(const QString& text)
{
    return QStringLiteral("\u201C\u2068") + text + QStringLiteral("\u2069\u201D");
}

QLabel* text(const QString& words, QNType::Role role, const QNColor& color, int lines = 1,
    QFont::Weight weight = QFont::Normal)
{
    return SharingParts::plain(UI::label(words, role, weight, color, lines));
}

} // namespace

namespace RequestPanel {

QList<QWidget*> rows(const VaultRequest& request, bool mine, QWidget* owner)
{
    QList<QWidget*> views;
    views << SharingParts::plain(Brand::displayLabel(
        mine ? VaultL::t(QStringLiteral("You asked"), QStringLiteral("طلبتَ")) : VaultL::t(QStringLiteral("A request"), QStringLiteral("طلب")),
        34, QN::text()));
    const QString email = request.person.email;
    const QString kind = kindName(request.kind);
    views << text(mine ? VaultL::t(QStringLiteral("You asked %1 for a %2, %3."), QStringLiteral("طلبتَ من %1 عنصرًا من نوع %2، %3."))
                             .arg(email, kind, when(request.asked))
                       : VaultL::t(QStringLiteral("%1 asks you for a %2."), QStringLiteral("يطلب منك %1 عنصرًا من نوع %2."))
                             .arg(email, kind),
        QNType::Role::body, QN::text(), 2, QFont::Medium);
    if (request.note && !request.note->isEmpty())
        views << text(quoted(*request.note), QNType::Role::body, QN::text2(), 4);
    views << text(SharingParts::safetyLine(request.person), QNType::Role::footnote, QN::text3());

    if (mine) {
        const QString state = request.answered
            ? VaultL::t(QStringLiteral("They sent it. Look in Shared with me."), QStringLiteral("أرسلوه. انظر في «مشارك معي»."))
            : request.declined ? VaultL::t(QStringLiteral("They said no."), QStringLiteral("رفضوا."))
                               : VaultL::t(QStringLiteral("Waiting for them to answer."), QStringLiteral("بانتظار ردّهم."));
        views << text(state, QNType::Role::body, QN::text2());
        return views;
    }
    if (request.isOpen()) {
        auto* row = new QWidget;
        auto* actions = new RequestActions(request, owner, row);
        UI::pin(UI::stack({UI::button(VaultL::t(QStringLiteral("Choose and share once"), QStringLiteral("اختر وشارك مرة واحدة")),
                               true, QNButton::Size::regular, [actions] { actions->choose(); }),
                              UI::button(VaultL::t(QStringLiteral("Say no"), QStringLiteral("ارفض")), false,
                                  QNButton::Size::regular, [actions] { actions->decline(); })},
                     10, false),
            row);
        views << row;
        return views;
    }
    views << text(request.answered
            ? VaultL::t(QStringLiteral("You sent it %1."), QStringLiteral("أرسلته %1.")).arg(when(*request.answered))
            : VaultL::t(QStringLiteral("You said no."), QStringLiteral("رفضتَ.")),
        QNType::Role::body, QN::text2());
    return views;
}

} // namespace RequestPanel

RequestActions::RequestActions(VaultRequest request, QWidget* owner, QObject* parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_owner(owner)
{ }

void RequestActions::choose()
{
    ChooseSheet::present(SharingParts::windowOf(m_owner), m_request.person, m_request.kind, m_request, std::nullopt,
        m_request.note);
}

QCoro::Task<void> RequestActions::decline()
{
    QPointer<QWidget> owner = m_owner;
    const VaultRequest request = m_request;
    try {
        if (const VaultSession::Account account = VaultSession::shared().account())
            co_await account->answer(request, true);
        co_await VaultSession::shared().refresh();
    } catch (const std::exception& error) {
        Toast::warn(SharingParts::failure(error), SharingParts::windowOf(owner));
        co_return;
    }
    Toast::show(VaultL::t(QStringLiteral("Told %1 no."), QStringLiteral("أُبلغ %1 بالرفض.")).arg(request.person.email),
        QStringLiteral("checkmark.circle.fill"), SharingParts::windowOf(owner));
}

// --- Ask ---

AskSheet::AskSheet(const QString& email, VaultRecord::Kind kind, std::optional<OnceShare> again)
    : Sheet(500,
        again ? VaultL::t(QStringLiteral("Ask again"), QStringLiteral("اطلب مرة أخرى"))
              : VaultL::t(QStringLiteral("Ask someone"), QStringLiteral("اطلب من أحد")),
        VaultL::t(QStringLiteral("They choose what to send. You see it once."), QStringLiteral("هم يختارون ما يرسلون. وتراه مرة واحدة.")))
    , m_again(std::move(again))
{
    m_picker = new PeoplePicker(VaultSession::shared(), QString(), email);
    m_kind = new QComboBox;
    EditorParts::style(m_kind);
    for (const VaultRecord::Kind k : kinds()) {
        m_kind->addItem(VaultRecord::shown(k), QString(rawValue(k)));
        if (k == kind)
            m_kind->setCurrentIndex(m_kind->count() - 1);
    }
    m_note = UI::field(VaultL::t(QStringLiteral("What it's for (optional)"), QStringLiteral("لماذا تحتاجه (اختياري)")));
    add(m_picker, std::nullopt, true);
    add(m_kind);
    add(m_note, std::nullopt, true);
    QNButton* cancel = cancelButton(VaultL::t(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
    QNButton* go = UI::button(VaultL::t(QStringLiteral("Ask"), QStringLiteral("اطلب")), true, QNButton::Size::regular,
        [this] { ask(); });
    go->setDefault(true);
    addButtons({cancel, go});
    fit();
}

AskSheet* AskSheet::present(QWidget* over, const QString& email, VaultRecord::Kind kind, std::optional<OnceShare> again)
{
    auto* sheet = new AskSheet(email, kind, std::move(again));
    sheet->Sheet::present(over);
    return sheet;
}

QList<VaultRecord::Kind> AskSheet::kinds()
{
    QList<VaultRecord::Kind> out = VaultRecord::visibleKinds();
    out.removeAll(VaultRecord::Kind::file);
    return out;
}

VaultRecord::Kind AskSheet::kind() const
{
    return fromRaw<VaultRecord::Kind>(m_kind->currentData().toString()).value_or(VaultRecord::Kind::card);
}

QCoro::Task<void> AskSheet::ask()
{
    QPointer<AskSheet> self(this);
    const QString email = m_picker->field()->text();
    const QString note = m_note->text();
    const VaultRecord::Kind asked = kind();
    const std::optional<OnceShare> again = m_again;
    const VaultSession::Account account = VaultSession::shared().account();
    if (!account) {
        fail(VaultError::locked());
        co_return;
    }
    VaultPerson person;
    const bool sent = co_await SharingParts::change(this, [&]() -> QCoro::Task<void> {
        person = co_await account->findPerson(email);
        co_await account->ask(person, asked, note, again);
        PeopleBook::remember(person.email, QString());
    });
    if (!sent)
        co_return;
    closeSaying(self,
        VaultL::t(QStringLiteral("Asked %1. Their answer arrives in Shared with me."),
            QStringLiteral("طُلب من %1. يصل ردّهم في «مشارك معي»."))
            .arg(person.email),
        QStringLiteral("tray.and.arrow.up.fill"));
}

// --- Choose ---

ChooseSheet::ChooseSheet(VaultPerson person, VaultRecord::Kind kind, std::optional<VaultRequest> request,
    const std::optional<QString>& site, const std::optional<QString>& note)
    : Sheet(520, VaultL::t(QStringLiteral("Share once with %1"), QStringLiteral("شارك مرة واحدة مع %1")).arg(person.email),
        (site ? VaultL::t(QStringLiteral("%1 through %2 asks for a %3. They'll see it once."),
                    QStringLiteral("يطلب %1 عبر %2 عنصرًا من نوع %3. سيرونه مرة واحدة."))
                    .arg(person.email, *site, kindName(kind))
              : VaultL::t(QStringLiteral("%1 asks for a %2. They'll see it once."),
                    QStringLiteral("يطلب %1 عنصرًا من نوع %2. سيرونه مرة واحدة."))
                    .arg(person.email, kindName(kind))))
    , m_person(std::move(person))
    , m_request(std::move(request))
{
    if (note && !note->isEmpty())
        add(text(quoted(*note), QNType::Role::body, QN::text2(), 3), std::nullopt, true);
    add(text(SharingParts::safetyLine(m_person), QNType::Role::footnote, QN::text3()), std::nullopt, true);
    m_choices = choicesFor(VaultSession::shared().snapshot().entries, kind);
    m_pick = new QComboBox;
    EditorParts::style(m_pick);
    for (const VaultEntry& entry : m_choices)
        m_pick->addItem(entry.record.title);
    add(m_pick);
    QNButton* cancel = cancelButton(VaultL::t(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
    QNButton* go = UI::button(VaultL::t(QStringLiteral("Share once"), QStringLiteral("شارك مرة واحدة")), true,
        QNButton::Size::regular, [this] { send(); });
    go->setDefault(true);
    addButtons({cancel, go});
    fit();
}

ChooseSheet* ChooseSheet::present(QWidget* over, const VaultPerson& person, VaultRecord::Kind kind,
    const std::optional<VaultRequest>& request, const std::optional<QString>& site, const std::optional<QString>& note)
{
    auto* sheet = new ChooseSheet(person, kind, request, site, note);
    sheet->Sheet::present(over);
    return sheet;
}

QList<VaultEntry> ChooseSheet::choicesFor(const QList<VaultEntry>& entries, VaultRecord::Kind kind)
{
    QList<VaultEntry> ofKind, others;
    for (const VaultEntry& entry : entries) {
        if (entry.trashed || entry.space != ownSpace)
            continue;
        if (entry.record.kind == kind)
            ofKind << entry;
        if (!entry.isFile())
            others << entry;
    }
    return ofKind.isEmpty() ? others : ofKind;
}

QCoro::Task<void> ChooseSheet::send()
{
    QPointer<ChooseSheet> self(this);
    const int index = m_pick->currentIndex();
    if (index < 0 || index >= m_choices.size())
        co_return;
    const VaultEntry chosen = m_choices[index];
    const VaultPerson person = m_person;
    const std::optional<VaultRequest> request = m_request;
    const VaultSession::Account account = VaultSession::shared().account();
    if (!account) {
        fail(VaultError::locked());
        co_return;
    }
    const bool shared = co_await SharingParts::change(this, [&]() -> QCoro::Task<void> {
        // A retry after a failed answer or reload must not share the item a second time.
        if (m_sharedItem != chosen.id) {
            co_await account->shareOnce(chosen, person);
            if (self)
                self->m_sharedItem = chosen.id;
        }
        if (request && !(self && self->m_answered)) {
            co_await account->answer(*request, false);
            if (self)
                self->m_answered = true;
        }
    });
    if (!shared)
        co_return;
    closeSaying(self,
        VaultL::t(QStringLiteral("Shared once with %1. They'll see it one time."),
            QStringLiteral("شورك مرة واحدة مع %1. سيرونه مرة واحدة."))
            .arg(person.email),
        QStringLiteral("eye.fill"));
}

// --- Request links ---

namespace RequestLink {

QString cut(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

std::optional<Read> read(const QUrl& link)
{
    if (!link.isValid())
        return std::nullopt;
    const QUrlQuery query(link);
    // The first item of a name wins.
    auto first = [&query](const QString& key) -> std::optional<QString> {
        const QStringList values = query.allQueryItemValues(key, QUrl::FullyDecoded);
        if (values.isEmpty())
            return std::nullopt;
        return values.first();
    };
    const std::optional<QString> to = first(QStringLiteral("to"));
    const std::optional<QString> kindName = first(QStringLiteral("kind"));
    if (!to || !kindName)
        return std::nullopt;
    const std::optional<VaultRecord::Kind> kind = fromRaw<VaultRecord::Kind>(*kindName);
    if (!kind || *kind == VaultRecord::Kind::file)
        return std::nullopt;
    Read out {*to, *kind, first(QStringLiteral("site")), first(QStringLiteral("note"))};
    if (out.site)
        out.site = cut(*out.site, 60);
    if (out.note)
        out.note = cut(*out.note, 200);
    return out;
}

QCoro::Task<void> handle(QUrl link, QWidget* over)
{
    const std::optional<Read> values = read(link);
    if (!values)
        co_return;
    QPointer<QWidget> window = over;
    const VaultSession::Account account = VaultSession::shared().account();
    if (!account) {
        Toast::warn(VaultError::locked().shown(), window);
        co_return;
    }
    VaultPerson person;
    try {
        person = co_await account->findPerson(values->to);
    } catch (const std::exception& error) {
        Toast::warn(SharingParts::failure(error), window);
        co_return;
    }
    ChooseSheet::present(window, person, values->kind, std::nullopt, values->site, values->note);
}

} // namespace RequestLink
