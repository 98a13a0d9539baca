/*
 * Shows a small search panel over the vault and copies, or fills, the secret of the chosen entry.
 * Opening first asks which password box has the focus, then checks the lock, and only then lists
 * the entries; the answer is kept in m_target and decides what Return does and what the hint and
 * rows say. Each change of the search text rebuilds m_results and the table together, so a row
 * number is valid for both. The keyboard stays in the search box, whose key presses pass through
 * an event filter to command(). All contact with the rest of the application goes through the
 * Services slots, most of which may be empty.
 */
#include "fill/reach/QuickFind.h"

#include "app/launch/AppDelegate.h"
#include "app/main/EntryRow.h"
#include "app/session/SafeClipboard.h"
#include "app/session/VaultSession.h"
#include "app/views/InitialTile.h"
#include "app/views/SymbolView.h"
#include "platform/SeamSlots.h"
#include "text/ShownText.h"
#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"
#include "design/surfaces/Hairline.h"
#include "design/windows/OffScreen.h"
#include "design/surfaces/QNKitView.h"
#include "design/motion/QNMotion.h"
#include "design/windows/WindowPlacement.h"
#include "design/surfaces/QNSurface.h"
#include "design/messages/QNToast.h"
#include "design/tokens/QNType.h"
#include "design/surfaces/QNViews.h"
#include "design/controls/VaultRowView.h"
#include "fill/desktop/FillBrowsers.h"
#include "fill/engine/FillHelper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

using namespace QuickFindRules;

namespace {

QString untitled(const VaultRecord& record)
{
    return record.title.isEmpty() ? VaultL::t(QStringLiteral("Untitled"), QStringLiteral("بلا عنوان")) : record.title;
}

} // namespace

QuickFind::QuickFind(Services services, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("quickFind"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(width, height);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_glass = new QNGlassView(QNRadius::dialog, false);
    outer->addWidget(m_glass);

    auto* column = new QVBoxLayout(m_glass);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 12);
    searchRow->setSpacing(10);
    searchRow->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 17, QN::text2()));
    m_search = new QLineEdit;
    m_search->setFont(QNType::font(QNType::Role::callout, QFont::DemiBold));
    m_search->setFrame(false);
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // Lets command() see the arrows, Return and Escape before the line edit handles them.
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, [this] { filter(); });
    searchRow->addWidget(m_search, 1);
    column->addLayout(searchRow);
    column->addWidget(new Hairline);

    m_table = new QListWidget;
    m_table->setFixedHeight(listHeight);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setStyleSheet(QStringLiteral("QListWidget { background: transparent; } QListWidget::item { border: none; }"
                                          " QListWidget::item:selected { background: transparent; }"));
    m_table->setSpacing(0);
    m_table->setContentsMargins(0, 4, 0, 4);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list never takes the focus, so typing goes on in the search box while the arrows move
    // the selected row.
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setResizeMode(QListView::Adjust);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The selected row has an extra label and its own look, so a change of row builds the cells
    // anew.
    connect(m_table, &QListWidget::currentRowChanged, this, [this] { fillRows(); });
    // A double click copies the main secret even when a target is known; filling is left to
    // Return.
    connect(m_table, &QListWidget::itemDoubleClicked, this, [this] { copyMain(); });
    column->addWidget(m_table);
    column->addWidget(new Hairline);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 8);
    footer->setSpacing(8);
    m_hint = new QNLabel(QString(), QNType::font(QNType::Role::caption), QN::text3());
    footer->addWidget(m_hint);
    footer->addStretch(1);
    footer->addWidget(new QNLabel(QStringLiteral("Esc"), QNType::font(QNType::Role::caption, QFont::Medium), QN::text2()));
    column->addLayout(footer);

    // A child of the glass but not of the column layout, because it lies over the list's area;
    // showEmpty() places it by hand.
    m_empty = new QWidget(m_glass);
    m_emptyLayout = new QVBoxLayout(m_empty);
    m_emptyLayout->setContentsMargins(0, 0, 0, 0);
    m_emptyLayout->setAlignment(Qt::AlignHCenter);
    m_empty->hide();
}

QuickFind::~QuickFind() = default;

QuickFind& QuickFind::shared()
{
    static auto* panel = new QuickFind(liveServices());
    return *panel;
}

QuickFind::Services QuickFind::liveServices()
{
    Services s;
    s.unlocked = [] { return VaultSession::shared().isUnlocked(); };
    s.entries = [] { return VaultSession::shared().snapshot().entries; };
    s.target = []() -> QCoro::Task<std::optional<Target>> {
        // Asked first, so that without a live desktop the shared engine isn't touched at all. Each
        // later check ends the same way, with no target, and the panel then offers copying
        // instead.
        if (!FillHelper::liveDesktop())
            co_return std::nullopt;
        PageFields& fields = FillHelper::shared().fields();
        const bool trusted = co_await fields.trusted();
        if (!trusted)
            co_return std::nullopt;
        const std::optional<PageFields::Focused> focused = co_await fields.focused();
        // Only a program's own password box: a box on a web page is filled through the card and
        // the fill hot key, which check the page's site first.
        if (!focused || !focused->isPassword || !focused->field || !FillBrowsers::isProgramField(*focused))
            co_return std::nullopt;
        co_return Target {RunningApp {focused->pid, focused->app}, *focused->field};
    };
    s.fillApp = [](VaultEntry entry, Target target) { FillHelper::shared().fillApp(entry, target.app, target.field); };
    s.copy = [](QString value, QString what) { SafeClipboard::shared().copy(value, what, nullptr); };
    s.touched = [] { VaultSession::shared().touched(); };
    s.showMain = [] {
        if (AppDelegate* delegate = AppDelegate::shared())
            delegate->showMain();
    };
    s.lockedToast = [](QString text) {
        QWidget* over = AppDelegate::shared() ? AppDelegate::shared()->mainWindow() : nullptr;
        Toast::show(text, QStringLiteral("checkmark.circle.fill"), over);
    };
    s.screen = []() -> std::optional<QRect> {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return std::nullopt;
        return QuenorSpace::free(screen).toRect();
    };
    return s;
}

QString QuickFind::hint() const
{
    return m_hint->text();
}

QCoro::Task<void> QuickFind::toggle()
{
    // A second call while the panel is open closes it. Otherwise the old target is dropped before
    // the new one is asked for, so a box from an earlier opening can't be filled by mistake.
    if (m_open) {
        hidePanel();
        co_return;
    }
    m_target.reset();
    QPointer<QuickFind> self(this);
    // The focused box has to be found before the panel is shown: activateWindow() below takes the
    // focus away from the program that has it.
    if (m_services.target) {
        auto asked = m_services.target();
        std::optional<Target> found = co_await std::move(asked);
        // The panel may have been destroyed during the wait, and the lines after this use its
        // members.
        if (!self)
            co_return;
        m_target = std::move(found);
    }
    if (m_target) {
        const QString name = m_target->app.name();
        m_hint->setText(VaultL::t(QStringLiteral("Return fills the password into "), QStringLiteral("Return تملأ كلمة السر في "))
            + (name.isEmpty() ? VaultL::t(QStringLiteral("the app"), QStringLiteral("التطبيق")) : name)
            + VaultL::t(QStringLiteral("  ·  Ctrl+Return copies it"), QStringLiteral("، Ctrl+Return تنسخها")));
    } else {
        m_hint->setText(VaultL::t(QStringLiteral("Return copies  ·  Shift+Return the username  ·  Alt+Return the one-time code"),
            QStringLiteral("Return تنسخ، Shift+Return اسم المستخدم، Alt+Return الرمز المؤقت")));
    }
    // An empty slot counts as locked. The main window is brought up before the message, since the
    // live message is shown over that window. The panel itself stays closed, and m_open stays
    // false, so the next press starts from the beginning.
    if (!m_services.unlocked || !m_services.unlocked()) {
        if (m_services.showMain)
            m_services.showMain();
        if (m_services.lockedToast)
            m_services.lockedToast(VaultL::t(QStringLiteral("Unlock your Rariv, then press Ctrl+Alt+Space again."),
                QStringLiteral("افتح قفل Rariv، ثم اضغط Ctrl+Alt+Space مرة أخرى.")));
        co_return;
    }
    paintSearch();
    m_search->setText(QString());
    // Clearing the text calls filter() through textChanged only if there was text. This call
    // covers the box that was already empty, so entries changed since the last opening show up.
    filter();
    if (m_services.screen) {
        // Centred across, with the top 18 percent down the free area: a height of 1080 starting at
        // 0 puts it at 194. The class name is needed because this class has its own move(int),
        // which hides QWidget's.
        if (const std::optional<QRect> free = m_services.screen())
            QWidget::move(qRound(free->center().x() + 0.5 - width * 0.5), qRound(free->y() + 0.18 * free->height()));
    }
    // Set before the off-screen return, so the open state and the filled rows are there even when
    // no window is shown.
    m_open = true;
    if (OffScreen::on())
        co_return;
    show();
    raise();
    activateWindow();
    m_search->setFocus();
    // Lays the content out now, so the animations below start from rows that have their final
    // places.
    m_glass->layout()->activate();
    QNMotion::popIn(m_glass, {0.5, 1.0}, 0);
    QList<QWidget*> rows;
    // Only the first rows, at most `risen` of them, are animated, and fewer when there are fewer
    // results.
    for (int i = 0; i < std::min<int>(risen, m_results.size()); ++i)
        if (QWidget* row = m_table->itemWidget(m_table->item(i)))
            rows.append(row);
    QNMotion::stagger(rows, 6, 0.05);
}

void QuickFind::paintSearch()
{
    m_search->setPlaceholderText(
        VaultL::t(QStringLiteral("Find a password, card, code or key"), QStringLiteral("ابحث عن كلمة سر أو بطاقة أو رمز أو مفتاح")));
    m_search->setAccessibleName(m_search->placeholderText());
    // The palette holds colours already resolved for one look, so this runs at each opening and
    // again when the look changes.
    const QNLook look = QN::effectiveLook(this);
    QPalette colours = m_search->palette();
    colours.setColor(QPalette::Text, QN::text().resolve(look));
    colours.setColor(QPalette::PlaceholderText, QN::text3().resolve(look));
    m_search->setPalette(colours);
}

bool QuickFind::event(QEvent* event)
{
    if (event->type() == QNKit::lookChangedEvent())
        paintSearch();
    return QWidget::event(event);
}

void QuickFind::hidePanel()
{
    // Cleared before hide(), because losing the front position reaches changeEvent(), which would
    // otherwise call this method again.
    m_open = false;
    hide();
}

void QuickFind::changeEvent(QEvent* event)
{
    // Like a floating panel, it goes when the application is no longer in front.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_open && !OffScreen::on())
        hidePanel();
    QWidget::changeEvent(event);
}

void QuickFind::demoSearch(const QString& text)
{
    m_search->setText(text);
    // Setting the text that is already there sends no signal, so the list is refreshed here in any
    // case.
    filter();
}

void QuickFind::filter()
{
    m_results = QuickFindRules::filter(m_services.entries ? m_services.entries() : QList<VaultEntry> {}, m_search->text());
    // Clearing and refilling the table changes its current row, and that signal would run
    // fillRows() while m_results is already new and the items aren't all there. It stays blocked
    // to the end of this method, and fillRows() is called once when both agree.
    const QSignalBlocker quiet(m_table);
    m_table->clear();
    for (int i = 0; i < m_results.size(); ++i) {
        auto* item = new QListWidgetItem(m_table);
        // A viewport that has no width yet gives way to the panel's width.
        item->setSizeHint(QSize(m_table->viewport()->width() > 0 ? m_table->viewport()->width() : width, rowHeight));
    }
    // The first match is selected at once, so Return works without an arrow key. With no match the
    // current row is -1 and chosen() gives none.
    if (!m_results.isEmpty())
        m_table->setCurrentRow(0);
    fillRows();
    showEmpty();
}

void QuickFind::fillRows()
{
    // Needs one item for each result, in the same order. The table takes ownership of the cell and
    // lets go of the one it replaces, so the cells need no parent and no deletion here.
    for (int i = 0; i < m_results.size(); ++i)
        m_table->setItemWidget(m_table->item(i), cell(m_results.at(i), i == m_table->currentRow()));
    // Rows span the list's width at once, also before the panel was first shown.
    m_glass->layout()->activate();
    m_table->doItemsLayout();
    for (int i = 0; i < m_results.size(); ++i)
        if (QWidget* row = m_table->itemWidget(m_table->item(i)))
            row->setGeometry(m_table->visualItemRect(m_table->item(i)));
}

QWidget* QuickFind::cell(const VaultEntry& entry, bool selected)
{
    const VaultRecord& r = entry.record;
    auto* row = new VaultRowView;
    row->setSelected(selected);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(10);
    line->addWidget(InitialTile::forRecord(r, 32));
    auto* words = new QVBoxLayout;
    // Title and subtitle are both cut to the glance length before display, so a very long value
    // can't stretch the row.
    words->setSpacing(1);
    // A row shows a glance of an item's outside values.
    const QString title = ShownText::bounded(untitled(r), ShownText::glance);
    words->addWidget(new QNLabel(title, QNType::font(QNType::Role::body, QFont::DemiBold), QN::text()));
    words->addWidget(new QNLabel(ShownText::bounded(EntryRow::subtitle(entry), ShownText::glance),
        QNType::font(QNType::Role::caption), QN::text2()));
    line->addLayout(words);
    line->addStretch(1);
    if (VaultOTP::of(r))
        line->addWidget(new SymbolView(QStringLiteral("clock.badge.checkmark"), 13, QN::text3()));
    if (r.favourite.value_or(false))
        line->addWidget(new SymbolView(QStringLiteral("star"), 12, QN::text3()));
    if (selected) {
        auto* action = new QNLabel(m_target ? VaultL::t(QStringLiteral("↩ Fill"), QStringLiteral("↩ املأ"))
                                            : VaultL::t(QStringLiteral("↩ Copy"), QStringLiteral("↩ انسخ")),
            QNType::font(QNType::Role::caption, QFont::Medium), QN::accentText());
        // rowLabels() finds the label by this name; only the selected row has one, so the others
        // give an empty string there.
        action->setObjectName(QStringLiteral("rowAction"));
        line->addWidget(action);
    }
    row->setToolTip(title + QStringLiteral(": ")
        + (m_target ? VaultL::t(QStringLiteral("Return fills it"), QStringLiteral("Return تملؤه"))
                    : VaultL::t(QStringLiteral("Return copies it"), QStringLiteral("Return تنسخه"))));
    return row;
}

void QuickFind::showEmpty()
{
    // Emptied even when there are results, so a message for an old query is never kept. A layout
    // item doesn't own its widget, so the two are deleted separately.
    while (QLayoutItem* item = m_emptyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_results.isEmpty()) {
        m_empty->hide();
        return;
    }
    const QString q = m_search->text().trimmed();
    // The text was trimmed, so a query of spaces alone gets the message for having nothing to
    // find, and a real query is quoted in the other one.
    QNEmptyState* state = q.isEmpty()
        ? new QNEmptyState(QStringLiteral("key.fill"), VaultL::t(QStringLiteral("Nothing to find yet"), QStringLiteral("لا شيء للبحث بعد")),
              VaultL::t(QStringLiteral("Add a password, a card or a code in Rariv, and it's here."),
                  QStringLiteral("أضف كلمة سر أو بطاقة أو رمزًا في Rariv، وستجده هنا.")))
        : new QNEmptyState(QStringLiteral("magnifyingglass"), VaultL::t(QStringLiteral("No matches"), QStringLiteral("لا نتائج")),
              VaultL::t(QStringLiteral("Nothing matches “"), QStringLiteral("لا شيء يطابق “")) + q + QStringLiteral("”."));
    m_emptyLayout->addWidget(state);
    // Before the first layout the table may have no usable geometry; the fixed area below stands
    // in for it.
    const QRect list = m_table->geometry().isValid() && m_table->geometry().height() > 0
        ? m_table->geometry()
        : QRect(0, 60, width, listHeight);
    // Leaves 16 points on each side of a narrow list and stops at the message's own maximum. In a
    // list 600 wide starting at 0, a message 300 wide begins at 149, as QRect puts the centre at
    // 299.
    const int w = std::min<int>(list.width() - 32, int(QNEmptyState::maxWidth));
    m_empty->setGeometry(QRect(0, 0, w, list.height()).translated(list.center().x() - w / 2, list.y()));
    m_empty->show();
    m_empty->raise();
}

QStringList QuickFind::emptyTexts() const
{
    // isHidden() tells whether this widget itself was hidden. isVisible() would also be false
    // whenever the panel isn't on screen, and the texts could then not be read.
    if (m_empty->isHidden())
        return {};
    auto* state = m_empty->findChild<QNEmptyState*>();
    return state ? QStringList {state->heading()->text(), state->body()->text()} : QStringList {};
}

QStringList QuickFind::rowLabels() const
{
    QStringList out;
    for (int i = 0; i < m_table->count(); ++i) {
        auto* action = m_table->itemWidget(m_table->item(i))->findChild<QNLabel*>(QStringLiteral("rowAction"));
        out.append(action ? action->text() : QString());
    }
    return out;
}

QStringList QuickFind::rowTips() const
{
    QStringList out;
    for (int i = 0; i < m_table->count(); ++i)
        out.append(m_table->itemWidget(m_table->item(i))->toolTip());
    return out;
}

int QuickFind::selectedRow() const
{
    return m_table->currentRow();
}

std::optional<VaultEntry> QuickFind::chosen() const
{
    const int row = m_table->currentRow();
    // The row is -1 when nothing is selected. The upper bound keeps the lookup inside m_results
    // should the table and the results ever differ.
    if (row < 0 || row >= m_results.size())
        return std::nullopt;
    return m_results.at(row);
}

void QuickFind::select(int row)
{
    // A change of row also rebuilds the cells, through the signal connected in the constructor. A
    // row outside the list has no item and so isn't scrolled to.
    m_table->setCurrentRow(row);
    if (QListWidgetItem* item = m_table->item(row))
        m_table->scrollToItem(item);
}

void QuickFind::move(int delta)
{
    // The rule gets the current row, the step and the number of results; when it answers none, the
    // selection stays as it is.
    if (const std::optional<int> row = moved(m_table->currentRow(), delta, int(m_results.size())))
        select(*row);
}

bool QuickFind::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A handled key stops here, so Up, Down or Return has no second effect in the line edit.
        // Keys that command() leaves alone go on to it as typing.
        if (command(key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool QuickFind::command(int key, Qt::KeyboardModifiers modifiers)
{
    // Arrows and Escape act whatever modifiers are held; only Return looks at them. Return counts
    // as handled even when there is nothing to copy.
    switch (key) {
    case Qt::Key_Down:
        move(+1);
        return true;
    case Qt::Key_Up:
        move(-1);
        return true;
    case Qt::Key_Escape:
        hidePanel();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        break;
    default:
        return false;
    }
    const std::optional<VaultEntry> entry = chosen();
    // The rule is told whether a target and an entry exist, because the fill case below
    // dereferences both unchecked: it may answer fill only when both are there.
    switch (onReturn(modifiers & Qt::ShiftModifier, modifiers & Qt::AltModifier, modifiers & Qt::ControlModifier,
        bool(m_target), bool(entry))) {
    case Return::copyUsername:
        copyUsername();
        break;
    case Return::copyCode:
        copyCode();
        break;
    case Return::fill:
        // Closed before filling, so the panel no longer stands in front of the program to be typed
        // into. The entry is a copy and m_target stays set until the next opening, so both remain
        // valid after the hide.
        hidePanel();
        if (m_services.fillApp)
            m_services.fillApp(*entry, *m_target);
        break;
    case Return::copyMain:
        copyMain();
        break;
    }
    return true;
}

void QuickFind::copied(const VaultEntry& entry, const Copy& copy)
{
    hidePanel();
    if (m_services.copy)
        m_services.copy(copy.value, entry.record.title + QStringLiteral(": ") + VaultL::label(copy.label));
    if (m_services.touched)
        m_services.touched();
}

void QuickFind::copyChosen(const std::function<std::optional<Copy>(const VaultRecord&)>& pick)
{
    const std::optional<VaultEntry> entry = chosen();
    if (!entry)
        return;
    // When the record has no such value, nothing is copied and the panel stays open for another
    // choice.
    if (const std::optional<Copy> copy = pick(entry->record))
        copied(*entry, *copy);
}

void QuickFind::copyMain()
{
    copyChosen(mainSecret);
}

void QuickFind::copyUsername()
{
    copyChosen(username);
}

void QuickFind::copyCode()
{
    copyChosen([this](const VaultRecord& record) -> std::optional<Copy> {
        const std::optional<VaultOTP> otp = VaultOTP::of(record);
        if (!otp)
            return std::nullopt;
        // The code is worked out at the moment of the key press from the panel's clock, not when
        // the row was built, so a panel left open still copies a current one.
        return Copy {otp->code(m_services.clock.since2001()), VaultOTP::oneTimeCode};
    });
}

RARIV_INSTALLED(QuickFind::shared().services())
