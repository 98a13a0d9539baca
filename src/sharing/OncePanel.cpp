/*
 * Shows a received one-time share and lets its record be read. OncePanel::rows() builds the detail
 * rows, whose button calls OnceActions: reveal() for an unopened share, askAgain() for an opened
 * one. reveal() fetches the record, stores its kind through OnceKinds, hands the record to
 * OnceViewer::show() and reloads the session; askAgain() reads that kind back later.
 * currentViewer() tracks the viewer on screen, so a new one closes the one before it. The Done
 * button, the end of the countdown in tick() and the loss of the active state lead to the same
 * close(), which deletes the record's views.
 */
#include "sharing/OncePanel.h"

#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "design/display/DigitTiles.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/surfaces/QNSurface.h"
#include "design/messages/QNToast.h"
#include "design/surfaces/QNViews.h"
#include "platform/SharedSettings.h"
#include "sharing/RequestSheets.h"
#include "sharing/SharingParts.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString onceKindsKey = QStringLiteral("onceKinds");

// A QPointer turns null when its viewer is destroyed, so a lookup gives no dangling pointer.
// close() clears it earlier, because the object itself is deleted later.
QPointer<OnceViewer>& currentViewer()
{
    static QPointer<OnceViewer> viewer;
    return viewer;
}

QLabel* line(const QString& text, int lines = 1)
{
    return SharingParts::plain(UI::label(text, QNType::Role::body, QFont::Normal, QN::text2(), lines));
}

} // namespace

namespace OncePanel {

QList<QWidget*> rows(const OnceShare& share, QWidget* owner)
{
    QList<QWidget*> views;
    const bool seen = share.opened.has_value();
    views << SharingParts::plain(Brand::displayLabel(seen ? VaultL::t(QStringLiteral("Seen once"), QStringLiteral("شوهد مرة واحدة"))
                                                          : VaultL::t(QStringLiteral("To see once"), QStringLiteral("ليُرى مرة واحدة")),
        34, QN::text()));
    views << line(VaultL::t(QStringLiteral("From "), QStringLiteral("من ")) + share.from.email);

    auto* row = new QWidget;
    auto* actions = new OnceActions(share, owner, row);
    QNButton* button = nullptr;
    if (!seen) {
        views << line(VaultL::t(QStringLiteral("Shows for a minute. Can't be copied or captured. Then it's gone."),
                          QStringLiteral("يظهر لمدة دقيقة. لا يمكن نسخه ولا تصويره. ثم يختفي.")),
            2);
        button = UI::button(VaultL::t(QStringLiteral("Reveal now"), QStringLiteral("اكشفه الآن")), true,
            QNButton::Size::regular, [actions] { actions->reveal(); });
    } else {
        views << line(VaultL::t(QStringLiteral("Opened %1. It's gone."), QStringLiteral("فُتح %1. لقد اختفى."))
                          .arg(UI::when(VaultTime::toDateTime(*share.opened))));
        button = UI::button(VaultL::t(QStringLiteral("Ask again"), QStringLiteral("اطلبه مرة أخرى")), true,
            QNButton::Size::regular, [actions] { actions->askAgain(); });
    }
    UI::pin(UI::stack({button}, 10, false), row);
    views << row;
    return views;
}

} // namespace OncePanel

OnceActions::OnceActions(OnceShare share, QWidget* owner, QObject* parent)
    : QObject(parent)
    , m_share(std::move(share))
    , m_owner(owner)
{ }

QCoro::Task<void> OnceActions::reveal()
{
    // Copies first: the refresh rebuilds the pane, and this object goes with its row.
    QPointer<QWidget> owner = m_owner;
    const OnceShare share = m_share;
    const VaultSession::Account account = VaultSession::shared().account();
    if (!account) {
        Toast::warn(VaultError::locked().shown(), SharingParts::windowOf(owner));
        co_return;
    }
    try {
        const VaultRecord record = co_await account->reveal(share);
        // The kind is stored and the viewer is up before the reload starts. If the reload fails,
        // the catch block shows a toast and the record stays on screen.
        OnceKinds::remember(record.kind, share.id);
        OnceViewer::show(record, share.from);
        co_await VaultSession::shared().refresh();
    } catch (const std::exception& error) {
        // The pane may be gone after an await; the toast then gets no parent window.
        Toast::warn(SharingParts::failure(error), owner ? owner->window() : nullptr);
    }
}

void OnceActions::askAgain()
{
    AskSheet::present(SharingParts::windowOf(m_owner), m_share.from.email, OnceKinds::kind(m_share.id), m_share);
}

namespace OnceKinds {

void remember(VaultRecord::Kind kind, const QString& shareId)
{
    SettingsStore& store = AppConfig::defaults();
    QVariantMap kinds = store.value(onceKindsKey).toMap();
    // A stored value of another shape counts as empty; every entry must be a text.
    for (auto it = kinds.begin(); it != kinds.end();)
        it = it.value().typeId() == QMetaType::QString ? std::next(it) : kinds.erase(it);
    kinds.insert(shareId, rawValue(kind));
    store.setValue(onceKindsKey, kinds);
}

VaultRecord::Kind kind(const QString& shareId)
{
    const QVariant entry = AppConfig::defaults().value(onceKindsKey).toMap().value(shareId);
    // An unknown id gives an invalid QVariant, which fails this type test and ends as card; a text
    // that names no kind ends the same way through value_or() below.
    if (entry.typeId() != QMetaType::QString)
        return VaultRecord::Kind::card;
    return fromRaw<VaultRecord::Kind>(entry.toString()).value_or(VaultRecord::Kind::card);
}

} // namespace OnceKinds

OnceViewer::Clock& OnceViewer::clock()
{
    static Clock made = [](std::function<void()> tick) -> std::unique_ptr<QObject> {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(1000);
        // The timer is also the context of the connection, so destroying the returned object ends
        // the ticks. The first one comes after a full second, which is why the constructor calls
        // tick() once itself.
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(tick));
        timer->start();
        return timer;
    };
    return made;
}

OnceViewer* OnceViewer::current()
{
    return currentViewer();
}

OnceViewer* OnceViewer::show(const VaultRecord& record, const VaultPerson& from)
{
    if (OnceViewer* open = currentViewer())
        open->close();
    auto* viewer = new OnceViewer(record, from);
    currentViewer() = viewer;
    // The constructor has already sized the viewer, so rect() can be centred here. On an area of
    // 1920 by 1040 at the origin, a viewer of 460 by 300 gives (959, 519) minus (229, 149), which
    // puts its corner at (730, 370).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        viewer->move(screen->availableGeometry().center() - viewer->rect().center());
    viewer->QWidget::show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

OnceViewer::OnceViewer(const VaultRecord& record, const VaultPerson& from)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // For a close from the window system, which does not run this class's close(): Qt then deletes
    // the viewer, and the destructor clears currentViewer().
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    setLayoutDirection(VaultL::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);

    auto* glass = new QNGlassView(QNRadius::dialog, true);
    // Holds the record's views under one parent, so that close() can drop them with a single
    // delete.
    m_content = glass;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(glass);

    m_countdown = UI::label(QString(), QNType::Role::footnote, QFont::DemiBold, QN::warnText());
    m_countdown->setAlignment(SharingParts::leading());
    QList<QWidget*> column;
    column << UI::stack({static_cast<QWidget*>(UI::symbol(QStringLiteral("eye.fill"), 14, QN::warn())), m_countdown}, QNSpace::s, false);
    const QString title = record.title.isEmpty() ? VaultRecord::shown(record.kind) : record.title;
    column << SharingParts::plain(Brand::displayLabel(title, 30, QN::text()));
    column << SharingParts::plain(UI::label(VaultL::t(QStringLiteral("From "), QStringLiteral("من ")) + from.email,
        QNType::Role::footnote, QFont::Normal, QN::text2()));
    for (const VaultRecord::Field& field : record.fields) {
        if (field.value.isEmpty())
            continue;
        auto* label = SharingParts::plain(
            UI::label(VaultL::label(field.label).toUpper(), QNType::Role::caption, QFont::DemiBold, QN::text3()));
        if (DigitTiles::suits(field.value)) {
            column << UI::stack({label, static_cast<QWidget*>(new DigitTiles(field.value))}, 5);
        } else {
            auto* value = SharingParts::plain(UI::label(field.value, QNType::Role::title, QFont::DemiBold, QN::text()));
            value->setFont(QNType::mono(QNType::Role::title, QFont::DemiBold));
            UI::wrap(static_cast<WrapLabel*>(value), true);
            column << UI::stack({label, static_cast<QWidget*>(value)}, 3);
        }
    }
    if (!record.notes.isEmpty())
        column << SharingParts::plain(UI::label(record.notes, QNType::Role::body, QFont::Normal, QN::text(), 6));
    auto* done = UI::button(VaultL::t(QStringLiteral("Done, it's gone"), QStringLiteral("تم، لقد اختفى")), true,
        QNButton::Size::regular, [this] { close(); });
    done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column << done;
    auto* stack = UI::stack(column, QNSpace::m);
    if (auto* layout = stack->layout()) {
        layout->setContentsMargins(QNSpace::xl, QNSpace::xl, QNSpace::xl, QNSpace::xl);
        // An aligned widget keeps its size hint, so the alignment is cleared to let the Expanding
        // policy stretch the button across the stack.
        layout->setAlignment(done, Qt::Alignment());
    }
    UI::pin(stack, glass);
    // Nothing here can be selected, so nothing reaches the clipboard or the primary selection.
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    setFixedWidth(460);
    adjustSize();
    // Short records still get a window 300 high: a height of 220 is raised to 300, while 420 stays
    // as it is.
    if (height() < 300)
        resize(460, 300);

    tick();
    QPointer<OnceViewer> self(this);
    // The clock is replaceable and may hold its tick longer than the viewer lives, so the tick
    // looks through a QPointer.
    m_timer = clock()([self] {
        if (self)
            self->tick();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && !AppConfig::isDemo())
            close();
    });
}

OnceViewer::~OnceViewer()
{
    if (currentViewer() == this)
        currentViewer() = nullptr;
}

// Shows the count first and lowers it afterwards. The constructor's call shows 60 and leaves 59;
// the tick one second later shows 59, and the one after 60 seconds shows 0 and closes. While the
// viewer is open, left() is therefore one below the number on screen.
void OnceViewer::tick()
{
    // A closed viewer has no m_countdown, so a late tick must stop here.
    if (m_closed)
        return;
    m_countdown->setText(VaultL::isArabic()
            ? QStringLiteral("يُغلق بعد ")
                + VaultL::count(m_left, QStringLiteral("second"), QStringLiteral("seconds"),
                    {QStringLiteral("ثانية واحدة"), QStringLiteral("ثانيتين"), QStringLiteral("ثوانٍ"), QStringLiteral("ثانية")})
            : QStringLiteral("Closes in %1 seconds").arg(m_left));
    if (m_left < 1) {
        close();
        return;
    }
    --m_left;
}

bool OnceViewer::picture(const QString& path)
{
    return !m_closed && grab().save(path, "PNG");
}

void OnceViewer::close()
{
    if (m_closed)
        return;
    // Set before the window is hidden, so a second call coming in through hide() or a change of
    // application state returns at once.
    m_closed = true;
    m_timer.reset();
    hide();
    // Nothing of the record stays in a view once the viewer is gone.
    delete m_content;
    m_content = nullptr;
    m_countdown = nullptr;
    if (currentViewer() == this)
        currentViewer() = nullptr;
    // Deletion waits for the event loop, so a caller such as tick() can still return into a live
    // object.
    deleteLater();
}

void OnceViewer::keyPressEvent(QKeyEvent* event)
{
    // Copy and select-all do nothing here; nothing of the record leaves the window.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)
        || event->matches(QKeySequence::Cut)) {
        copy();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
