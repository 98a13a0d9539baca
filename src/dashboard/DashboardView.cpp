/*
 * Builds the dashboard page from a vault snapshot: a greeting, notices, the search field, setup or
 * import cards, four figures, upkeep, security, storage and insight cards. The constructor makes
 * the lasting parts (search field, scroll area and body), and reload() then builds a whole new
 * page each time and retires the old one. Data comes in through the slots of Vault and leaves
 * through those of Actions, and several of them may be empty. The card methods return widgets that
 * belong to nobody until a layout takes them. The search field is the one widget carried from page
 * to page.
 */
#include "dashboard/DashboardView.h"

#include "app/launch/AppConfig.h"
#include "app/views/Card.h"
#include "app/views/CardPress.h"
#include "app/views/IconTile.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "app/views/LiftCard.h"
#include "dashboard/SecurityGauge.h"
#include "dashboard/StorageCard.h"
#include "dashboard/VaultInsights.h"
#include "design/tokens/QNBlend.h"
#include "design/surfaces/QNKitView.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNSurface.h"
#include "design/messages/QNToast.h"
#include "design/tokens/AppLogo.h"
#include "design/surfaces/ScrollArea.h"
#include "health/VaultHealth.h"
#include "platform_gui/WebPages.h"
#include "platform/apps/AppHandlers.h"
#include "health/VaultTidy.h"
#include "app/views/InitialTile.h"
#include "core/import/VaultImport.h"
#include "text/VaultTime.h"
#include "detail/Logo.h"
#include "import/daily/DailyScan.h"
#include "sharing/PhoneLinkSheet.h"
#include "trash/views/TrashCard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using L = QLatin1String;

// The four forms Arabic needs for a counted noun: one, two, the plural for a few, and the singular
// used with larger numbers. The same order is used wherever a count is worded here.
const VaultL::ArabicCount passwordsAr {QStringLiteral("كلمة مرور واحدة"), QStringLiteral("كلمتا مرور"),
    QStringLiteral("كلمات مرور"), QStringLiteral("كلمة مرور")};

// Lays the views side by side in a new widget, which becomes their parent. A null entry stands for
// an elastic gap, so {a, nullptr, b} pushes b to the far end and {a, nullptr} keeps a at its
// natural width on the leading side.
QWidget* row(const QList<QWidget*>& views, qreal spacing, Qt::Alignment align = Qt::AlignVCenter)
{
    auto* w = new QWidget;
    auto* box = new QHBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(spacing));
    for (QWidget* v : views) {
        if (v)
            box->addWidget(v, 0, align);
        else
            box->addStretch(1);
    }
    return w;
}

// Stacks the views in a new widget that becomes their parent. Null has no meaning here, unlike in
// row(), so callers leave out an absent view before they build the list.
QWidget* column(const QList<QWidget*>& views, qreal spacing)
{
    auto* w = new QWidget;
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(spacing));
    for (QWidget* v : views)
        box->addWidget(v);
    return w;
}

// A glass card holding `content` with an inset on every side.
QWidget* glass(QWidget* content, qreal inset = QNSpace::l)
{
    QNCard* card = QNCard::glass(QNRadius::card);
    UI::pin(content, card, inset);
    return card;
}

// Gives both widgets the same share of the width and aligns them to the top, so a short card isn't
// stretched to the height of its neighbour.
QWidget* equalRow(QWidget* a, QWidget* b, qreal spacing = 14)
{
    auto* w = new QWidget;
    auto* box = new QHBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(spacing));
    box->addWidget(a, 1, Qt::AlignTop);
    // An empty widget takes the place of a missing second one. Without it the first would spread
    // over the full width and no longer line up with the rows above and below.
    box->addWidget(b ? b : new QWidget, 1, Qt::AlignTop);
    return w;
}

QNButton* button(const QString& title, QNButton::Kind kind, QNButton::Size size, const QString& symbol,
    std::function<void()> action, const QString& tip = {})
{
    auto* b = new QNButton(title, kind, size, symbol);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    // The button is also the context of the connection, so the action goes away with it. An empty
    // action gives a button that does nothing when clicked.
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] {
        if (action)
            action();
    });
    return b;
}

// The page's parts carry names, so that tests and the accessibility tree can tell them apart.
QWidget* named(QWidget* view, const char* name)
{
    view->setObjectName(QString::fromLatin1(name));
    return view;
}

// The same action, done only while the page lives.
template <class F> std::function<void()> guarded(QWidget* page, F f)
{
    // The pointer turns null when the page is destroyed, and a call that comes later then does
    // nothing. The callers pass the view itself and not the page widget that reload() replaces, so
    // a reload alone doesn't disarm the action.
    return [p = QPointer<QWidget>(page), f] {
        if (p)
            f();
    };
}

// A card of the upkeep kind: the symbol's tile, a title over a detail of up to two lines, and the
// card's buttons at the trailing end, in glass.
QWidget* tiledCard(const QString& symbol, const QString& title, const QString& detail, const QList<QWidget*>& buttons)
{
    // The places in this list matter: the tile is 0, the text column 1, the gap 2, and the buttons
    // follow from 3.
    QList<QWidget*> parts {new IconTile(symbol, 34),
        column({UI::label(title, QNType::Role::body, QFont::DemiBold),
                   UI::label(detail, QNType::Role::footnote, QFont::Normal, QN::text2(), 2)},
            2),
        nullptr};
    parts += buttons;
    auto* content = row(parts, 12);
    // Index 1 is the text column, which takes the spare width so that a long detail has room
    // before it wraps. The cast holds because row() always installs a horizontal layout.
    static_cast<QHBoxLayout*>(content->layout())->setStretch(1, 1);
    return glass(content, 14);
}

// The owner's action `which`, called when the owner gave one. Read at the call, so actions set
// after the page was built count.
std::function<void()> ownerAction(
    const DashboardView::Actions& actions, std::function<void()> DashboardView::Actions::*which)
{
    // The result refers to the caller's actions and doesn't copy them, so it must not be called
    // once the view that owns them is gone. Callers tie it to the view by a connection, by
    // guarded() or by a button inside the page.
    return [&actions, which] {
        if (actions.*which)
            (actions.*which)();
    };
}

} // namespace

namespace QuenorFamily {

QList<App> apps()
{
    // The id is the working key: it makes the address scheme, the store query and the logo, and it
    // is compared with the connected apps of the account. It can differ from the name, as "kadle"
    // does for Quenor Morrel, so a new name leaves the id alone.
    return {
        {QStringLiteral("kadle"), QStringLiteral("Quenor Morrel"),
            VaultL::t(L("Locks any file you choose in your Rariv, with Undo."),
                QStringLiteral("يقفل أي ملف تختاره في خزنتك، مع إمكانية التراجع.")),
            VaultL::t(L("All your files, on this computer and every drive, kept tidy, with Undo."),
                QStringLiteral("كل ملفاتك، على هذا الحاسوب وكل قرص، مرتّبة، مع إمكانية التراجع."))},
        {QStringLiteral("drisk"), QStringLiteral("Quenor Drisk"),
            VaultL::t(L("Keeps every version of your projects here, locked."),
                QStringLiteral("يحفظ كل نسخة من مشاريعك هنا، مقفلة.")),
            VaultL::t(L("Cleans up your code projects and backs up every version."),
                QStringLiteral("ينظّف مشاريعك البرمجية وينسخ كل نسخة احتياطياً."))},
        {QStringLiteral("pellan"), QStringLiteral("Quenor Pellan"),
            VaultL::t(L("Works alongside: Veilo keeps what's in your Rariv out of screenshots."),
                QStringLiteral("يعمل معها: يُبقي Veilo ما في خزنتك خارج لقطات الشاشة.")),
            VaultL::t(L("Mark your screen and send it to any AI chat."),
                QStringLiteral("علّم على شاشتك وأرسلها إلى أي محادثة ذكاء اصطناعي."))},
        {QStringLiteral("wembry"), QStringLiteral("Quenor Wembry"), VaultL::t(L("Works alongside."), QStringLiteral("يعمل معها.")),
            VaultL::t(L("Prompts that get it right the first time."), QStringLiteral("طلبات تصيب من المرة الأولى."))},
    };
}

bool installed(const QString& id)
{
    // An app counts as installed when something on the desktop handles its own scheme, so "drisk"
    // is looked up as "quenor-drisk". Nothing is checked about the program behind it.
    return XdgAppHandlers().handlerFor(QStringLiteral("quenor-") + id).has_value();
}

void open(const QString& id)
{
    // Asked again at the click, since the app may have been removed after the card was drawn.
    // Without a handler the call does nothing.
    if (installed(id))
        WebPages::open(QUrl(QStringLiteral("quenor-") + id + QStringLiteral("://")));
}

// Adds the app's id to the store address, so "drisk" gives a query of "add=drisk". A query already
// present in the configured address is replaced, not extended.
QUrl storeLink(const QString& id)
{
    QUrl url = AppConfig::storeLink();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("add"), id);
    url.setQuery(query);
    return url;
}

} // namespace QuenorFamily

// Fills the slots from a live session. Several of them keep a reference to it, so the session has
// to outlive the view that is given the result.
DashboardView::Vault DashboardView::Vault::of(VaultSession& session)
{
    Vault v;
    // The return type is written out because a deduced one would drop the reference and copy the
    // whole snapshot at each call.
    v.snapshot = [&session]() -> const VaultSession::Snapshot& { return session.snapshot(); };
    v.problems = [&session](const VaultEntry& e) { return session.problems(e); };
    v.score = [](const QList<VaultEntry>& entries, const QList<VaultHealth::Finding>& findings) {
        return VaultHealth::score(entries, findings);
    };
    v.steps = [&session] { return SetupGuide::steps(SetupGuide::State::of(session)); };
    v.phoneLinked = [] { return PhoneLinkSheet::linked(); };
    v.trashWanted = [] { return TrashCard::isWanted(); };
    v.storage = []() -> StorageOverview& { return StorageOverview::shared(); };
    v.installed = [](const QString& id) { return QuenorFamily::installed(id); };
    // The application's one daily scan looks for the shared session; a page over another session
    // has no scan card.
    if (&session == &VaultSession::shared())
        v.dailyScan = [] { return &DailyScan::shared(); };
    return v;
}

QString DashboardView::greeting(const QDateTime& now, const QTimeZone& zone)
{
    // The hour is read in the given zone and not in that of the date: 11:59 there is still
    // morning, 12:00 is afternoon and 18:00 is evening. The hours after midnight count as morning.
    const int hour = now.toTimeZone(zone).time().hour();
    if (hour < 12)
        return QNBlend::headline(VaultL::t(L("Good morning"), QStringLiteral("صباح الخير")));
    if (hour < 18)
        return QNBlend::headline(VaultL::t(L("Good afternoon"), QStringLiteral("مساء الخير")));
    return QNBlend::headline(VaultL::t(L("Good evening"), QStringLiteral("مساء الخير")));
}

// Sets up what outlives a reload and connects the triggers that cause one. No page is built here,
// so the body stays empty until reload() is first called.
DashboardView::DashboardView(Vault vault, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_vault(std::move(vault))
    , m_actions(std::move(actions))
    , m_scroll(new QScrollArea(this))
    , m_body(new QWidget)
    , m_find(new QLineEdit)
{
    m_held.hold("DashboardView::m_vault", m_vault);
    m_held.hold("DashboardView::m_actions", m_actions);
    UI::style(m_find);
    m_find->setPlaceholderText(VaultL::t(L("Find a password, card, code or note"),
        QStringLiteral("ابحث عن كلمة مرور أو بطاقة أو رمز أو ملاحظة")));
    m_find->setAccessibleName(m_find->placeholderText());
    m_find->setToolTip(VaultL::t(L("Search everything: names, websites, usernames, projects and notes (Ctrl+K)"),
        QStringLiteral("ابحث في كل شيء: الأسماء والمواقع وأسماء المستخدمين والمشاريع والملاحظات (Ctrl+K)")));
    m_find->setMinimumHeight(34);
    // The first typed character moves to the main search field at once.
    connect(m_find, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Clearing the field below sends this signal a second time with an empty text. This test
        // ends that second round, so the owner's search starts once for each typed text.
        if (text.isEmpty())
            return;
        m_find->clear();
        if (m_actions.startSearch)
            m_actions.startSearch(text);
    });
    ScrollArea::setUp(m_scroll);
    UI::thinScrollBar(m_scroll->verticalScrollBar());
    m_body->setAutoFillBackground(false);
    m_scroll->setWidget(m_body);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    // A layout made with a parent installs itself there, so the pointer isn't kept. reload()
    // reaches it through m_body->layout() and puts the page into it.
    new QVBoxLayout(m_body);
    m_body->layout()->setContentsMargins(int(QNSpace::xl), int(QNSpace::xl), int(QNSpace::xl), int(QNSpace::xxl));
    // The main view reloads the page with the vault; coming back to the application reloads it
    // too, so that what changed meanwhile (the Trash backup, the phone, filling) shows.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A hidden dashboard isn't rebuilt when the application becomes active, which spares the
        // work of making cards nobody sees.
        if (state == Qt::ApplicationActive && isVisible() && window())
            reload();
    });
    // The scan card follows a daily scan from its start to its finds.
    if (DailyScan* scan = m_vault.dailyScan ? m_vault.dailyScan() : nullptr)
        connect(scan, &DailyScan::DailyScanChanged, this, [this] {
            // A scan can report before the page was first asked for. That notice is ignored, and
            // the first reload() reads the state of the scan anyway.
            if (m_page)
                reload();
        });
}

// Makes one of the four figure cards: symbol and title, a large value, a detail line and, when a
// usage is given, a thin bar. The value may be a number, a dash or a word, and each of them gets a
// face and height that keep the lines of neighbouring tiles level.
QWidget* DashboardView::tile(const QString& title, const QString& symbol, const QString& value, const QString& detail,
    bool warn, std::optional<double> usage, bool presses)
{
    auto* card = new LiftCard;
    card->setMinimumHeight(124);
    QList<QWidget*> views;
    views << row({UI::symbol(symbol, 13, warn ? QN::warn() : QN::text2()), UI::overline(title), nullptr}, 6);
    auto* number = UI::label(value, QNType::Role::largeTitle, QFont::DemiBold);
    // A dash is treated like a figure, so it gets no padding below. isDigit() knows the digits of
    // other scripts as well, which lets Arabic figures pass as numbers.
    bool digits = value == QStringLiteral("–");
    for (const QChar c : value)
        digits = digits || c.isDigit();
    // The serif of figures has no dash: a dash stands in the system face at the figures' size.
    number->setFont(value == QStringLiteral("–") ? QNType::system(40, QFont::DemiBold)
            : digits                             ? QNBlend::figure(40, value)
                                                 : QNType::font(QNType::Role::title, QFont::DemiBold));
    // A word in place of a figure (the Security tile's "Needs care") takes the figures' height,
    // near their baseline: its tile's lines below meet those of the tiles beside it.
    // The figures' line is measured as a figure is laid out: the app's digits may come from a
    // fallback face taller than the figure face's own metrics.
    const QString sample = VaultL::n(1234567890);
    // This label is never shown. It exists to measure the height of a line holding all ten digits,
    // and goes away at the end of the method.
    WrapLabel figure(sample, QNBlend::figure(40, sample), QN::text());
    const int figures = figure.sizeHint().height();
    // The missing height is split so that about two thirds go above the word: a figure line of 50
    // and a word of 30 leave 20, which becomes 14 above and 6 below. The lower part is the same
    // room / 3 in both places, so the sum is exact.
    if (const int room = figures - number->sizeHint().height(); !digits && room > 0)
        number->setContentsMargins(0, room - room / 3, 0, room / 3);
    views << number;
    views << UI::label(detail, QNType::Role::caption, QFont::Normal, warn ? QN::warnText() : QN::text2());
    if (usage) {
        auto* bar = new UsageBar;
        bar->setFixedSize(140, 4);
        bar->setFraction(*usage);
        views << bar;
    }
    auto* content = column(views, 5);
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(18, 18, 18, 14);
    box->addWidget(content);
    box->addStretch(1);
    const QString tip = title + VaultL::t(L(": "), L(": ")) + value + VaultL::t(L(", "), QStringLiteral("، ")) + detail;
    card->setToolTip(tip);
    // The press area covers the whole card and takes the tooltip as its text, with the action
    // added at the end. The other tiles keep only the tooltip.
    if (presses) {
        CardPress* press = CardPress::cover(card,
            tip + VaultL::t(L(". Open the Security check"), QStringLiteral(". افتح فحص الأمان")), QNRadius::card);
        connect(press, &QAbstractButton::clicked, this, ownerAction(m_actions, &Actions::openHealth));
    }
    return card;
}

// Shows the gauge beside the list of fixes. reload() calls this only when there is at least one
// login outside the Trash, so the line for an empty list of fixes can speak of every password.
QWidget* DashboardView::securityCard(const VaultSession::Snapshot& snap, int score)
{
    auto* gauge = new SecurityGauge(SecurityGauge::parts(snap.entries, m_vault.problems), score);
    gauge->setFixedSize(320, 190);
    // Kept so that reload() can start the gauge's own motion once the page is in place.
    m_gauge = gauge;
    QList<QWidget*> col;
    col << UI::label(VaultL::t(L("How safe your passwords are"), QStringLiteral("مدى أمان كلمات مرورك")),
        QNType::Role::callout, QFont::DemiBold);
    const QList<VaultHealth::Fix> fixes = VaultHealth::fixes(snap.entries, snap.findings);
    for (const VaultHealth::Fix& fix : fixes) {
        const auto [bold, rest] = SecurityFixes::sentence(fix);
        auto* dot = new Dot(SecurityFixes::color(fix.problem));
        dot->setToolTip(VaultHealth::title(fix.problem));
        auto* b = UI::label(bold, QNType::Role::body, QFont::DemiBold);
        auto* r = UI::label(rest, QNType::Role::body, QFont::Normal, QN::text2());
        // A fix that would add less than one point gets words instead of "+0 points". One that
        // adds 3 reads "+3 points".
        auto* gain = fix.gain < 1
            ? UI::label(VaultL::t(L("Worth refreshing"), QStringLiteral("يستحق التجديد")), QNType::Role::footnote,
                QFont::DemiBold, QN::text3())
            : UI::label(L("+")
                    + VaultL::count(fix.gain, L("point"), L("points"),
                        {QStringLiteral("نقطة واحدة"), QStringLiteral("نقطتان"), QStringLiteral("نقاط"), QStringLiteral("نقطة")}),
                QNType::Role::footnote, QFont::DemiBold, QN::okText());
        auto* line = new Card(QN::sunken(), QNRadius::small);
        auto* box = new QHBoxLayout(line);
        box->setContentsMargins(12, 8, 12, 8);
        box->setSpacing(10);
        box->addWidget(dot);
        // The two halves make one sentence, so they stand without spacing. The text of the press
        // area joins them directly as well, which means that any space between them has to come
        // from sentence().
        box->addWidget(row({b, r}, 0));
        box->addStretch(1);
        box->addWidget(gain);
        CardPress* press = CardPress::cover(line,
            bold + rest + VaultL::t(L(". Open the Security check to fix them."), QStringLiteral(". افتح فحص الأمان لإصلاحها.")),
            QNRadius::small);
        // Each line opens the same Security check. Which fix was clicked isn't passed on.
        connect(press, &QAbstractButton::clicked, this, ownerAction(m_actions, &Actions::openHealth));
        col << line;
    }
    if (fixes.isEmpty())
        col << UI::label(VaultL::t(L("Nothing to fix. Every password is strong and used once."),
                             QStringLiteral("لا شيء لإصلاحه. كل كلمة مرور قوية ومستخدمة مرة واحدة.")),
            QNType::Role::body, QFont::Normal, QN::text2(), 2);
    // The gap after the button keeps it at its natural width, because alone in the column it would
    // be stretched across the card.
    col << row({button(VaultL::t(L("Open the Security check"), QStringLiteral("افتح فحص الأمان")), QNButton::Kind::secondary,
                    QNButton::Size::small, QStringLiteral("checkmark.shield"),
                    ownerAction(m_actions, &Actions::openHealth),
                    VaultL::t(L("Open the Security check to see every password that needs care"),
                        QStringLiteral("افتح فحص الأمان لترى كل كلمة مرور تحتاج عناية"))),
        nullptr},
        0);
    auto* right = column(col, QNSpace::s);
    right->setMinimumWidth(280);
    auto* content = row({gauge, right}, 28);
    static_cast<QHBoxLayout*>(content->layout())->setStretch(1, 1);
    return glass(content);
}

// Draws a titled list of up to seven rows, each with a symbol, a label, a text and a meter. The
// tuple holds them as label, symbol, value and text; the value sets only the length of the meter,
// and the text is what the reader sees. The rows keep the order of the list, so the caller sorts.
QWidget* DashboardView::bars(
    const QString& title, const QList<std::tuple<QString, QString, double, QString>>& list, const QString& empty)
{
    QList<QWidget*> col {UI::label(title, QNType::Role::callout, QFont::DemiBold)};
    if (list.isEmpty())
        col << UI::label(empty, QNType::Role::footnote, QFont::Normal, QN::text3(), 3);
    // The meters are measured against the largest value, not the sum: values of 40 and 10 fill 1.0
    // and 0.25. The whole list is searched, so a larger value past the seventh row still shortens
    // the meters shown.
    double scale = 0;
    for (const auto& bar : list)
        scale = std::max(scale, std::get<2>(bar));
    for (int i = 0; i < std::min<int>(list.size(), 7); ++i) {
        const auto& [label, symbol, value, text] = list[i];
        auto* sym = UI::symbol(symbol, 12, QN::text2());
        sym->setFixedWidth(18);
        auto* meter = new UsageBar;
        meter->setProgress(true);
        meter->setFillsFromLeft(true);
        meter->setFixedHeight(6);
        // When all values are 0 the scale is 0 too, and the meters stay empty instead of dividing
        // by it.
        meter->setFraction(scale > 0 ? value / scale : 0);
        meter->setToolTip(label + L(": ") + text);
        col << column({row({sym, UI::label(label, QNType::Role::body, QFont::Medium), nullptr,
                               UI::label(text, QNType::Role::footnote, QFont::Normal, QN::text2())},
                           QNSpace::s),
                          meter},
            6);
    }
    // Nine rows show seven and then "and 2 more".
    if (list.size() > 7)
        col << UI::label(VaultL::t(L("and ") + QString::number(list.size() - 7) + L(" more"),
                             QStringLiteral("و") + VaultL::n(list.size() - 7) + QStringLiteral(" غيرها")),
            QNType::Role::caption, QFont::Normal, QN::text3());
    return glass(column(col, QNSpace::m));
}

// Lists all setup steps, finished ones included, with a progress meter above them. Hiding goes
// through hideGuide(), which stores the choice and rebuilds the page without this card.
QWidget* DashboardView::guideCard(const QList<SetupGuide::Step>& steps)
{
    int done = 0;
    for (const auto& s : steps)
        done += s.done ? 1 : 0;
    const int total = int(steps.size());
    auto* progress = new UsageBar;
    progress->setProgress(true);
    progress->setFixedHeight(4);
    // Three of five steps fill 0.6. An empty list gives 0 and no division.
    progress->setFraction(total ? double(done) / total : 0);
    QList<QWidget*> col {
        row({UI::label(VaultL::t(L("Get set up"), QStringLiteral("ابدأ الإعداد")), QNType::Role::callout, QFont::DemiBold),
                nullptr,
                button(VaultL::t(L("Hide"), QStringLiteral("أخفِ")), QNButton::Kind::quiet, QNButton::Size::small, {},
                    guarded(this, [this] { hideGuide(); }))},
            QNSpace::s),
        UI::label(VaultL::t(QString::number(done) + L(" of ") + QString::number(total)
                                + L(" done. Each one takes a minute, and you only do it once."),
                      QStringLiteral("تم ") + VaultL::n(done) + QStringLiteral(" من ") + VaultL::n(total)
                          + QStringLiteral(". كل خطوة تستغرق دقيقة، وتقوم بها مرة واحدة فقط.")),
            QNType::Role::footnote, QFont::Normal, QN::text2(), 2),
        progress};
    // A finished step loses its fill and its button and gets a check mark and paler text, so the
    // open steps stand out. The minimum height keeps both kinds of card about equally tall.
    auto stepCard = [this](const SetupGuide::Step& step) -> QWidget* {
        auto* card = new Card(step.done ? QNColor(QN::rgb(0, 0)) : QN::fill(), QNRadius::small);
        card->setMinimumHeight(52);
        auto* box = new QHBoxLayout(card);
        box->setContentsMargins(12, 8, 12, 8);
        box->setSpacing(10);
        auto* sym = step.done ? UI::symbol(QStringLiteral("checkmark.circle.fill"), 15, QN::ok())
                              : UI::symbol(step.symbol, 15, QN::text2());
        sym->setFixedWidth(20);
        box->addWidget(sym);
        box->addWidget(column({UI::label(step.title, QNType::Role::body, QFont::DemiBold, step.done ? QN::text3() : QN::text()),
                                   UI::label(step.line, QNType::Role::caption, QFont::Normal, QN::text3(), 2)},
                           1),
            1);
        // The command is copied into the action, because the step is only a reference that doesn't
        // last until the click. Whether the owner can run it is tested at the click.
        if (!step.done)
            box->addWidget(button(step.button, QNButton::Kind::secondary, QNButton::Size::small, {},
                guarded(this, [this, command = step.command] {
                    if (m_actions.run)
                        m_actions.run(command);
                })));
        return card;
    };
    // The left column takes the extra card of an odd count: five steps split into 3 and 2. A
    // single step leaves the right side empty, and equalRow() fills that half with a blank.
    const int first = (total + 1) / 2;
    QList<QWidget*> left, right;
    for (int i = 0; i < total; ++i)
        (i < first ? left : right) << stepCard(steps[i]);
    col << equalRow(column(left, QNSpace::s), right.isEmpty() ? nullptr : column(right, QNSpace::s), QNSpace::m);
    return glass(column(col, QNSpace::l));
}

QWidget* DashboardView::firstImportCard()
{
    // Turns a command into a click action. The command is held by value, and the action does
    // nothing once the view is gone or while the owner has no run slot.
    auto run = [this](SetupGuide::Command c) {
        return guarded(this, [this, c] {
            if (m_actions.run)
                m_actions.run(c);
        });
    };
    auto* text = column({UI::label(VaultL::t(L("Bring everything in"), QStringLiteral("استورد كل شيء")),
                             QNType::Role::callout, QFont::DemiBold),
                            UI::label(VaultL::t(L("Once, from where your passwords live today. Rariv checks them as they "
                                                  "arrive and tells you which to change."),
                                          QStringLiteral("مرة واحدة، من حيث تعيش كلمات مرورك اليوم. يفحصها Rariv عند "
                                                         "وصولها ويخبرك بما يجب تغييره.")),
                                QNType::Role::body, QFont::Normal, QN::text2(), 2),
                            sourceTiles()},
        10);
    auto* passwords = button(VaultL::t(L("Bring in passwords"), QStringLiteral("استورد كلمات المرور")),
        QNButton::Kind::primary, QNButton::Size::regular, QStringLiteral("square.and.arrow.down"),
        run(SetupGuide::Command::bringIn));
    auto* keys = button(VaultL::t(L("Bring in API keys"), QStringLiteral("استورد مفاتيح API")), QNButton::Kind::secondary,
        QNButton::Size::regular, QStringLiteral("key.horizontal"), run(SetupGuide::Command::bringInKeys));
    // Both buttons take the width of the wider one, measured from their texts in the current
    // language, so they line up in their column.
    const int w = std::max(passwords->sizeHint().width(), keys->sizeHint().width());
    passwords->setFixedWidth(w);
    keys->setFixedWidth(w);
    auto* content = row({text, nullptr, column({passwords, keys}, 10)}, 20);
    static_cast<QHBoxLayout*>(content->layout())->setStretch(0, 1);
    return glass(content);
}

QWidget* DashboardView::sourceTiles()
{
    // Every place passwords come in from, but the catch-all "another app".
    QList<QWidget*> tiles;
    // The list is written by hand and its order is the order on screen, so a new source shows up
    // here only when it is added.
    for (VaultImport::Source source : {VaultImport::Source::apple, VaultImport::Source::google, VaultImport::Source::firefox,
             VaultImport::Source::edge, VaultImport::Source::onePassword, VaultImport::Source::bitwarden,
             VaultImport::Source::lastPass}) {
        auto* tile = new InitialTile({}, std::nullopt, Logo::source(source, 32), 32, true);
        const QString name = VaultImport::name(source);
        tile->describe(VaultL::t(L("Bring in from ") + name, QStringLiteral("استورد من ") + name));
        tiles << tile;
    }
    // The closing gap keeps the tiles together on the leading side when the strip is wider than
    // they are.
    tiles << nullptr;
    auto* strip = row(tiles, 10);
    strip->setObjectName(QStringLiteral("sources"));
    return strip;
}

QWidget* DashboardView::phoneCard()
{
    // The two buttons end differently: "Not now" stores a flag that keeps this card away from
    // later pages, while "Add your phone" stores nothing here and leaves the work to the owner's
    // action.
    return tiledCard(QStringLiteral("iphone"), VaultL::t(L("Your Rariv on your phone"), QStringLiteral("خزنتك على هاتفك")),
        VaultL::t(L("Scan one code with the phone app. It opens with your face, "
                    "a fingerprint or a PIN, and fills passwords in the browser and apps."),
            QStringLiteral("امسح رمزاً واحداً بتطبيق الهاتف. يُفتح بوجهك أو ببصمتك أو "
                           "برقم سري، ويملأ كلمات المرور في المتصفح والتطبيقات.")),
        {button(VaultL::t(L("Not now"), QStringLiteral("ليس الآن")), QNButton::Kind::quiet, QNButton::Size::small, {},
             guarded(this, [this] { hidePhoneCard(); }),
             VaultL::t(L("Hide this. Add your phone any time from Settings, Security, or the File menu."),
                 QStringLiteral("أخفِ هذا. أضف هاتفك متى شئت من الإعدادات، الأمان، أو قائمة ملف."))),
            button(VaultL::t(L("Add your phone"), QStringLiteral("أضف هاتفك")), QNButton::Kind::primary,
                QNButton::Size::small, QStringLiteral("qrcode"), guarded(this, ownerAction(m_actions, &Actions::addPhone)),
                VaultL::t(L("Show a code for the phone app to scan. Nothing to type."),
                    QStringLiteral("اعرض رمزاً ليمسحه تطبيق الهاتف. لا شيء لتكتبه.")))});
}

QWidget* DashboardView::upkeepCard(const QList<VaultEntry>& entries)
{
    // The plan is made here only to count what tidying would do. The card changes no entry: its
    // button calls the owner's action, which is given neither the plan nor the entries.
    const VaultTidy::Plan plan = VaultTidy::plan(entries);
    QString line;
    if (plan.isEmpty())
        line = VaultL::t(L("No account saved twice, every name written one way."),
            QStringLiteral("لا حساب محفوظ مرتين، وكل اسم مكتوب بطريقة واحدة."));
    else {
        QStringList parts;
        // A part with nothing to report is left out. Two merges and one rename read "2 accounts
        // are saved more than once, 1 name to write one way."
        const qint64 m = plan.merges.size(), r = plan.renames.size();
        if (m > 0)
            parts << VaultL::t(QString::number(m) + (m == 1 ? L(" account is saved more than once") : L(" accounts are saved more than once")),
                VaultL::count(m, {}, {}, {QStringLiteral("حساب واحد"), QStringLiteral("حسابان"), QStringLiteral("حسابات"), QStringLiteral("حساباً")})
                    + QStringLiteral(" محفوظة أكثر من مرة"));
        if (r > 0)
            parts << VaultL::t(QString::number(r) + (r == 1 ? L(" name to write one way") : L(" names to write one way")),
                VaultL::count(r, {}, {}, {QStringLiteral("اسم واحد"), QStringLiteral("اسمان"), QStringLiteral("أسماء"), QStringLiteral("اسماً")})
                    + QStringLiteral(" لتوحيد كتابتها"));
        line = parts.join(VaultL::t(L(", "), QStringLiteral("، "))) + L(".");
    }
    QWidget* card = tiledCard(QStringLiteral("square.stack.3d.up"),
        plan.isEmpty() ? VaultL::t(L("Your Rariv is tidy"), QStringLiteral("خزنتك مرتّبة"))
                       : VaultL::t(L("Tidy up your Rariv"), QStringLiteral("رتّب خزنتك")),
        line,
        {button(plan.isEmpty() ? VaultL::t(L("Check"), QStringLiteral("افحص")) : VaultL::t(L("Tidy up"), QStringLiteral("رتّب")),
            plan.isEmpty() ? QNButton::Kind::secondary : QNButton::Kind::primary, QNButton::Size::small,
            QStringLiteral("wand.and.stars"), guarded(this, ownerAction(m_actions, &Actions::tidyUp)),
            VaultL::t(L("See what tidying would change, before anything changes"),
                QStringLiteral("شاهد ما سيغيّره الترتيب قبل أن يتغيّر أي شيء")))});
    // scanCard() may return null, and equalRow() then leaves the right half blank.
    return equalRow(named(card, "upkeepTidy"), scanCard());
}

// Shows the daily scan in one line and one button. The states are tested in order of weight:
// running, then finds that wait, then the time of the last look, then switched on but not yet run,
// and last switched off. Finds therefore hide the time of the last look, and a running scan hides
// both.
QWidget* DashboardView::scanCard()
{
    DailyScan* scan = m_vault.dailyScan ? m_vault.dailyScan() : nullptr;
    if (!scan)
        return nullptr;
    const qint64 n = scan->waiting().size();
    const bool running = scan->running();
    QString line;
    if (running) {
        line = VaultL::t(QStringLiteral("Looking in your files now…"), QStringLiteral("يبحث في ملفاتك الآن…"));
    } else if (n > 0) {
        line = VaultL::t(QString::number(n)
                + (n == 1 ? L(" new password or key found that isn't in your Rariv yet.")
                          : L(" new passwords and keys found that aren't in your Rariv yet.")),
            QStringLiteral("وُجد ")
                + VaultL::count(n, {}, {},
                    {QStringLiteral("كلمة مرور أو مفتاح جديد واحد"), QStringLiteral("كلمتا مرور أو مفتاحان جديدان"),
                        QStringLiteral("كلمات مرور أو مفاتيح جديدة"), QStringLiteral("كلمة مرور أو مفتاحاً جديداً")})
                + QStringLiteral(" ليس في خزنتك بعد."));
    } else if (const std::optional<double> last = scan->lastRun()) {
        // The time is in seconds since 1970 with a fraction and is turned into whole milliseconds,
        // so 1.5 becomes 1500.
        const QString when = UI::when(QDateTime::fromMSecsSinceEpoch(qint64(*last * 1000)), m_vault.clock.local());
        line = VaultL::t(L("Nothing new. Last looked ") + when + (scan->isOn() ? L(", and looks again every day") : L("")) + L("."),
            QStringLiteral("لا جديد. آخر بحث ") + when + (scan->isOn() ? QStringLiteral("، ويبحث مجدداً كل يوم") : QString())
                + QStringLiteral("."));
    } else if (scan->isOn()) {
        line = VaultL::t(L("Looks in your files once a day for passwords that aren't in your Rariv."),
            QStringLiteral("يبحث في ملفاتك مرة كل يوم عن كلمات مرور ليست في خزنتك."));
    } else {
        line = VaultL::t(L("The daily look is off. Turn it on in Settings, or look now."),
            QStringLiteral("البحث اليومي متوقف. شغّله من الإعدادات، أو ابحث الآن."));
    }
    // The scan isn't owned by this page, so the actions keep a pointer that turns null with it,
    // and they test it at the click.
    QPointer<DailyScan> held(scan);
    // The number of finds alone chooses the button, even while a scan runs. A running scan with
    // earlier finds shows "Review" with the button switched off.
    QNButton* act = n > 0
        ? button(VaultL::t(L("Review ") + QString::number(n), QStringLiteral("راجِع ") + VaultL::n(n)), QNButton::Kind::primary,
              QNButton::Size::small, QStringLiteral("tray.and.arrow.down"), guarded(this, [this, held] {
                  if (held)
                      held->review(window());
              }),
              VaultL::t(L("See what was found and tick what to bring in"),
                  QStringLiteral("اطّلع على ما وُجد وعلّم ما تريد استيراده")))
        : button(VaultL::t(L("Look now"), QStringLiteral("ابحث الآن")), QNButton::Kind::secondary, QNButton::Size::small,
              QStringLiteral("arrow.clockwise"), guarded(this, [held] {
                  // One look now, asked for by the person: both sources, no toast. The card follows
                  // its start and end through the scan's change notice.
                  if (held)
                      held->run(false, true);
              }),
              VaultL::t(L("Look in your files now"), QStringLiteral("ابحث في ملفاتك الآن")));
    act->setObjectName(QStringLiteral("scanButton"));
    // Blocks a second look during the first. The scan's change notice rebuilds the card, and that
    // brings the button back.
    act->setEnabled(!running);
    return named(tiledCard(QStringLiteral("sparkle.magnifyingglass"),
                     VaultL::t(L("New passwords"), QStringLiteral("كلمات مرور جديدة")), line, {act}),
        "upkeepScan");
}

QWidget* DashboardView::travelCard()
{
    // A plain notice without a button; Travel Mode is turned off in Settings, as its text says.
    // reload() adds it only while the snapshot says the account is travelling.
    return glass(row({new IconTile(QStringLiteral("suitcase"), 36),
                         column({UI::label(VaultL::t(L("Travel Mode is on"), QStringLiteral("وضع السفر مفعّل")),
                                     QNType::Role::body, QFont::DemiBold),
                                    UI::label(VaultL::t(L("Only what's marked safe for travel is on your computers. Turn it off "
                                                          "in Settings when you're back."),
                                                  QStringLiteral("فقط ما عُلّم آمناً للسفر موجود على حواسيبك. أوقفه من "
                                                                 "الإعدادات عند عودتك.")),
                                        QNType::Role::footnote, QFont::Normal, QN::text2(), 2)},
                             3),
                         nullptr},
                     QNSpace::m),
        QNSpace::m);
}

// Warns that a trusted person has asked for access, and says when it opens unless the owner
// refuses. reload() passes in only a record in the asked state.
QWidget* DashboardView::emergencyCard(const VaultTrust& trust)
{
    auto* card = new Card(QN::warn().withAlpha(0.08), QNRadius::card);
    card->setBorder(QN::warn().withAlpha(0.35));
    const QString email = trust.person.email;
    // The date access opens, from the trust record; "soon" while it holds none.
    const QString when = trust.opens ? UI::when(VaultTime::toDateTime(*trust.opens), m_vault.clock.local())
                                     : VaultL::t(L("soon"), QStringLiteral("قريباً"));
    // The action is tested while the card is built, not at the click as in ownerAction(), and the
    // button's call relies on that test. An empty widget keeps the row's list free of a second
    // gap.
    UI::pin(row({UI::symbol(QStringLiteral("exclamationmark.shield"), 16, QN::warn()),
                    column({UI::label(VaultL::t(email + L(" asked for emergency access to your Rariv"),
                                          QStringLiteral("طلب ") + email + QStringLiteral(" الوصول في الطوارئ إلى خزنتك")),
                                QNType::Role::body, QFont::DemiBold),
                               UI::label(VaultL::t(L("It opens for them ") + when + L(" unless you say no."),
                                             QStringLiteral("ستُفتح له ") + when + QStringLiteral(" ما لم ترفض.")),
                                   QNType::Role::footnote, QFont::Normal, QN::text2())},
                        3),
                    nullptr,
                    // Without the emergency sheet there is nothing to review here yet.
                    m_actions.openEmergency
                        ? button(VaultL::t(L("Review"), QStringLiteral("راجِع")), QNButton::Kind::primary,
                              QNButton::Size::regular, {}, guarded(this, [this] { m_actions.openEmergency(); }))
                        : new QWidget},
                QNSpace::m),
        card, QNSpace::m);
    return card;
}

QWidget* DashboardView::familyCard(const VaultSession::Snapshot& snap)
{
    // The ids of the apps connected to the account, gathered once so that each row below is a
    // simple lookup.
    QSet<QString> connected;
    for (const auto& app : snap.apps)
        connected.insert(app.app);
    QList<QWidget*> col {UI::label(VaultL::t(L("Your Quenor apps"), QStringLiteral("تطبيقات Quenor لديك")),
        QNType::Role::callout, QFont::DemiBold)};
    for (const QuenorFamily::App& app : QuenorFamily::apps()) {
        const bool here = m_vault.installed && m_vault.installed(app.id);
        const bool saving = connected.contains(app.id);
        // Being connected outranks being installed for the text, while the button depends on the
        // installation alone. An app that is connected but not installed here reads "Saving to
        // your Rariv" next to "Get it".
        auto* line = UI::label(saving ? VaultL::t(L("Saving to your Rariv"), QStringLiteral("يحفظ في خزنتك"))
                : here                ? app.withVault
                                      : app.pitch,
            QNType::Role::caption, QFont::Normal, saving ? QN::okText() : QN::text2(), 2);
        // The actions copy the id, since the list of apps is a temporary that ends with the loop.
        // They touch nothing of the view, so they need no guard.
        QNButton* action = here
            ? button(VaultL::t(L("Open"), QStringLiteral("افتح")), QNButton::Kind::quiet, QNButton::Size::small, {},
                  [id = app.id] { QuenorFamily::open(id); }, VaultL::t(L("Open ") + app.name, QStringLiteral("افتح ") + app.name))
            : button(VaultL::t(L("Get it"), QStringLiteral("احصل عليه")), QNButton::Kind::quiet, QNButton::Size::small, {},
                  [id = app.id] { WebPages::open(QuenorFamily::storeLink(id)); },
                  VaultL::t(L("Get ") + app.name + L(" from the Quenor store"),
                      QStringLiteral("احصل على ") + app.name + QStringLiteral(" من متجر Quenor")));
        auto* text = column({UI::label(app.name, QNType::Role::body, QFont::DemiBold), line}, 2);
        auto* r = row({AppLogo::view(app.id, 28), text, nullptr, action}, 10);
        static_cast<QHBoxLayout*>(r->layout())->setStretch(1, 1);
        col << r;
    }
    return glass(column(col, QNSpace::m));
}

void DashboardView::hideGuide()
{
    // The flag has to be stored before reload() runs, because reload() reads it to decide whether
    // the guide is shown.
    AppConfig::defaults().setValue(QStringLiteral("setup.hidden"), true);
    Toast::show(VaultL::t(L("Hidden. Settings has Get set up whenever you want it back."),
                    QStringLiteral("أُخفي. تجد ابدأ الإعداد في الإعدادات متى أردته.")),
        QStringLiteral("checkmark.circle.fill"), window());
    reload();
}

void DashboardView::hidePhoneCard()
{
    AppConfig::defaults().setValue(QStringLiteral("phone.card.hidden"), true);
    // An owner with its own way of reloading the overview is asked to do it, and otherwise the
    // page rebuilds itself. Either way the flag is already stored when the cards are chosen again.
    if (m_actions.reloadOverview)
        m_actions.reloadOverview();
    else
        reload();
}

// Builds the page anew from the current snapshot and puts it in place of the old one. It first
// counts the entries, then makes the cards, orders them in three lists (notices, main and
// insights) and lays them out. It can be called at any time after construction, also from a button
// on the page it replaces.
void DashboardView::reload()
{
    if (m_page) {
        // The old page is hidden at once so that the two never show together, but deleted only
        // later: a click on one of its own buttons may have led here, and that button must survive
        // until its signal returns.
        m_page->hide();
        m_page->deleteLater();
    }
    // A view without a snapshot slot shows an empty vault. The object is static because snap is
    // only a reference and needs something lasting to refer to.
    static const VaultSession::Snapshot none;
    const VaultSession::Snapshot& snap = m_vault.snapshot ? m_vault.snapshot() : none;
    int records = 0, files = 0, logins = 0;
    // Entries in the Trash count nowhere. The rest are split into files and records, and logins
    // are counted beside that split: three logins, a card and a trashed login give 4 records and 3
    // logins.
    for (const VaultEntry& e : snap.entries) {
        if (e.trashed)
            continue;
        (e.isFile() ? files : records) += 1;
        logins += e.record.kind == VaultRecord::Kind::login ? 1 : 0;
    }
    const int score = m_vault.score ? m_vault.score(snap.entries, snap.findings) : 0;

    // The four figures.
    QString word = QStringLiteral("–");
    QString detail = VaultL::t(L("Bring in passwords to check them"), QStringLiteral("استورد كلمات المرور لفحصها"));
    // Without logins the tile keeps its dash and the hint to bring some in, whatever the score
    // slot answers.
    if (logins > 0) {
        word = SecurityGauge::word(score);
        const int n = VaultHealth::toLookAt(snap.findings);
        // From 90 up the detail says there is nothing to fix, even if findings remain. Below that
        // it gives their number, and the tile takes the warning colours only under 70.
        detail = score >= 90 ? VaultL::t(L("Nothing to fix"), QStringLiteral("لا شيء لإصلاحه"))
                             : VaultL::t(QString::number(n) + L(" to look at"), VaultL::n(n) + QStringLiteral(" للمراجعة"));
    }
    // What goes out and what comes in are counted apart: the large figure is shares and links
    // given to others, and the detail line is what others gave, one-time items included.
    const int shared = int(snap.outgoing.size() + snap.links.size());
    const int withYou = int(snap.incoming.size() + snap.once.size());
    auto* tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("figures"));
    {
        auto* box = new QHBoxLayout(tiles);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(14);
        const std::optional<VaultUsage>& usage = snap.usage;
        // The list is made from left to right and each tile gets the same stretch. Only the Files
        // tile has a usage bar, and only while the snapshot holds a usage report; only the
        // Security tile can be pressed.
        for (QWidget* t : {tile(VaultL::t(L("Records"), QStringLiteral("السجلات")), QStringLiteral("key.fill"), VaultL::n(records),
                               VaultL::count(logins, L("password"), L("passwords"), passwordsAr), false, std::nullopt, false),
                 tile(VaultL::t(L("Files"), QStringLiteral("الملفات")), QStringLiteral("doc.fill"), VaultL::n(files),
                     usage ? UI::usage(usage->used, usage->allowance) : QString(), false,
                     usage ? std::optional<double>(usage->fraction()) : std::nullopt, false),
                 tile(VaultL::t(L("Security"), QStringLiteral("الأمان")), QStringLiteral("checkmark.shield.fill"), word, detail,
                     logins > 0 && score < 70, std::nullopt, true),
                 tile(VaultL::t(L("Shared"), QStringLiteral("المشاركة")), QStringLiteral("person.2.fill"), VaultL::n(shared),
                     VaultL::t(QString::number(withYou) + L(" shared with you"), VaultL::n(withYou) + QStringLiteral(" تمت مشاركتها معك")),
                     false, std::nullopt, false)})
            box->addWidget(t, 1);
    }

    // Null when there are no logins, and tested again before it is added below.
    QWidget* security = logins > 0 ? named(securityCard(snap, score), "security") : nullptr;

    // The insight rows.
    const auto types = VaultInsights::bytesByType(snap.entries);
    QList<std::tuple<QString, QString, double, QString>> typeBars, keepBars;
    for (const auto& t : types)
        typeBars.append({VaultInsights::name(t.type), VaultInsights::symbol(t.type), double(t.bytes),
            UI::bytes(t.bytes) + VaultL::dot()
                + VaultL::count(t.files, L("file"), L("files"),
                    {QStringLiteral("ملف واحد"), QStringLiteral("ملفان"), QStringLiteral("ملفات"), QStringLiteral("ملفاً")})});
    for (const auto& k : VaultInsights::recordsByKind(snap.entries))
        keepBars.append({k.name, k.symbol, double(k.count), VaultL::n(k.count)});
    // Built before the choice below because both branches place this card, either beside the file
    // types or beside the family card.
    QWidget* keep = bars(VaultL::t(L("What you keep"), QStringLiteral("ما تحفظه")), keepBars,
        VaultL::t(L("Nothing yet. Add a password, a card or a door code with New."),
            QStringLiteral("لا شيء بعد. أضف كلمة مرور أو بطاقة أو رمز باب من جديد.")));
    QList<QWidget*> insights;
    // With files there are two rows: types and kinds, then the family card next to a blank half.
    // Without files their chart is left out, and the other two cards share one row.
    if (!types.isEmpty())
        insights << equalRow(bars(VaultL::t(L("What your files are"), QStringLiteral("أنواع ملفاتك")), typeBars,
                                 VaultL::t(L("No files yet."), QStringLiteral("لا ملفات بعد."))),
                        keep)
                 << equalRow(named(familyCard(snap), "family"), nullptr);
    else
        insights << equalRow(keep, named(familyCard(snap), "family"));

    auto* greet = new QLabel(greeting(m_vault.clock.local()));
    const QString greetText = greet->text();
    greet->setFont(QNBlend::serif(QNBlend::pageSize, greetText));
    QPalette pal = greet->palette();
    // A palette holds a plain colour, so the colour token is resolved here for the look this view
    // has now.
    pal.setColor(QPalette::WindowText, QN::text().resolve(QN::effectiveLook(this)));
    greet->setPalette(pal);

    // The main list.
    QList<QWidget*> main {named(greet, "greeting")};
    const QList<SetupGuide::Step> steps = m_vault.steps ? m_vault.steps() : QList<SetupGuide::Step>();
    const bool pending = std::any_of(steps.begin(), steps.end(), [](const SetupGuide::Step& s) { return !s.done; });
    // The guide comes first while a step is open and it hasn't been hidden. After that a vault
    // with content shows its figures alone, and an empty one gets the import card above them.
    if (pending && !AppConfig::defaults().value(QStringLiteral("setup.hidden")).toBool())
        main << named(guideCard(steps), "guide") << tiles;
    else if (records > 0 || files > 0)
        main << tiles;
    else
        main << named(firstImportCard(), "firstImport") << tiles;
    // The same field sits on each page. Adding it to the new layout below takes it out of the old
    // page, and this has to happen before that page is deleted, or the field would go with it.
    main.insert(1, m_find);
    if (records > 0) {
        // Position 3 follows the greeting, the field and one more card, and the phone card pushes
        // in ahead of this one. With the guide the order is guide, phone, upkeep, figures; without
        // it, figures, phone, upkeep.
        main.insert(std::min<int>(3, main.size()), named(upkeepCard(snap.entries), "upkeep"));
        const bool linked = m_vault.phoneLinked && m_vault.phoneLinked();
        if (!linked && !AppConfig::defaults().value(QStringLiteral("phone.card.hidden")).toBool())
            main.insert(std::min<int>(3, main.size()), named(phoneCard(), "phone"));
    }
    if (m_vault.trashWanted && m_vault.trashWanted()) {
        auto* trash = new TrashCard;
        trash->onOpen = guarded(this, ownerAction(m_actions, &Actions::openTrash));
        main << named(trash, "trash");
    }
    if (security)
        main << security;
    // The card gets a copy of the installed slot and asks about "kadle" when it needs to know.
    // Without that slot the app counts as not installed.
    main << named(new StorageCard(m_vault.storage ? m_vault.storage() : StorageOverview::shared(),
                                   [installed = m_vault.installed] { return installed && installed(QStringLiteral("kadle")); }), "storage");

    QList<QWidget*> notices;
    if (snap.travelling)
        notices << named(travelCard(), "travel");
    // One warning is enough for the page, so the loop stops at the first record in the asked
    // state.
    for (const auto& trust : snap.trustsMine)
        if (trust.state == VaultTrust::State::asked) {
            notices << named(emergencyCard(trust), "emergency");
            break;
        }

    m_page = new QWidget;
    auto* page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(int(QNSpace::l));
    // The greeting leaves the list first, which puts the notices between it and the search field.
    // It is aligned to the leading side, while the other views take the full width.
    page->addWidget(main.takeFirst(), 0, Qt::AlignLeading);
    for (QWidget* w : notices + main + insights)
        page->addWidget(w);
    page->addStretch(1);
    m_body->layout()->addWidget(m_page);
    // Views made before they joined the window paint again under the window's look.
    QNKit::notifyTree(m_page);
    UI::paintField(m_find);
    // The entrance plays once each time the page comes into view, not on the reloads that follow.
    if (isVisible() && !m_shownOnce) {
        // The page's views, then the four tiles one after another in place of their row.
        QList<QWidget*> views = m_page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // The row goes out of the list and its tiles come in at the end, so the tiles don't move
        // both with their row and on their own.
        views.removeAll(tiles);
        views += tiles->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QNMotion::stagger(views, 8, 0);
        if (m_gauge)
            m_gauge->play();
        // Set only after the entrance has played. A page built while the view is hidden leaves it
        // unset, and the first reload in view still gets its entrance.
        m_shownOnce = true;
    }
}

void DashboardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Going out of sight arms the entrance again. It isn't played here or on showing, but by the
    // next reload() that finds the view visible.
    m_shownOnce = false;
}
