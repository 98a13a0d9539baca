#include "window/MainView.h"

#include "app/launch/AppConfig.h"
#include "app/views/CardPress.h"
#include "app/views/SymbolView.h"
#include "app/session/TavioStatus.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "app/session/VaultSession.h"
#include "app/main/EntryRow.h"
#include "core/SecretKey.h"
#include "core/VaultCardKinds.h"
#include "core/VaultError.h"
#include "core/VaultL.h"
#include "core/VaultTemplate.h"
#include "core/VaultText.h"
#include "core/VaultTime.h"
#include "detail/SiteIcons.h"
#include "design/QNBlend.h"
#include "design/QNButton.h"
#include "design/QNChip.h"
#include "design/QNKitFrame.h"
#include "design/QNMotion.h"
#include "design/QNNotice.h"
#include "design/QNScoreRing.h"
#include "design/QNSurface.h"
#include "design/QNToast.h"
#include "design/QNViews.h"
#include "design/VaultList.h"
#include "fill/desktop/PageFields.h"
#include "platform/Desktop.h"
#include "window/EmergencyKit.h"
#include "window/UndoBar.h"
#include "window/WalletCanvas.h"
#include "window/WalletTile.h"

#include <QAbstractButton> // before SecretKeyStore.h's neighbours that point at one
#include "app/session/SecretKeyStore.h"

#include <QCheckBox>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QSettings>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <tuple>

using namespace MainList;

namespace {

using VaultL::lt;

// Button, chip and menu titles treat "&" as a shortcut mark; outside text keeps its ampersands.
QString amp(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString plainTip(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString errorText(const std::exception& error)
{
    if (const auto* vault = dynamic_cast<const VaultError*>(&error))
        return vault->shown();
    return QString::fromLocal8Bit(error.what());
}

QIcon symbolIcon(const QString& name)
{
    if (const auto image = QNSymbol::image(name, 16))
        return QIcon(image->pixmap(QN::text().resolve(QNLook::dark), 2));
    return {};
}

// The detail pane until the item detail folder supplies its own: the chosen row's words.
class DetailStandIn : public QWidget {
public:
    explicit DetailStandIn(QWidget* parent)
        : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(32, 40, 32, 32);
        column->setSpacing(8);
        m_title = new QNLabel(QString(), QNBlend::serif(QNBlend::cardSize, QString()), QNBlend::text(), this);
        m_title->setTextFormat(Qt::PlainText);
        m_title->setWordWrap(true);
        m_sub = new QNLabel(QString(), QNType::body(), QNBlend::text2(), this);
        m_sub->setTextFormat(Qt::PlainText);
        m_sub->setWordWrap(true);
        column->addWidget(m_title);
        column->addWidget(m_sub);
        column->addStretch(1);
    }
    void showRow(const std::optional<Row>& row, double now)
    {
        if (!row) {
            m_title->setText(QString());
            m_sub->setText(QString());
            return;
        }
        const WalletLook::Words words = WalletLook::words(*row, false, {}, now);
        m_title->setFont(QNBlend::serif(QNBlend::cardSize, words.title));
        m_title->setText(words.title);
        m_sub->setText(words.subtitle);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QNBlend::sheet().resolve(QNLook::dark));
    }

private:
    QNLabel* m_title;
    QNLabel* m_sub;
};

QWidget* standInView(const QString& symbol, const QString& title, const QString& message, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    column->addWidget(new QNEmptyState(symbol, title, message, nullptr, view), 0, Qt::AlignHCenter);
    column->addStretch(2);
    return view;
}

QCoro::Task<void> runUndo(QPointer<MainView> view, VaultSession* session, MainViewHost::Undo undo)
{
    try {
        co_await undo();
        co_await session->refresh();
        Toast::show(lt("Undone.", "تم التراجع."), QStringLiteral("checkmark.circle.fill"), view ? view->window() : nullptr);
    } catch (const std::exception& error) {
        Toast::warn(errorText(error), view ? view->window() : nullptr);
    }
}

} // namespace

MainView::MainView(VaultSession& session, MainSeams seams, Source source, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_seams(std::move(seams))
    , m_source(std::move(source))
{
    build();
    reload(false);
}

MainView::~MainView() = default;

QWidget* MainView::healthCard() const
{
    return m_health;
}

double MainView::now() const
{
    return VaultTime::now();
}

MainList::Data MainView::data() const
{
    if (m_source)
        return m_source();
    const VaultSession::Snapshot& s = m_session.snapshot();
    // The session replaces its lists at every refresh: lists that still share their storage with
    // the last copy mean nothing changed, and the counts made from it still hold.
    if (m_data && m_data->entries.constData() == s.entries.constData() && m_data->entries.size() == s.entries.size()
        && m_data->findings.constData() == s.findings.constData() && m_data->incoming.constData() == s.incoming.constData()
        && m_data->once.constData() == s.once.constData() && m_data->asked.constData() == s.asked.constData()
        && m_data->asking.constData() == s.asking.constData() && m_data->links.constData() == s.links.constData()
        && m_data->macTrash.constData() == s.macTrash.constData() && m_data->apps.constData() == s.apps.constData()
        && m_data->usage == s.usage)
        return m_data;
    auto d = std::make_shared<MainData>();
    d->entries = s.entries;
    d->macTrash = s.macTrash;
    d->incoming = s.incoming;
    d->once = s.once;
    d->asked = s.asked;
    d->asking = s.asking;
    d->links = s.links;
    d->findings = s.findings;
    d->usage = s.usage;
    d->apps = s.apps;
    d->indexProblems();
    return d;
}

QString MainView::searchText() const
{
    return m_search->text();
}

// --- Building ---

void MainView::build()
{
    setAttribute(Qt::WA_StyledBackground, false);
    QNBlendBackdrop::fill(this);

    // Toolbar.
    m_kinds = new QNSegmented({lt("Everything", "كل شيء"), lt("Passwords", "كلمات المرور"), lt("Cards", "البطاقات"),
                                  lt("Codes", "الرموز"), lt("Keys", "المفاتيح"), lt("Notes", "الملاحظات"),
                                  lt("Files", "الملفات"), lt("More", "المزيد")},
        {}, 0);
    m_kinds->setToolTip(lt("Show one kind of thing, or everything", "اعرض نوعًا واحدًا، أو كل شيء"));
    m_kinds->setAccessibleName(lt("Kinds", "الأنواع"));
    QPointer<MainView> self(this);
    m_kinds->onChange = [self](int index) {
        if (self)
            self->pickKind(index);
    };
    m_search = new QLineEdit;
    m_search->setPlaceholderText(lt("Search everything", "ابحث في كل شيء"));
    m_search->setToolTip(lt("Search everything: names, projects, sites, notes (Ctrl+K)",
        "ابحث في كل شيء: الأسماء والمشاريع والمواقع والملاحظات (Ctrl+K)"));
    UI::style(m_search);
    m_search->setFont(QNType::body());
    if (VaultL::isArabic()) {
        // Right whatever the typed text's own direction: a plain right alignment would turn to the
        // left for Arabic text in a right-to-left field.
        m_search->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        m_search->setLayoutDirection(Qt::RightToLeft);
    }
    m_search->setFixedWidth(220);
    m_search->setMinimumHeight(26);
    connect(m_search, &QLineEdit::textChanged, this, [this] { reload(true); });
    // Site icons that arrived redraw the list's tiles, once per burst.
    connect(&SiteIcons::shared(), &SiteIcons::VaultSiteIconsArrived, this, [this] { iconsArrived(); });
    m_newButton = new QNButton(lt("New", "جديد"), QNButton::Kind::primary, QNButton::Size::small, QStringLiteral("plus"));
    m_newButton->setObjectName(QStringLiteral("newButton"));
    m_newButton->setAccessibleName(lt("New: add a password, card, code, note or file",
        "جديد: أضِف كلمة مرور أو بطاقة أو رمزًا أو ملاحظة أو ملفًا"));
    m_newButton->setToolTip(lt("Add a password, card, code, key, note or file",
        "أضِف كلمة مرور أو بطاقة أو رمزًا أو مفتاحًا أو ملاحظة أو ملفًا"));
    connect(m_newButton, &QPushButton::clicked, this, [this] { popUnder(m_newMenu, m_newButton); });
    m_lock = UI::iconButton(QStringLiteral("lock"), lt("Lock now", "اقفل الآن"), [this] { m_session.lock(); });
    m_toolbar = new QNToolbar({m_kinds}, {m_search, m_newButton, m_lock}, false, this);
    m_newMenu = buildNewMenu();

    m_shelfBar = new WalletShelfBar(this);

    // List column: header, tiles, empty box.
    m_canvasColumn = new QWidget(this);
    m_listHeader = new QWidget(m_canvasColumn);
    m_listHeader->setObjectName(QStringLiteral("listHeader"));
    m_listTitle = new QNLabel(lt("Everything", "كل شيء"), QNBlend::serif(QNBlend::pageSize, QString()), QNBlend::text());
    m_listTitle->setTextFormat(Qt::PlainText);
    m_listTitle->setWordWrap(true);
    m_listCount = new QNLabel(QString(), QNType::number(QNType::Role::footnote, QFont::Normal), QN::text3());
    m_listCount->setTextFormat(Qt::PlainText);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(m_listTitle, 0, Qt::AlignBottom);
    titleRow->addWidget(m_listCount, 0, Qt::AlignBottom);

    m_health = QNCard::glass(QNRadius::small);
    auto* healthRow = new QHBoxLayout(m_health);
    healthRow->setContentsMargins(12, 8, 12, 8);
    healthRow->setSpacing(8);
    healthRow->addWidget(new SymbolView(QStringLiteral("checkmark.shield"), 13, QN::text2(), m_health));
    m_healthWord = new QNLabel(QString(), QNType::font(QNType::Role::footnote, QFont::DemiBold), QN::text());
    m_healthBar = new UsageBar(m_health);
    m_healthBar->setFixedSize(96, 6);
    // A score, not a use of space: a full bar is good news, so it never takes storage's warning
    // colours.
    m_healthBar->setProgress(true);
    m_healthNumber = new QNLabel(QString(), QNType::number(QNType::Role::caption, QFont::Medium), QN::text3());
    healthRow->addWidget(m_healthWord);
    healthRow->addWidget(m_healthBar);
    healthRow->addWidget(m_healthNumber);
    auto* press = CardPress::cover(m_health, lt("Open the Security check", "افتح فحص الأمان"), QNRadius::small);
    connect(press, &QAbstractButton::clicked, this, [this] { openHealthShelf(); });
    m_healthPress = press;

    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(12);
    headerRow->addLayout(titleRow);
    headerRow->addStretch(1);
    headerRow->addWidget(m_health, 0, Qt::AlignVCenter);

    m_securityBar = new QWidget(m_listHeader);
    m_securityBar->setObjectName(QStringLiteral("securityBar"));
    auto* security = new QVBoxLayout(m_securityBar);
    security->setContentsMargins(0, 0, 0, 0);
    security->setSpacing(6);
    m_score = new QNLabel(QString(), QNType::font(QNType::Role::footnote), QN::text2());
    m_score->setTextFormat(Qt::PlainText);
    m_score->setWordWrap(true);
    const auto healthButton = [this](const QString& title, const QString& symbol, const QString& tip,
                                  std::function<void()> action) {
        auto* button = new QNButton(title, QNButton::Kind::secondary, QNButton::Size::small, symbol);
        if (!tip.isEmpty())
            button->setToolTip(tip);
        connect(button, &QPushButton::clicked, this, std::move(action));
        button->hide();
        return button;
    };
    m_closeUnusedButton = healthButton(lt("Close the ones you don't need", "أغلق ما لا تحتاجه"),
        QStringLiteral("xmark.bin"),
        lt("One at a time: open the site to close the account, then move the login to the Trash, or keep it",
            "واحدًا تلو الآخر: افتح الموقع لإغلاق الحساب، ثم انقل تسجيل الدخول إلى المهملات، أو أبقِه"),
        [this] {
            if (m_seams.closeUnused)
                m_seams.closeUnused(window());
        });
    m_fixButton = healthButton(lt("Fix one by one", "أصلِح واحدة تلو الأخرى"), QStringLiteral("wand.and.stars"),
        lt("Change leaked, reused and easy passwords, one site at a time, with the browser making each new one",
            "غيّر كلمات المرور المسرّبة والمكررة والسهلة، موقعًا تلو الآخر، والمتصفح ينشئ كل واحدة جديدة"),
        [this] {
            if (m_seams.fixOneByOne)
                m_seams.fixOneByOne(window());
        });
    m_mergeButton = healthButton(
        lt("Merge duplicates", "دمج المكررات"), QStringLiteral("arrow.triangle.merge"), {}, [this] { tidyUp(); });
    m_checkAllButton
        = healthButton(lt("Check all", "افحص الكل"), QStringLiteral("checkmark.seal"), {}, [this] { checkAll(); });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (QNButton* b : {m_closeUnusedButton, m_fixButton, m_mergeButton, m_checkAllButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    m_leakSwitch = new QCheckBox(lt("Check for leaks (only 5 characters of a fingerprint leave this computer)",
        "افحص التسريبات (لا يغادر هذا الحاسوب إلا 5 أحرف من البصمة)"));
    m_leakSwitch->setFont(QNType::small());
    QPalette leakInk = m_leakSwitch->palette();
    leakInk.setColor(QPalette::WindowText, QN::text2().resolve(QNLook::dark));
    m_leakSwitch->setPalette(leakInk);
    connect(m_leakSwitch, &QCheckBox::clicked, this, [this](bool on) { leakSwitched(on); });
    security->addWidget(m_score);
    security->addLayout(buttons);
    security->addWidget(m_leakSwitch);

    m_notices = new QWidget(m_listHeader);
    m_noticesBox = new QVBoxLayout(m_notices);
    m_noticesBox->setContentsMargins(0, 0, 0, 0);
    m_noticesBox->setSpacing(8);

    auto* header = new QVBoxLayout(m_listHeader);
    header->setContentsMargins(24, 16, 24, 4);
    header->setSpacing(12);
    header->addLayout(headerRow);
    header->addWidget(m_securityBar);
    header->addWidget(m_notices);

    m_canvas = new WalletCanvas(m_canvasColumn);
    m_canvas->setContext(
        &m_seams,
        [this](const VaultEntry& e) { return m_data ? m_data->problemsOf(e) : QList<VaultHealth::Problem>(); },
        [] { return VaultTime::now(); });
    m_canvas->onSelect = [this](const std::optional<Row>& row) { showDetail(row); };
    m_canvas->onAdd = [this](Kind kind) { addOfKind(kind); };
    auto* column = new QVBoxLayout(m_canvasColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_listHeader);
    column->addWidget(m_canvas, 1);
    m_emptyBox = new QWidget(m_canvasColumn);
    auto* empty = new QVBoxLayout(m_emptyBox);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(4);
    m_emptyBox->setFixedWidth(312);

    m_panelEdge = new Hairline(true, this);
    m_detail = m_seams.makeDetail ? m_seams.makeDetail(this) : new DetailStandIn(this);
    m_dashboard = m_seams.makeDashboard
        ? m_seams.makeDashboard(this)
        : standInView(QStringLiteral("chart.bar.xaxis"), lt("Overview", "نظرة عامة"),
            lt("Getting set up, security, storage and your Quenor apps.", "الإعداد والأمان والتخزين وتطبيقات Quenor."),
            this);
    m_trashBackup = m_seams.makeTrashBackup
        ? m_seams.makeTrashBackup(this)
        : standInView(QStringLiteral("trash.square"), Shelf::fixed(Shelf::Case::macTrash).title(),
            lt("Nothing backed up from this computer's Trash yet.", "لم يُنسخ شيء من مهملات هذا الحاسوب بعد."),
            this);
    m_dashboard->hide();
    m_trashBackup->hide();
    m_undoBar = new UndoBar(this);
    setAcceptDrops(true);
}

QMenu* MainView::buildNewMenu()
{
    auto* menu = new QMenu(this);
    for (const Kind kind : VaultRecord::visibleKinds()) {
        if (kind == Kind::file)
            continue;
        const QString raw = rawValue(kind);
        menu->addAction(symbolIcon(VaultRecord::symbol(kind)), amp(VaultRecord::shown(kind)), this,
            [this, raw] { newRecord(raw); });
    }
    menu->addSeparator();
    QMenu* cards = menu->addMenu(symbolIcon(QStringLiteral("creditcard.and.123")), lt("A card", "بطاقة"));
    for (const VaultCardKind kind : allCases<VaultCardKind>()) {
        const QString raw = rawValue(kind);
        cards->addAction(symbolIcon(::symbol(kind)), amp(::name(kind)), this,
            [this, raw] { newCard(raw); });
    }
    menu->addSeparator();
    for (const auto place : allCases<VaultRecord::Place>()) {
        QMenu* sub = menu->addMenu(symbolIcon(VaultRecord::symbol(place)), Shelf::ofPlace(place).title());
        for (const VaultTemplate& t : VaultTemplate::list(place)) {
            const QString id = t.id;
            sub->addAction(symbolIcon(t.symbol), amp(t.name), this, [this, id] { newFromTemplate(id); });
        }
    }
    menu->addSeparator();
    menu->addAction(symbolIcon(QStringLiteral("doc.badge.plus")), lt("Add files…", "إضافة ملفات…"), this,
        [this] { addFiles(); });
    menu->addSeparator();
    menu->addAction(symbolIcon(QStringLiteral("tray.and.arrow.down")), lt("Ask someone for…", "اطلب من شخص…"), this,
        [this] { askSomeone(); });
    menu->addAction(symbolIcon(QStringLiteral("square.and.arrow.down")),
        lt("Bring in passwords…", "إحضار كلمات المرور…"), this, [this] { bringIn(); });
    menu->addAction(symbolIcon(QStringLiteral("note.text")), lt("Bring in from notes…", "إحضار من الملاحظات…"), this,
        [this] { bringInNotes(); });
    menu->addAction(symbolIcon(QStringLiteral("folder.badge.gearshape")),
        lt("Sort into projects…", "فرز في مشاريع…"), this, [this] { sortProjects(); });
    menu->addAction(symbolIcon(QStringLiteral("key.horizontal")), lt("Bring in API keys…", "إحضار مفاتيح API…"),
        this, [this] { bringInKeys(); });
    return menu;
}

// --- Layout ---

void MainView::placeRegions()
{
    const int w = width();
    const int h = height();
    const auto visual = [this](const QRect& r) { return QStyle::visualRect(layoutDirection(), rect(), r); };
    m_toolbar->setGeometry(0, 0, w, QNToolbar::barHeight);
    const int top = QNToolbar::barHeight + m_shelfBar->height();
    m_shelfBar->setGeometry(0, QNToolbar::barHeight, w, m_shelfBar->height());
    const int pane = 440;
    m_detail->setGeometry(visual(QRect(w - pane, top, pane, h - top)));
    m_panelEdge->setGeometry(visual(QRect(w - pane - 1, top, 1, h - top)));
    m_canvasColumn->setGeometry(visual(QRect(0, top, w - pane - 1, h - top)));
    m_dashboard->setGeometry(0, top, w, h - top);
    m_trashBackup->setGeometry(0, top, w, h - top);
    m_undoBar->adjustSize();
    const QRect column = m_canvasColumn->geometry();
    m_undoBar->move(column.center().x() - m_undoBar->width() / 2, h - 24 - m_undoBar->height());
    m_undoBar->raise();
    if (m_canvasColumn->layout())
        m_canvasColumn->layout()->activate();
    m_emptyBox->adjustSize();
    m_emptyBox->move((m_canvasColumn->width() - m_emptyBox->width()) / 2, m_listHeader->geometry().bottom() + 80);
}

void MainView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placeRegions();
}

// --- The rebuild ---

void MainView::reload(bool typing)
{
    if (!typing || !m_data)
        m_data = data();
    const QString text = searchText();
    const bool searching = !text.isEmpty();
    using C = Shelf::Case;

    if (!typing)
        fillShelves();

    const int segment = segmentOf(m_shelf, m_kindFilter);
    if (m_kinds->selected() != segment)
        m_kinds->select(segment, true);

    const QString heading = QNBlend::headline(MainList::title(m_shelf, m_kindFilter, searching));
    m_listTitle->setFont(QNBlend::serif(QNBlend::pageSize, heading));
    m_listTitle->setText(heading);

    const bool listWasVisible = m_dashboard->isHidden() && m_trashBackup->isHidden();
    const bool trashShown = m_shelf.which == C::macTrash && !searching;
    const bool special = m_shelf.which == C::overview ? !searching : trashShown;
    m_dashboard->setVisible(m_shelf.which == C::overview && !searching);
    m_trashBackup->setVisible(trashShown);
    m_canvasColumn->setVisible(!special);
    m_detail->setVisible(!special);
    m_panelEdge->setVisible(!special);
    if (m_shelf.which == C::overview && !searching && m_seams.reloadDashboard)
        m_seams.reloadDashboard(m_dashboard);
    if (trashShown && m_seams.reloadTrashBackup)
        m_seams.reloadTrashBackup(m_trashBackup);

    const bool notUsed = m_shelf.which == C::smart && m_shelf.text == QStringLiteral("notUsed");
    const bool onHealth = m_shelf.which == C::health;
    m_securityBar->setVisible((onHealth || notUsed) && !searching);
    m_score->setVisible(onHealth);
    m_leakSwitch->setVisible(onHealth);
    m_closeUnusedButton->setVisible(notUsed);

    if (!typing)
        securityFigures();
    showHealth(m_lastPoints, m_lastLogins);

    Listed listed;
    const QStringList words = VaultText::searchWords(text);
    if (!words.isEmpty()) {
        listed.entries = MainList::search(m_data, words, m_texts);
    } else {
        listed = shelfList(m_data, m_shelf, m_seams, now());
        filterKind(listed, m_shelf, m_kindFilter);
    }

    const std::optional<Row> selected = m_detailRow;
    const QList<Row> before = m_shown;
    m_shown = listed.extra + listed.entries;
    m_listCount->setText(m_shown.isEmpty() ? QString() : VaultL::n(m_shown.size()));
    QList<Row> recent;
    if (m_shelf.which == C::everything && !searching && m_seams.recent)
        for (const VaultEntry& e : m_seams.recent(6))
            recent.append(Row::ofEntry(e));
    m_canvas->show(sections(listed.extra, listed.entries, searching, m_shelf, m_kindFilter, *m_data, recent),
        onHealth && !searching);

    fillNotices(searching);

    bool changed = before.size() != m_shown.size();
    for (int i = 0; !changed && i < m_shown.size(); ++i)
        changed = !before[i].sameKey(m_shown[i]);
    if (changed && !special && m_canvasColumn->isVisible()) {
        QList<QWidget*> tiles;
        for (WalletTile* tile : m_canvas->visibleTiles().mid(0, 16))
            tiles.append(tile);
        QNMotion::stagger(tiles, 6, 0);
    }
    if (!special && !listWasVisible)
        QNMotion::stagger({m_canvasColumn, m_detail}, 8, 0);

    showEmpty(searching);
    m_emptyBox->setVisible(m_shown.isEmpty() && !special);
    placeRegions();

    if (selected) {
        for (const Row& row : std::as_const(m_shown))
            if (row.sameKey(*selected)) {
                m_canvas->select(row, false);
                showDetail(row);
                return;
            }
    }
    const QList<WalletSection>& drawn = m_canvas->sections();
    for (int s = 0; s < drawn.size(); ++s)
        if (!drawn[s].rows.isEmpty()) {
            const Row first = drawn[s].rows.first();
            m_canvas->select(WalletCanvas::Path {s, 0}, false);
            showDetail(first);
            return;
        }
    showDetail(std::nullopt);
}

void MainView::showDetail(const std::optional<Row>& row)
{
    m_detailRow = row;
    if (m_seams.showDetail)
        m_seams.showDetail(m_detail, row);
    else if (auto* standIn = dynamic_cast<DetailStandIn*>(m_detail))
        standIn->showRow(row, now());
}

void MainView::securityFigures()
{
    const MainData& d = *m_data;
    m_leakSwitch->setChecked(VaultSession::leakCheckOn());
    m_lastLogins = int(std::count_if(d.entries.begin(), d.entries.end(),
        [](const VaultEntry& e) { return !e.trashed && e.record.kind == Kind::login; }));
    const QList<QList<VaultEntry>> dups = m_seams.duplicates ? m_seams.duplicates(d.entries) : QList<QList<VaultEntry>>();
    const bool onHealth = m_shelf.which == Shelf::Case::health;
    m_mergeButton->setVisible(onHealth && !dups.isEmpty());
    m_checkAllButton->setVisible(onHealth);
    const int fixable = onHealth && m_seams.fixable ? m_seams.fixable(d.entries) : 0;
    m_fixButton->setVisible(fixable > 0);
    m_fixButton->setTitle(fixTitle(fixable));
    m_mergeButton->setTitle(mergeTitle(int(dups.size())));
    m_lastPoints = m_seams.score ? m_seams.score(d.entries, d.findings) : 100;
    m_score->setText(scoreLine(m_lastPoints, m_lastLogins));
}

void MainView::showHealth(int points, int logins)
{
    using C = Shelf::Case;
    const bool shelfFits = m_shelf.which == C::brand || m_shelf.which == C::health
        || (m_shelf.which == C::everything && (!m_kindFilter || m_kindFilter == Kind::login));
    // Without a score there is nothing for the card to say.
    if (logins <= 0 || !shelfFits || !m_seams.score) {
        m_health->hide();
        return;
    }
    m_health->setVisible(searchText().isEmpty());
    const QString word = healthWord(points);
    m_healthWord->setText(word);
    m_healthPress->setAccessibleName(VaultL::t(QStringLiteral("Security score %1 out of 100, %2. Open the Security check")
                                                   .arg(points)
                                                   .arg(word),
        QStringLiteral("نتيجة الأمان ") + VaultL::n(points) + QStringLiteral(" من 100، ") + word
            + QStringLiteral(". افتح فحص الأمان")));
    static_cast<QNLabel*>(m_healthWord)->setColor(QNScoreRing::color(points));
    m_healthBar->setFraction(points / 100.0);
    if (m_countedScore == points) {
        m_healthNumber->setText(VaultL::n(points));
        return;
    }
    m_countedScore = points;
    m_healthNumber->setText(QStringLiteral("0"));
    // In the app's digits all the way, so the number the count ends on is the one the Security
    // check shows.
    QNMotion::countUp(m_healthNumber, points, [](double v) { return VaultL::n(qint64(std::round(v))); });
}

void MainView::fillNotices(bool searching)
{
    while (QLayoutItem* item = m_noticesBox->takeAt(0)) {
        if (QWidget* gone = item->widget()) {
            // Hidden at once: a chip may be the one whose click led here, so it goes later.
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
    if (m_shelf.which != Shelf::Case::everything || m_kindFilter || searching || !m_seams.setupSteps
        || AppConfig::defaults().value(QStringLiteral("setup.hidden")).toBool()) {
        m_notices->hide();
        return;
    }
    const QList<MainSeams::Step> steps = m_seams.setupSteps();
    QList<MainSeams::Step> remaining;
    for (const auto& step : steps)
        if (!step.done)
            remaining.append(step);
    if (remaining.isEmpty()) {
        m_notices->hide();
        return;
    }
    const MainSeams::Step first = remaining.first();
    const int total = int(steps.size());
    const int done = total - int(remaining.size());
    auto* notice = new QNNotice(VaultL::t(QStringLiteral("%1 of %2 done. ").arg(done).arg(total),
                                    VaultL::n(done) + QStringLiteral(" من ") + VaultL::n(total)
                                        + QStringLiteral(" تمّت. "))
            + first.line,
        QNTone::info, VaultL::t(QStringLiteral("Next: "), QStringLiteral("التالي: ")) + first.title, amp(first.button),
        false);
    QPointer<MainView> self(this);
    notice->onAction = [self, command = first.command] {
        if (self)
            self->runSetup(command);
    };
    if (notice->actionButton())
        notice->actionButton()->setToolTip(plainTip(first.title));
    auto* all = new QNButton(lt("See all steps", "كل الخطوات"), QNButton::Kind::quiet, QNButton::Size::small);
    all->setToolTip(lt("Open the overview: every set-up step, security and storage",
        "افتح النظرة العامة: كل خطوات الإعداد والأمان والتخزين"));
    connect(all, &QPushButton::clicked, this, [this] { openOverview(); });
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(QNSpace::s));
    box->addWidget(notice, 1);
    box->addWidget(all, 0);
    m_noticesBox->addWidget(row);
    m_notices->show();
}

void MainView::runSetup(MainSeams::SetupCommand command)
{
    using S = MainSeams::SetupCommand;
    switch (command) {
    case S::bringIn: bringIn(); break;
    case S::bringInKeys: bringInKeys(); break;
    case S::bringInNotes: bringInNotes(); break;
    case S::scanComputer: scanComputer(); break;
    case S::saveKit: saveKit(); break;
    case S::allowFilling: allowFilling(); break;
    case S::showPlans: showPlansFromGuide(); break;
    }
}

void MainView::showEmpty(bool)
{
    QLayout* box = m_emptyBox->layout();
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* gone = item->widget()) {
            // Hidden at once: a chip may be the one whose click led here, so it goes later.
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
    const EmptyState state = emptyState(m_shelf, m_kindFilter, searchText(), *m_data);
    box->addWidget(new QNEmptyState(state.symbol, state.title, state.message, nullptr, m_emptyBox));
}

// --- Shelf bar ---

void MainView::fillShelves()
{
    QHBoxLayout* row = m_shelfBar->chips();
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* gone = item->widget()) {
            // Hidden at once: a chip may be the one whose click led here, so it goes later.
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
    m_chipViews.clear();
    m_chipShelves.clear();
    m_menuChips.clear();
    if (m_countedFrom != m_data)
        countShelvesFor(m_data);
    const QList<Chip> chips = MainList::chips(m_counts, m_shelf, m_kindFilter, m_seams);
    for (const Chip& chip : chips) {
        auto* view = new QNChip(amp(chip.label), chip.symbol);
        view->setOn(chip.on);
        view->setToolTip(plainTip(chip.tooltip));
        if (chip.shelf) {
            const int index = int(m_chipShelves.size());
            m_chipShelves.append(*chip.shelf);
            connect(view, &QPushButton::clicked, this, [this, index] { chipPressed(index); });
        } else {
            const int index = int(m_menuChips.size());
            m_menuChips.append(chip.items);
            connect(view, &QPushButton::clicked, this, [this, index, view] { popOnce(chipMenu(index), view); });
        }
        row->addWidget(view);
        m_chipViews.append(view);
    }
    row->addStretch(1);

    QHBoxLayout* trailing = m_shelfBar->trailing();
    while (QLayoutItem* item = trailing->takeAt(0)) {
        if (QWidget* gone = item->widget()) {
            // Hidden at once: a chip may be the one whose click led here, so it goes later.
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
    m_trailingViews.clear();
    using C = Shelf::Case;
    const auto kindFor = [this](bool chosen) { return chosen ? QNButton::Kind::secondary : QNButton::Kind::quiet; };
    auto* overview = new QNButton(lt("Overview", "نظرة عامة"), kindFor(m_shelf.which == C::overview),
        QNButton::Size::small, QStringLiteral("chart.bar.xaxis"));
    overview->setToolTip(lt("Your Rariv at a glance: getting set up, security, storage and your Quenor apps",
        "Rariv في لمحة: الإعداد والأمان والتخزين وتطبيقات Quenor"));
    connect(overview, &QPushButton::clicked, this, [this] { openOverview(); });
    const int n = securityCount(*m_data);
    auto* security = new QNButton(counted(lt("Security check", "فحص الأمان"), n), kindFor(m_shelf.which == C::health),
        QNButton::Size::small, QStringLiteral("checkmark.shield"));
    security->setToolTip(n > 0 ? VaultL::t(QStringLiteral("%1 to look at: reused, weak or leaked passwords and more").arg(n),
                                     VaultL::n(n) + QStringLiteral(" للمراجعة: كلمات مرور مكررة أو ضعيفة أو مسرّبة وغيرها"))
                               : lt("Check your passwords: reused, weak or leaked",
                                   "افحص كلمات مرورك: المكررة أو الضعيفة أو المسرّبة"));
    connect(security, &QPushButton::clicked, this, [this] { openHealthShelf(); });
    const int m = sharingCount(*m_data);
    auto* sharing = new QNButton(counted(lt("Sharing", "المشاركة"), m),
        kindFor(m_shelf.which == C::shared || m_shelf.which == C::requests || m_shelf.which == C::links),
        QNButton::Size::small, QStringLiteral("person.2"));
    sharing->setToolTip(lt("Shared with me, requests and the one-time links you sent",
        "المشترك معي والطلبات والروابط لمرة واحدة التي أرسلتها"));
    connect(sharing, &QPushButton::clicked, this, [this, sharing] { popOnce(sharingMenu(), sharing); });
    auto* trash = new QNIconButton(QStringLiteral("trash"),
        lt("The Trash and the computer's Trash", "المهملات ومهملات الحاسوب"));
    trash->setLit(m_shelf.which == C::trash || m_shelf.which == C::macTrash);
    trash->setToolTip(trash->accessibleName());
    connect(trash, &QPushButton::clicked, this, [this, trash] { popOnce(trashMenu(), trash); });
    auto* settings = new QNIconButton(QStringLiteral("gearshape"), lt("Settings and storage", "الإعدادات والتخزين"));
    if (m_data->usage)
        settings->setToolTip(VaultL::t(QStringLiteral("Settings"), QStringLiteral("الإعدادات")) + dot()
            + UI::usage(m_data->usage->used, m_data->usage->allowance));
    else
        settings->setToolTip(settings->accessibleName());
    connect(settings, &QPushButton::clicked, this, [this, settings] { popOnce(settingsMenu(), settings); });
    for (QWidget* b : std::initializer_list<QWidget*> {overview, security, sharing, trash, settings}) {
        trailing->addWidget(b);
        m_trailingViews.append(b);
    }
}

void MainView::countShelvesFor(const MainList::Data& data)
{
    // Brands, categories and smart lists read every item: a large vault counts on the thread
    // pool, and the bar keeps its last counts until the new ones arrive.
    constexpr qsizetype countHere = 2000;
    if (data->entries.size() < countHere) {
        m_counts = countShelves(*data, m_seams, now());
        m_countedFrom = data;
        return;
    }
    if (m_counting == data)
        return;
    m_counting = data;
    // The pool gets plain values only: the slots' answers are read here first.
    MainSeams values;
    if (m_seams.familyEmails)
        values.familyEmails = [emails = m_seams.familyEmails()] { return emails; };
    if (m_seams.lastUsed) {
        QHash<QUuid, double> used;
        for (const VaultEntry& e : data->entries)
            if (const auto at = m_seams.lastUsed(e.id))
                used.insert(e.id, *at);
        values.lastUsed = [used](const QUuid& id) {
            const auto it = used.constFind(id);
            return it == used.constEnd() ? std::nullopt : std::optional<double>(*it);
        };
    }
    QMap<QString, int> providers;
    for (const VaultEntry& e : data->entries)
        if (!e.trashed)
            if (const auto p = e.record.provider())
                ++providers[*p];
    const double at = now();
    auto* watcher = new QFutureWatcher<MainList::ShelfCounts>(this);
    QPointer<MainView> self(this);
    connect(watcher, &QFutureWatcher<MainList::ShelfCounts>::finished, this, [self, watcher, data, providers] {
        watcher->deleteLater();
        if (!self || self->m_counting != data)
            return;
        self->m_counts = watcher->result();
        self->m_counts.providers = providers;
        self->m_countedFrom = data;
        self->m_counting.reset();
        if (self->m_data == data)
            self->fillShelves();
    });
    watcher->setFuture(QtConcurrent::run([data, values, at] { return countShelves(*data, values, at); }));
}

void MainView::chipPressed(int index)
{
    if (index < 0 || index >= m_chipShelves.size())
        return;
    choose(m_chipShelves[index]);
}

QMenu* MainView::chipMenu(int menuChip)
{
    if (menuChip < 0 || menuChip >= m_menuChips.size())
        return nullptr;
    m_chipMenuItems = m_menuChips[menuChip];
    auto* menu = new QMenu(this);
    for (int i = 0; i < m_chipMenuItems.size(); ++i) {
        const ShelfItem& item = m_chipMenuItems[i];
        QAction* action = menu->addAction(amp(counted(item.name, item.count)), this, [this, i] { pickChipMenu(i); });
        action->setCheckable(true);
        action->setChecked(item.shelf == m_shelf);
    }
    return menu;
}

void MainView::pickChipMenu(int item)
{
    if (item < 0 || item >= m_chipMenuItems.size())
        return;
    const Shelf s = m_chipMenuItems[item].shelf;
    using C = Shelf::Case;
    if (s.which == C::provider || s.which == C::brand || s.which == C::category || s.which == C::smart) {
        m_shelf = s;
        reload(false);
    } else {
        choose(s);
    }
}

namespace {
void shelfItems(QMenu* menu, const QList<ShelfItem>& items, const Shelf& current, MainView* view)
{
    for (const ShelfItem& item : items) {
        const QString title = item.shelf.title();
        QAction* action = menu->addAction(symbolIcon(ShelfRow::outline(item.shelf.symbol())),
            amp(counted(title, item.count)), view, [view, title] { view->menuShelf(title); });
        action->setData(title);
        action->setCheckable(true);
        action->setChecked(item.shelf == current);
    }
}
} // namespace

QMenu* MainView::sharingMenu()
{
    auto* menu = new QMenu(this);
    shelfItems(menu, sharingItems(*m_data), m_shelf, this);
    menu->addSeparator();
    menu->addAction(symbolIcon(QStringLiteral("tray.and.arrow.down")), lt("Ask someone for…", "اطلب من شخص…"), this,
        [this] { askSomeone(); });
    return menu;
}

QMenu* MainView::trashMenu()
{
    auto* menu = new QMenu(this);
    shelfItems(menu, trashItems(*m_data), m_shelf, this);
    return menu;
}

QMenu* MainView::settingsMenu()
{
    auto* menu = new QMenu(this);
    if (m_data->usage) {
        menu->addAction(UI::usage(m_data->usage->used, m_data->usage->allowance))->setEnabled(false);
        menu->addSeparator();
    }
    menu->addAction(symbolIcon(QStringLiteral("gearshape")), lt("Settings…", "الإعدادات…"), this,
        [this] { openSettings(); });
    menu->addAction(symbolIcon(QStringLiteral("square.and.arrow.down")),
        lt("Bring in passwords…", "إحضار كلمات المرور…"), this, [this] { bringIn(); });
    return menu;
}

void MainView::popOnce(QMenu* menu, QWidget* under)
{
    if (!menu)
        return;
    // Built for this press alone: it goes once it closes, whatever closed it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!under) {
        menu->deleteLater();
        return;
    }
    popUnder(menu, under);
}

void MainView::menuShelf(const QString& title)
{
    using C = Shelf::Case;
    for (const C which : {C::shared, C::requests, C::links, C::trash, C::macTrash})
        if (Shelf::fixed(which).title() == title) {
            choose(Shelf::fixed(which));
            return;
        }
}

void MainView::popUnder(QMenu* menu, QWidget* under)
{
    if (!menu || !under)
        return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QPoint at(rtl ? under->width() - menu->sizeHint().width() : 0, under->height() + int(QNSpace::xs));
    menu->popup(under->mapToGlobal(at));
}

void MainView::openOverview()
{
    m_shelf = Shelf::fixed(Shelf::Case::overview);
    m_kindFilter.reset();
    reload(false);
}

void MainView::openHealthShelf()
{
    m_shelf = Shelf::fixed(Shelf::Case::health);
    m_kindFilter.reset();
    reload(false);
}

// --- Kind segments ---

void MainView::pickKind(int index)
{
    if (index >= 0 && index < kindOrder.size()) {
        m_kindFilter = kindOrder[index];
        m_shelf = afterKindPick(m_shelf, m_kindFilter);
        reload(false);
        return;
    }
    if (index != moreSegment)
        return;
    QMenu* menu = moreMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MainView> self(this);
    connect(menu, &QMenu::aboutToHide, this, [self] {
        // After a chosen item has run: the segments show the state again.
        QTimer::singleShot(0, self, [self] {
            if (!self)
                return;
            const int segment = segmentOf(self->m_shelf, self->m_kindFilter);
            if (self->m_kinds->selected() != segment)
                self->m_kinds->select(segment, false);
        });
    });
    const QPoint at(m_kinds->width() - 60, m_kinds->height() + int(QNSpace::xs));
    menu->popup(m_kinds->mapToGlobal(at));
}

QMenu* MainView::moreMenu()
{
    auto* menu = new QMenu(this);
    for (const KindItem& item : moreKinds(*m_data, m_kindFilter)) {
        const Kind kind = item.kind;
        QAction* action = menu->addAction(
            symbolIcon(VaultRecord::symbol(kind)), amp(item.title), this, [this, kind] { pickMoreKind(kind); });
        action->setCheckable(true);
        action->setChecked(item.ticked);
    }
    return menu;
}

void MainView::pickMoreKind(Kind kind)
{
    m_kindFilter = kind;
    m_shelf = afterMoreKind(m_shelf);
    reload(false);
}

// --- Navigation ---

void MainView::choose(const Shelf& shelf)
{
    std::tie(m_shelf, m_kindFilter) = chosen(shelf);
    reload(false);
}

void MainView::select(const QUuid& id)
{
    selectKey(Row::key(id));
}

void MainView::selectKey(const QString& key)
{
    for (const Row& row : std::as_const(m_shown))
        if (row.key() == key) {
            m_canvas->select(key, true);
            showDetail(row);
            return;
        }
}

bool MainView::hasRow(const QUuid& id) const
{
    const QString key = Row::key(id);
    return std::any_of(m_shown.begin(), m_shown.end(), [&](const Row& row) { return row.key() == key; });
}

void MainView::offerUndo(const QString& message, Undo undo)
{
    QPointer<MainView> self(this);
    VaultSession* session = &m_session;
    m_undoBar->show(message, [self, session, undo = std::move(undo)] { runUndo(self, session, undo); });
    placeRegions();
}

void MainView::demoUndo()
{
    m_undoBar->demoPress();
}

void MainView::startSearch(const QString& text)
{
    const QSignalBlocker quiet(m_search);
    m_search->setText(text);
    reload(false);
    m_search->setFocus();
    m_search->setCursorPosition(int(text.size()));
}

void MainView::focusSearch()
{
    m_shelf = Shelf::fixed(Shelf::Case::everything);
    m_kindFilter.reset();
    reload(false);
    m_search->setFocus();
}

void MainView::focusSearchField()
{
    m_search->setFocus();
}

QStringList MainView::titles() const
{
    QStringList out;
    for (const Row& row : m_shown)
        if (row.isEntry())
            out.append(row.entry().record.title);
    return out;
}

// --- Commands ---

void MainView::showNew()
{
    QWidget* found = UI::firstDescendant(
        this, [](QWidget* w) { return w->objectName() == QStringLiteral("newButton"); });
    if (auto* button = qobject_cast<QAbstractButton*>(found); button && !button->isHidden())
        popUnder(m_newMenu, button);
}

void MainView::newRecord(const QString& raw)
{
    if (const auto kind = fromRaw<Kind>(raw))
        add(*kind);
}

void MainView::addOfKind(Kind kind)
{
    if (kind == Kind::file)
        addFiles();
    else
        add(kind);
}

void MainView::afterSave(const Shelf& shelf, std::optional<Kind> filter, const std::optional<QUuid>& id)
{
    m_shelf = shelf;
    m_kindFilter = filter;
    reload(false);
    if (id)
        select(*id);
}

void MainView::add(Kind kind)
{
    QPointer<MainView> self(this);
    switch (kind) {
    case Kind::card:
        addCard(VaultCardKind::bank);
        return;
    case Kind::identity:
        addCard(VaultCardKind::idCard);
        return;
    case Kind::membership:
        addCard(VaultCardKind::membership);
        return;
    case Kind::bank:
        if (m_seams.bankImport)
            m_seams.bankImport(window(), [self](std::optional<QUuid> id) {
                if (self)
                    self->afterSave(Shelf::fixed(Shelf::Case::everything), Kind::bank, id);
            });
        return;
    default:
        if (m_seams.editRecord)
            m_seams.editRecord(VaultRecord(kind, QString(), std::nullopt, QString(), std::nullopt), window(),
                [self, kind](const VaultEntry& saved) {
                    if (self)
                        self->afterSave(Shelf::fixed(Shelf::Case::everything), kind, saved.id);
                });
    }
}

void MainView::newCard(const QString& raw)
{
    if (const auto kind = fromRaw<VaultCardKind>(raw))
        addCard(*kind);
}

void MainView::addCard(VaultCardKind kind)
{
    if (!m_seams.editCard)
        return;
    QPointer<MainView> self(this);
    m_seams.editCard(kind, window(), [self](const VaultEntry& saved) {
        if (self)
            self->afterSave(Shelf::fixed(Shelf::Case::everything), saved.record.kind, saved.id);
    });
}

void MainView::newFromTemplate(const QString& id)
{
    const auto found = VaultTemplate::find(id);
    if (!found || !m_seams.editRecord)
        return;
    QPointer<MainView> self(this);
    const VaultRecord::Place place = found->place;
    m_seams.editRecord(found->make(), window(), [self, place](const VaultEntry& saved) {
        if (self)
            self->afterSave(Shelf::ofPlace(place), std::nullopt, saved.id);
    });
}

#define MAIN_SHEET(name, slot)                                                                                         \
    void MainView::name()                                                                                              \
    {                                                                                                                  \
        if (m_seams.slot)                                                                                              \
            m_seams.slot(window());                                                                                    \
    }
MAIN_SHEET(bringIn, bringIn)
MAIN_SHEET(bringInKeys, bringInKeys)
MAIN_SHEET(bringInNotes, bringInNotes)
MAIN_SHEET(scanComputer, scanComputer)
MAIN_SHEET(checkAll, checkAll)
MAIN_SHEET(tidyUp, tidyUp)
MAIN_SHEET(sortProjects, sortProjects)
MAIN_SHEET(askSomeone, askSomeone)
MAIN_SHEET(showPlansFromGuide, plans)
MAIN_SHEET(openSettings, settings)
#undef MAIN_SHEET

namespace {
QCoro::Task<void> saveKitTask(QPointer<MainView> view, QString email)
{
    const std::optional<QByteArray> bytes = co_await SecretKeyStore::shared().load(email);
    if (!view || !bytes || !view->window())
        co_return;
    if (const auto key = SecretKey::fromBytes(*bytes))
        EmergencyKit::save(email, *key, view->window());
}
} // namespace

void MainView::saveKit()
{
    const auto email = VaultSession::email();
    if (!window() || !email)
        return;
    saveKitTask(QPointer<MainView>(this), *email);
}

void MainView::allowFilling()
{
    QPointer<MainView> self(this);
    const auto answered = [self](bool on) {
        if (!self)
            return;
        // Filling reads other apps through the accessibility bus; only the person turns it on.
        if (!on)
            Toast::show(PageFields::turnOnAssistiveText(), QStringLiteral("checkmark.circle.fill"), self->window());
        if (self->m_seams.fillOn)
            self->m_seams.fillOn();
    };
    if (m_seams.assistiveOn)
        m_seams.assistiveOn(answered);
}

void MainView::iconsArrived()
{
    // Only the list shows site icons: the light reload of typing, and none while the Overview or
    // the Trash backup covers the list.
    if (isVisible() && !m_canvasColumn->isHidden())
        reload(true);
}

void MainView::warn(const std::exception& error)
{
    Toast::warn(errorText(error), window());
}

namespace {
QCoro::Task<void> refreshTask(QPointer<MainView> view, VaultSession* session)
{
    try {
        co_await session->refresh();
    } catch (const std::exception& error) {
        Toast::warn(errorText(error), view ? view->window() : nullptr);
    }
}
QCoro::Task<void> leakTask(VaultSession* session)
{
    co_await session->checkLeaks();
}
} // namespace

void MainView::refresh()
{
    refreshTask(QPointer<MainView>(this), &m_session);
}

void MainView::leakSwitched(bool on)
{
    VaultSession::setLeakCheckOn(on);
    if (!on) {
        m_session.setLeaked({});
        reload(false);
        return;
    }
    leakTask(&m_session);
}

// --- Files ---

void MainView::addFiles()
{
    if (!window())
        return;
    auto* dialog = new QFileDialog(window());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setLabelText(QFileDialog::Accept, lt("Lock and add", "اقفل وأضِف"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MainView> self(this);
    connect(dialog, &QFileDialog::filesSelected, this, [self](const QStringList& files) {
        if (self)
            self->upload(files);
    });
    dialog->open();
}

bool MainView::dropFiles(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths)
        if (Desktop::isRegularFile(path))
            files.append(path);
    if (files.isEmpty())
        return false;
    upload(files);
    return true;
}

void MainView::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls()) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }
}

void MainView::dropEvent(QDropEvent* e)
{
    QStringList paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    if (dropFiles(paths)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

QCoro::Task<void> MainView::upload(QStringList files)
{
    QPointer<MainView> self(this);
    VaultSession* session = &m_session;
    QWidget* over = window();
    const int n = int(files.size());
    try {
        const VaultSpace space = co_await session->space(QStringLiteral("vault"));
        for (int i = 0; i < n; ++i) {
            const QString name = QFileInfo(files[i]).fileName();
            Toast::show(VaultL::t(QStringLiteral("Locking ") + name + QStringLiteral(" on this computer…"),
                            QStringLiteral("جارٍ قفل ") + name + QStringLiteral(" على هذا الحاسوب…")),
                QStringLiteral("lock.fill"), self ? self->window() : nullptr);
            const QString title = n != 1
                ? VaultL::t(QStringLiteral("Syncing %1 files").arg(n),
                    QStringLiteral("مزامنة ")
                        + VaultL::count(n, {}, {},
                            {QStringLiteral("ملف واحد"), QStringLiteral("ملفين"), QStringLiteral("ملفات"),
                                QStringLiteral("ملفًا")}))
                : VaultL::t(QStringLiteral("Syncing ") + name, QStringLiteral("مزامنة ") + name);
            auto last = std::make_shared<double>(-1.0);
            const auto progress = [last, i, n, title](double f) {
                const double total = (i + f) / n;
                if (total - *last < 0.05 && f < 1.0)
                    return;
                *last = total;
                QMetaObject::invokeMethod(
                    qApp,
                    [title, total] {
                        TavioStatus::report({TavioStatus::State::syncing, title, total}, VaultTime::now());
                    },
                    Qt::QueuedConnection);
            };
            co_await space.saveFile(files[i], std::nullopt, QString(), progress);
        }
        const QString closing = n == 1
            ? VaultL::t(QFileInfo(files.first()).fileName() + QStringLiteral(" is locked in your Rariv."),
                QFileInfo(files.first()).fileName() + QStringLiteral(" مقفل في Rariv."))
            : VaultL::t(QStringLiteral("%1 files are locked in your Rariv.").arg(n),
                VaultL::count(n, {}, {},
                    {QStringLiteral("ملف واحد"), QStringLiteral("ملفان"), QStringLiteral("ملفات"), QStringLiteral("ملفًا")})
                    + QStringLiteral(" مقفلة في Rariv."));
        Toast::show(closing, QStringLiteral("lock.fill"), self ? self->window() : nullptr);
        if (self) {
            self->m_shelf = Shelf::fixed(Shelf::Case::everything);
            self->m_kindFilter = Kind::file;
        }
        co_await session->refresh();
    } catch (const std::exception& error) {
        Toast::warn(errorText(error), self ? self->window() : over);
    }
    session->reportToTavio();
}

// --- Merging duplicates ---

QCoro::Task<void> MainView::mergeDuplicates()
{
    if (!m_seams.duplicates || !m_seams.merge)
        co_return;
    const QList<QList<VaultEntry>> groups = m_seams.duplicates(m_session.snapshot().entries);
    if (groups.isEmpty())
        co_return;
    QPointer<MainView> self(this);
    VaultSession* session = &m_session;
    const auto merge = m_seams.merge;
    QList<std::pair<VaultEntry, VaultEntry>> replaced;
    QList<VaultEntry> trashed;
    try {
        for (const QList<VaultEntry>& group : groups) {
            const auto [keep, record] = merge(group);
            const VaultSpace space = co_await session->space(keep.space);
            if (!(record == keep.record)) {
                const VaultEntry saved = co_await space.save(record, keep);
                replaced.append({keep, saved});
            }
            for (const VaultEntry& entry : group) {
                if (entry.id == keep.id)
                    continue;
                co_await space.trash(entry);
                trashed.append(entry);
            }
        }
        co_await session->refresh();
    } catch (const std::exception& error) {
        Toast::warn(errorText(error), self ? self->window() : nullptr);
        co_return;
    }
    if (!self)
        co_return;
    const int g = int(groups.size());
    const int t = int(trashed.size());
    const QString message = VaultL::t(QStringLiteral("Merged %1 %2. %3 extra %4 in the Trash.")
                                          .arg(g)
                                          .arg(g == 1 ? QStringLiteral("login") : QStringLiteral("logins"))
                                          .arg(t)
                                          .arg(t == 1 ? QStringLiteral("copy is") : QStringLiteral("copies are")),
        QStringLiteral("دُمج ")
            + VaultL::count(g, {}, {},
                {QStringLiteral("تسجيل دخول واحد"), QStringLiteral("تسجيلا دخول"), QStringLiteral("تسجيلات دخول"),
                    QStringLiteral("تسجيل دخول")})
            + QStringLiteral(". ")
            + VaultL::count(t, {}, {},
                {QStringLiteral("نسخة زائدة واحدة"), QStringLiteral("نسختان زائدتان"), QStringLiteral("نسخ زائدة"),
                    QStringLiteral("نسخة زائدة")})
            + QStringLiteral(" في المهملات."));
    self->offerUndo(message, [session, replaced, trashed]() -> QCoro::Task<void> {
        for (const VaultEntry& entry : trashed) {
            const VaultSpace space = co_await session->space(entry.space);
            co_await space.untrash(entry);
        }
        for (const auto& [before, after] : replaced) {
            const VaultSpace space = co_await session->space(before.space);
            co_await space.save(before.record, after);
        }
    });
}

// --- Entrance ---

void MainView::arrive()
{
    placeRegions();
    QList<QWidget*> panes;
    for (QWidget* view : {static_cast<QWidget*>(m_shelfBar), m_canvasColumn, m_detail, m_dashboard, m_trashBackup})
        if (!view->isHidden())
            panes.append(view);
    QNMotion::stagger(panes, 10, 0);
    QList<QWidget*> tiles;
    for (WalletTile* tile : m_canvas->visibleTiles().mid(0, 16))
        tiles.append(tile);
    QNMotion::stagger(tiles, 6, 0.08);
}
