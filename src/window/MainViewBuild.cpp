/*
 * Builds the view's widgets a single time and places them by hand. build() makes the toolbar, the
 * shelf bar, the list column and the panes, and wires their signals to commands defined elsewhere
 * in the class, such as reload(), showDetail() and pickKind(). The view gets no layout of its own
 * here: placeRegions() works out the geometry of its direct children, on each resize and again in
 * arrive(), so it needs build() to have run first. Only the inside of the list column is left to
 * Qt layouts.
 */
#include "window/MainView.h"

#include "app/session/VaultSession.h"
#include "app/views/CardPress.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "core/cards/VaultCardKinds.h"
#include "core/records/VaultTemplate.h"
#include "design/QNKitFrame.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/Hairline.h"
#include "design/surfaces/QNSurface.h"
#include "design/surfaces/QNViews.h"
#include "design/tokens/QNBlend.h"
#include "design/windows/QNToolbar.h"
#include "detail/SiteIcons.h"
#include "text/VaultL.h"
#include "window/DetailStandIn.h"
#include "window/MainViewParts.h"
#include "window/UndoBar.h"
#include "window/WalletCanvas.h"
#include "window/WalletTile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QVBoxLayout>

using namespace MainList;
using MainViewParts::symbolIcon;
using VaultL::lt;

// --- Building ---

void MainView::build()
{
    setAttribute(Qt::WA_StyledBackground, false);
    QNBlendBackdrop::fill(this);

    // The order matters for stacking: Qt puts a newer child above its older siblings, so the panes
    // made last can cover the list column.
    buildToolbar();
    m_shelfBar = new WalletShelfBar(this);
    buildListColumn();
    buildPanes();
    setAcceptDrops(true);
}

// Makes the controls without a parent, then hands them to QNToolbar in two lists, the kind
// segments in the first and search, New and Lock in the second.
void MainView::buildToolbar()
{
    // pickKind() is told only an index, so the order of these labels and the mapping in pickKind()
    // must change together.
    m_kinds = new QNSegmented({lt("Everything", "كل شيء"), lt("Passwords", "كلمات المرور"), lt("Cards", "البطاقات"),
                                  lt("Codes", "الرموز"), lt("Keys", "المفاتيح"), lt("Notes", "الملاحظات"),
                                  lt("Files", "الملفات"), lt("More", "المزيد")},
        {}, 0);
    m_kinds->setToolTip(lt("Show one kind of thing, or everything", "اعرض نوعًا واحدًا، أو كل شيء"));
    m_kinds->setAccessibleName(lt("Kinds", "الأنواع"));
    // onChange is a plain callback, which Qt does not disconnect when the view goes. The QPointer
    // turns null then, and a late call does nothing.
    QPointer<MainView> self(this);
    m_kinds->onChange = [self](int index) {
        if (self)
            self->pickKind(index);
    };
    m_search = new QLineEdit;
    m_search->setPlaceholderText(lt("Search everything", "ابحث في كل شيء"));
    m_search->setAccessibleName(m_search->placeholderText());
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
    // textChanged also fires when code sets the text, unlike textEdited, so filling the field from
    // code reloads the list as typing does.
    connect(m_search, &QLineEdit::textChanged, this, [this] { reload(true); });
    // Site icons that arrived redraw the list's tiles, once per burst.
    connect(&SiteIcons::shared(), &SiteIcons::VaultSiteIconsArrived, this, [this] { iconsArrived(); });
    m_newButton = new QNButton(lt("New", "جديد"), QNButton::Kind::primary, QNButton::Size::small, QStringLiteral("plus"));
    m_newButton->setObjectName(QStringLiteral("newButton"));
    m_newButton->setAccessibleName(lt("New: add a password, card, code, note or file",
        "جديد: أضِف كلمة مرور أو بطاقة أو رمزًا أو ملاحظة أو ملفًا"));
    m_newButton->setToolTip(lt("Add a password, card, code, key, note or file",
        "أضِف كلمة مرور أو بطاقة أو رمزًا أو مفتاحًا أو ملاحظة أو ملفًا"));
    // The menu is built further down, after this connection. That works because the lambda reads
    // m_newMenu at the press, not here.
    connect(m_newButton, &QPushButton::clicked, this, [this] { popUnder(m_newMenu, m_newButton); });
    m_lock = UI::iconButton(QStringLiteral("lock"), lt("Lock now", "اقفل الآن"), [this] { m_session.lock(); });
    m_toolbar = new QNToolbar({m_kinds}, {m_search, m_newButton, m_lock}, false, this);
    m_newMenu = buildNewMenu();
}

// The list column: its header (title, count, health card, security bar, notices), the tiles and the
// empty box.
void MainView::buildListColumn()
{
    m_canvasColumn = new QWidget(this);
    m_listHeader = new QWidget(m_canvasColumn);
    m_listHeader->setObjectName(QStringLiteral("listHeader"));
    m_listTitle = new QNLabel(lt("Everything", "كل شيء"), QNBlend::serif(QNBlend::pageSize, QString()), QNBlend::text());
    // Left on automatic, a QLabel would render a title that looks like HTML as rich text. Plain
    // text shows it letter for letter.
    m_listTitle->setTextFormat(Qt::PlainText);
    m_listTitle->setWordWrap(true);
    m_listCount = new QNLabel(QString(), QNType::number(QNType::Role::footnote, QFont::Normal), QN::text3());
    m_listCount->setTextFormat(Qt::PlainText);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(m_listTitle, 0, Qt::AlignBottom);
    titleRow->addWidget(m_listCount, 0, Qt::AlignBottom);

    // Has to run before the header row below, which adds m_health. In the same way
    // buildSecurityBar() must come before the header layout takes m_securityBar.
    buildHealthCard();

    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(12);
    headerRow->addLayout(titleRow);
    headerRow->addStretch(1);
    headerRow->addWidget(m_health, 0, Qt::AlignVCenter);

    buildSecurityBar();

    m_notices = new QWidget(m_listHeader);
    m_noticesBox = new QVBoxLayout(m_notices);
    m_noticesBox->setContentsMargins(0, 0, 0, 0);
    m_noticesBox->setSpacing(8);

    // Adding headerRow to this layout makes m_listHeader the parent of the title, the count and
    // the health card, which were created without one.
    auto* header = new QVBoxLayout(m_listHeader);
    header->setContentsMargins(24, 16, 24, 4);
    header->setSpacing(12);
    header->addLayout(headerRow);
    header->addWidget(m_securityBar);
    header->addWidget(m_notices);

    m_canvas = new WalletCanvas(m_canvasColumn);
    // The canvas holds on to the view's own m_seams by pointer. The lambda reads m_data at each
    // call, so a newer snapshot counts without setting the context again; while m_data is null it
    // reports no problems.
    m_canvas->setContext(
        &m_seams,
        [this](const VaultEntry& e) { return m_data ? m_data->problemsOf(e) : QList<VaultHealth::Problem>(); },
        Clock());
    // A selection in the canvas builds its pane at once, as afterFrame keeps its default of false;
    // waiting a frame is meant for keystrokes.
    m_canvas->onSelect = [this](const std::optional<Row>& row) { showDetail(row); };
    m_canvas->onAdd = [this](Kind kind) { addOfKind(kind); };
    auto* column = new QVBoxLayout(m_canvasColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_listHeader);
    // The stretch of 1 gives the tiles all the height the header leaves, so a growing header
    // shrinks the canvas.
    column->addWidget(m_canvas, 1);
    // A child of the column but deliberately not in its layout: it floats over the canvas, and
    // placeRegions() centres it. The fixed width below means adjustSize() can change only its
    // height.
    m_emptyBox = new QWidget(m_canvasColumn);
    auto* empty = new QVBoxLayout(m_emptyBox);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(4);
    m_emptyBox->setFixedWidth(312);
}

// The word and the number start blank and stay so until figures are set; only the symbol, the bar
// and the press are complete here.
void MainView::buildHealthCard()
{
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
    // Kept in a local first because m_healthPress is a plain QWidget pointer, which has no clicked
    // signal to connect to.
    auto* press = CardPress::cover(m_health, lt("Open the Security check", "افتح فحص الأمان"), QNRadius::small);
    connect(press, &QAbstractButton::clicked, this, [this] { openHealthShelf(); });
    m_healthPress = press;
}

// Sets up the score line, a row of four buttons and the leak switch. Each button comes from the
// healthButton lambda and starts hidden, so other code must show the ones that apply.
void MainView::buildSecurityBar()
{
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
        // An explicit hide() holds when the parent is shown later, so showing the bar does not
        // bring up all the buttons with it.
        button->hide();
        return button;
    };
    m_closeUnusedButton = healthButton(lt("Close the ones you don't need", "أغلق ما لا تحتاجه"),
        QStringLiteral("xmark.bin"),
        lt("One at a time: open the site to close the account, then move the login to the Trash, or keep it",
            "واحدًا تلو الآخر: افتح الموقع لإغلاق الحساب، ثم انقل تسجيل الدخول إلى المهملات، أو أبقِه"),
        [this] {
            // The slot may be unset, and calling an empty std::function throws, hence the test.
            // window() is asked at the press, when the view sits in its real window.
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
    // Hidden buttons take no room in the layout, and the stretch keeps the visible ones together
    // at the leading edge.
    buttons->addStretch(1);
    m_leakSwitch = new QCheckBox(lt("Check for leaks (only 5 characters of a fingerprint leave this computer)",
        "افحص التسريبات (لا يغادر هذا الحاسوب إلا 5 أحرف من البصمة)"));
    m_leakSwitch->setFont(QNType::small());
    // The colour is resolved here once, for the dark look, because a palette stores a finished
    // colour and not a token.
    QPalette leakInk = m_leakSwitch->palette();
    leakInk.setColor(QPalette::WindowText, QN::text2().resolve(QNLook::dark));
    m_leakSwitch->setPalette(leakInk);
    // clicked fires for the user's press but not for setChecked(), so code can bring the box in
    // line with a setting without running leakSwitched().
    connect(m_leakSwitch, &QCheckBox::clicked, this, [this](bool on) { leakSwitched(on); });
    security->addWidget(m_score);
    security->addLayout(buttons);
    security->addWidget(m_leakSwitch);
}

// The detail pane and the views that cover the list, each from its slot or a stand-in.
void MainView::buildPanes()
{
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
    // Both start hidden, which leaves the list and the detail pane in view. placeRegions() sizes
    // them even while hidden, so they can be shown without a new layout.
    m_dashboard->hide();
    m_trashBackup->hide();
    m_undoBar = new UndoBar(this);
}

// Built once and shown again and again, so the entries cannot depend on the current shelf or
// filter. Each action captures a copied raw value or id and passes it to a command when chosen.
QMenu* MainView::buildNewMenu()
{
    auto* menu = new QMenu(this);
    for (const Kind kind : VaultRecord::visibleKinds()) {
        // Files are left out of the kinds because they have their own entry further down, which
        // calls addFiles() instead of newRecord().
        if (kind == Kind::file)
            continue;
        const QString raw = rawValue(kind);
        menu->addAction(symbolIcon(VaultRecord::symbol(kind)), UI::buttonText(VaultRecord::shown(kind)), this,
            [this, raw] { newRecord(raw); });
    }
    menu->addSeparator();
    QMenu* cards = menu->addMenu(symbolIcon(QStringLiteral("creditcard.and.123")), lt("A card", "بطاقة"));
    for (const VaultCardKind kind : allCases<VaultCardKind>()) {
        const QString raw = rawValue(kind);
        cards->addAction(symbolIcon(::symbol(kind)), UI::buttonText(::name(kind)), this,
            [this, raw] { newCard(raw); });
    }
    menu->addSeparator();
    for (const auto place : allCases<VaultRecord::Place>()) {
        // The submenu takes its title from the shelf of the same place, so the menu and the shelf
        // always use the same word.
        QMenu* sub = menu->addMenu(symbolIcon(VaultRecord::symbol(place)), Shelf::ofPlace(place).title());
        for (const VaultTemplate& t : VaultTemplate::list(place)) {
            // The id is copied since the action runs long after the loop, when the reference t may
            // no longer be valid.
            const QString id = t.id;
            sub->addAction(symbolIcon(t.symbol), UI::buttonText(t.name), this, [this, id] { newFromTemplate(id); });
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
    // Positions below are written for left to right and mirrored for right to left. In a view 1200
    // wide the detail pane spans 760 to 1200; mirrored, it starts at 0 and the list column at 441.
    const auto visual = [this](const QRect& r) { return QStyle::visualRect(layoutDirection(), rect(), r); };
    m_toolbar->setGeometry(0, 0, w, QNToolbar::barHeight);
    const int top = QNToolbar::barHeight + m_shelfBar->height();
    m_shelfBar->setGeometry(0, QNToolbar::barHeight, w, m_shelfBar->height());
    // The list column gets what the pane and its one-pixel edge leave: at 1200 wide, 759 + 1 +
    // 440. The view must be wider than 441 for the list to have any width.
    const int pane = 440;
    m_detail->setGeometry(visual(QRect(w - pane, top, pane, h - top)));
    m_panelEdge->setGeometry(visual(QRect(w - pane - 1, top, 1, h - top)));
    m_canvasColumn->setGeometry(visual(QRect(0, top, w - pane - 1, h - top)));
    // These two span the full width under the bars, so they need no mirroring.
    m_dashboard->setGeometry(0, top, w, h - top);
    m_trashBackup->setGeometry(0, top, w, h - top);
    // Must come before the move, which uses the bar's width to centre it and its height to keep 24
    // pixels free below.
    m_undoBar->adjustSize();
    // Read back after mirroring, so the bar is centred on the list and not on the window. With the
    // column at 0 and 759 wide the centre is 379, and a bar 300 wide starts at 229.
    const QRect column = m_canvasColumn->geometry();
    m_undoBar->move(column.center().x() - m_undoBar->width() / 2, h - 24 - m_undoBar->height());
    // Raised on every pass so that the bar stays above the views that cover the list.
    m_undoBar->raise();
    // Runs any pending layout now. Without it, the header's geometry read below could be from
    // before its text or notices changed, and the empty box would land at the wrong height.
    if (m_canvasColumn->layout())
        m_canvasColumn->layout()->activate();
    m_emptyBox->adjustSize();
    // In the column's own coordinates, as the column is the box's parent: 759 wide with a box of
    // 312 gives x = 223. The box needs no mirroring, being centred.
    m_emptyBox->move((m_canvasColumn->width() - m_emptyBox->width()) / 2, m_listHeader->geometry().bottom() + 80);
}

// A change in the height of the shelf bar or the list header does not resize the view, so it does
// not come through here; code that makes one must call placeRegions() itself.
void MainView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placeRegions();
}

// --- Entrance ---

void MainView::arrive()
{
    // Comes first because Qt may hold back resize events until a widget is shown, and the entrance
    // needs regions that already have their places.
    placeRegions();
    QList<QWidget*> panes;
    // The cast gives the braced list one element type, without which it does not compile.
    // isHidden() is used because isVisible() is also false while the window itself is not shown
    // yet; this way only views hidden on purpose are skipped.
    for (QWidget* view : {static_cast<QWidget*>(m_shelfBar), m_canvasColumn, m_detail, m_dashboard, m_trashBackup})
        if (!view->isHidden())
            panes.append(view);
    QNMotion::stagger(panes, 10, 0);
    m_canvas->riseIn(0.08);
}
