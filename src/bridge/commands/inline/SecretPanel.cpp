/*
 * Puts up small floating panels that either show one secret for a short time or take a new value
 * for it. Reveal and edit each build a panel, whose place is worked out in a space where y grows
 * upward and then turned back into Qt's. A shared list holds the panels from just before they are
 * presented until they close. Buttons, Return, Escape, the timeout and closeAll lead to closeWith,
 * which wipes the fields, unlists the panel and hands the result to the edit callback. The
 * coroutine form wraps that callback so a caller can simply await the typed value.
 */
#include "bridge/commands/inline/SecretPanel.h"

#include "app/session/PasswordMaker.h"
#include "app/session/SafeClipboard.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNButton.h"
#include "platform/TimerWait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace SecretPanelPlace {

// Places the panel under the near rectangle with its left edges lined up, or above it when there
// is no room below. With an area from 0 to 1000, a rectangle at y 20 of height 30 and a panel 120
// high, 20 - 120 - gap falls under 0, so y becomes 50 + gap.
QRectF frame(qreal height, const std::optional<QRectF>& near, const QList<Screen>& screens)
{
    QRectF area;
    if (!screens.isEmpty())
        area = screens.first().visible;
    if (near) {
        // The first screen that meets the rectangle wins, even if a later one holds more of it.
        // When none does, the area stays that of the first screen in the list.
        const auto on = std::find_if(
            screens.begin(), screens.end(), [&](const Screen& s) { return s.frame.intersects(*near); });
        if (on != screens.end())
            area = on->visible;
    }
    // In this space a rectangle's y is its bottom edge and y + height its top.
    const qreal areaBottom = area.y();
    const qreal areaTop = area.y() + area.height();
    qreal x = 0;
    qreal y = 0;
    if (!near) {
        x = area.center().x() - width / 2;
        // This y is the panel's bottom edge, so an unanchored panel stands on the middle line and
        // rises from it.
        y = area.center().y();
    } else {
        x = near->x();
        y = near->y() - height - gap;
        if (y < areaBottom)
            y = near->y() + near->height() + gap;
    }
    // Raised first, then lowered: on an area too small for the panel, the right and top limits win.
    x = std::min(std::max(x, area.x() + margin), area.x() + area.width() - width - margin);
    // On an area from 0 to 100 with a panel 120 high, the upper limit gives -20 - margin: the top
    // stays inside and the bottom runs over.
    y = std::min(std::max(y, areaBottom + margin), areaTop - height - margin);
    return {x, y, width, height};
}

// Flips a rectangle over the main screen's height. On a main screen at 0 that is 1080 high, y 100
// with height 50 becomes 1080 - 150 = 930, and flipping again gives 1080 - 980 = 100.
QRectF toUp(const QRectF& down, const QRect& main)
{
    // Added up by hand because QRect::bottom() is one less than y + height, which would shift each
    // result by a pixel.
    const qreal mainBottom = main.y() + main.height();
    return {down.x(), mainBottom - (down.y() + down.height()), down.width(), down.height()};
}

QRectF toDown(const QRectF& up, const QRect& main)
{
    // The same reflection: it is its own inverse.
    return toUp(up, main);
}

// Lists the screens in upward coordinates, all flipped over the main screen so that they share one
// space. Empty when there is no primary screen.
QList<Screen> screens()
{
    QList<Screen> list;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return list;
    const QRect main = primary->geometry();
    QList<QScreen*> all = QGuiApplication::screens();
    all.removeAll(primary);
    // The primary goes first because frame falls back to the first entry.
    all.prepend(primary);
    for (QScreen* screen : all)
        list.append({toUp(screen->geometry(), main), toUp(screen->availableGeometry(), main)});
    return list;
}

} // namespace SecretPanelPlace

namespace {

// The panels now up. The list doesn't own them; closeWith takes each one out before its deletion
// is due.
QList<SecretPanel*>& shown()
{
    static QList<SecretPanel*> panels;
    return panels;
}

SecretPanel::Scheduler& scheduler()
{
    // The owner is the timer's context, so the block is dropped if the panel is destroyed first.
    // Seconds become whole milliseconds: 0.5 gives 500.
    static SecretPanel::Scheduler schedule = [](double seconds, QObject* owner, std::function<void()> block) {
        QTimer::singleShot(int(seconds * 1000), owner, std::move(block));
    };
    return schedule;
}

QNButton* smallButton(const QString& title, bool main, const QString& tip, const QString& name, std::function<void()> action)
{
    QNButton* button = UI::button(title, main, QNButton::Size::small, std::move(action));
    button->setToolTip(tip);
    button->setObjectName(name);
    return button;
}

QWidget* row(const QList<QWidget*>& views)
{
    QWidget* line = UI::stack(views, 8, false);
    return line;
}

QWidget* spring()
{
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

} // namespace

// Affects only panels revealed afterwards. The function must not be empty, since reveal calls it
// without checking.
void SecretPanel::setScheduler(Scheduler schedule)
{
    scheduler() = std::move(schedule);
}

SecretPanel::SecretPanel(bool takesKeyboard)
    : GlassPopover(QNRadius::small, false)
{
    if (takesKeyboard) {
        // Both settings have to be changed before the window is shown, as Qt hides a visible
        // window when its flags change.
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    // Deletion is left to closeWith, which must still reach the fields and the callback.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

QList<SecretPanel*> SecretPanel::open()
{
    return shown();
}

// Looks a button up by the object name given in smallButton. Null when this panel has no such
// button, such as "make" on a reveal.
QNButton* SecretPanel::button(const QString& name) const
{
    return findChild<QNButton*>(name);
}

SecretPanel* SecretPanel::reveal(const VaultRecord::Field& field, const VaultEntry& item, const std::optional<QRectF>& near)
{
    auto* panel = new SecretPanel(false);
    panel->m_secret = field.value;
    const QString heading = VaultL::label(field.label) + VaultL::dot() + item.record.title;
    WrapLabel* value = UI::label(panel->m_secret, QNType::Role::callout, QFont::Medium, QN::text(), 4);
    value->setFont(QNType::mono(QNType::Role::callout, QFont::Medium));
    // The text can't be selected, so Copy is the way to take it from here. The object name below
    // is how closeWith finds the label to empty it.
    value->setTextInteractionFlags(Qt::NoTextInteraction);
    value->setObjectName(QStringLiteral("secret"));
    // The handlers hold a guarded pointer, which turns null once the panel is deleted.
    QPointer<SecretPanel> self(panel);
    QWidget* buttons = row({UI::label(VaultL::t(QStringLiteral("Hides by itself in 30 seconds"),
                                          QStringLiteral("يختفي من تلقاء نفسه بعد 30 ثانية")),
                               QNType::Role::caption, QFont::Normal, QN::text3()),
        spring(),
        smallButton(VaultL::t(QStringLiteral("Copy"), QStringLiteral("انسخ")), false,
            VaultL::t(QStringLiteral("Copy it. It clears from the clipboard in a minute."),
                QStringLiteral("انسخه. يُمسح من الحافظة بعد دقيقة.")),
            QStringLiteral("copy"), [self] { if (self) self->copyPressed(); }),
        smallButton(VaultL::t(QStringLiteral("Hide"), QStringLiteral("أخفِ")), true,
            VaultL::t(QStringLiteral("Hide it now"), QStringLiteral("أخفِه الآن")), QStringLiteral("hide"),
            [self] { if (self) self->hidePressed(); })});
    // A reveal never takes the keyboard from the app in front, not even for its own buttons.
    for (QNButton* button : buttons->findChildren<QNButton*>())
        button->setFocusPolicy(Qt::NoFocus);
    panel->build({UI::label(heading, QNType::Role::footnote, QFont::Normal, QN::text2(), 2), value, buttons}, near);
    // If the panel was closed earlier, this does nothing. The caption says 30 in fixed text, so a
    // change to this constant needs the same change there.
    scheduler()(hideAfterSeconds, panel, [self] {
        if (self)
            self->closeWith(std::nullopt);
    });
    return panel;
}

SecretPanel* SecretPanel::edit(const VaultRecord::Field& field, const VaultEntry& item,
    const std::optional<QRectF>& near, std::function<void(std::optional<QString>)> done)
{
    auto* panel = new SecretPanel(true);
    // An empty function would read as a reveal panel; a panel in edit mode always has one.
    panel->m_finish = done ? std::move(done) : [](std::optional<QString>) { };
    const QString title = item.record.title;
    const QString heading = VaultL::t(QStringLiteral("New ") + field.label.toLower() + QStringLiteral(" for ") + title,
        QStringLiteral("القيمة الجديدة لـ") + VaultL::label(field.label) + QStringLiteral(" في ") + title);
    panel->m_box = new QLineEdit(panel);
    QLineEdit* box = panel->m_box;
    box->setEchoMode(QLineEdit::Password);
    box->setPlaceholderText(VaultL::t(
        QStringLiteral("New ") + field.label.toLower(), QStringLiteral("القيمة الجديدة لـ") + VaultL::label(field.label)));
    box->setAccessibleName(box->placeholderText());
    UI::style(box);
    box->setFont(QNType::mono(QNType::Role::body, QFont::Normal));
    QPointer<SecretPanel> self(panel);
    QObject::connect(box, &QLineEdit::returnPressed, panel, [self] { if (self) self->savePressed(); });
    QList<QWidget*> buttons;
    // Compared with the stored English label, case included, and not with the translated one shown
    // to the person.
    if (field.label == QLatin1String("Password"))
        buttons << smallButton(VaultL::t(QStringLiteral("Make one"), QStringLiteral("أنشئ واحدة")), false,
            VaultL::t(QStringLiteral("Make a strong new password"), QStringLiteral("أنشئ كلمة مرور جديدة قوية")),
            QStringLiteral("make"), [self] { if (self) self->makePressed(); });
    buttons << spring()
            << smallButton(VaultL::t(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), false,
                   VaultL::t(QStringLiteral("Keep it as it is"), QStringLiteral("أبقِه كما هو")),
                   QStringLiteral("cancel"), [self] { if (self) self->cancelPressed(); })
            << smallButton(VaultL::t(QStringLiteral("Save"), QStringLiteral("احفظ")), true,
                   VaultL::t(QStringLiteral("Save it in Rariv. The old one stays in this item's history."),
                       QStringLiteral("احفظه في Rariv. يبقى القديم في سجل هذا العنصر.")),
                   QStringLiteral("save"), [self] { if (self) self->savePressed(); });
    panel->build({UI::label(heading, QNType::Role::footnote, QFont::Normal, QN::text2(), 2), box, row(buttons)}, near);
    if (!OffScreen::on()) {
        // Comes after build, because a window has to be up before it can be activated and its box
        // take the keyboard.
        panel->activateWindow();
        box->setFocus();
    }
    return panel;
}

// Suspends until the panel closes, then returns the saved text, or none if it was cancelled or
// closed. The arguments are taken by value so that they outlive the suspension.
QCoro::Task<std::optional<QString>> SecretPanel::edited(
    VaultRecord::Field field, VaultEntry item, std::optional<QRectF> near)
{
    auto value = std::make_shared<std::optional<QString>>();
    auto ended = std::make_shared<QTimer>();
    ended->setSingleShot(true);
    edit(field, item, near, [value, weak = std::weak_ptr<QTimer>(ended)](std::optional<QString> typed) {
        *value = std::move(typed);
        // The zero timer resumes the coroutine from the event loop, not from inside closeWith. The
        // weak pointer covers a coroutine destroyed while the panel is still up: the timer is gone
        // and nothing is resumed.
        if (auto timer = weak.lock())
            timer->start(0);
    });
    co_await nextTimeout(ended.get());
    co_return std::move(*value);
}

// Fills the glass, measures it, then places and presents it. The width is fixed first because
// wrapped text only has a known height for a given width.
void SecretPanel::build(const QList<QWidget*>& views, const std::optional<QRectF>& near)
{
    auto* layout = new QVBoxLayout(glass());
    layout->setContentsMargins(14, 12, 12, 12);
    layout->setSpacing(8);
    for (QWidget* view : views)
        layout->addWidget(view);
    glass()->setFixedWidth(int(SecretPanelPlace::width));
    layout->activate();
    const int fitting = layout->hasHeightForWidth() ? layout->totalHeightForWidth(int(SecretPanelPlace::width))
                                                    : layout->totalSizeHint().height();
    const qreal height = std::max<qreal>(SecretPanelPlace::minHeight, fitting);
    const QRectF up = SecretPanelPlace::frame(height, near, SecretPanelPlace::screens());
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect main = primary ? primary->geometry() : QRect();
    shown().append(this);
    present(SecretPanelPlace::toDown(up, main).toRect());
}

// The one way a panel ends; a second call returns at once. A value means Save was accepted, none
// means every other ending.
void SecretPanel::closeWith(std::optional<QString> value)
{
    if (m_closed)
        return;
    m_closed = true;
    hide();
    if (m_box) {
        m_box->setText(QString(m_box->text().size(), QLatin1Char('\0')));
        m_box->clear();
    }
    m_secret.fill(QLatin1Char('\0'));
    m_secret.clear();
    if (auto* secret = findChild<QLabel*>(QStringLiteral("secret")))
        secret->clear();
    shown().removeAll(this);
    // Moved out before the call so that it can run only once. By then the panel is hidden, wiped
    // and unlisted, so the callback may open another.
    std::function<void(std::optional<QString>)> finish = std::exchange(m_finish, nullptr);
    // Deferred, since this often runs inside a click on one of the panel's own buttons.
    deleteLater();
    if (finish)
        finish(std::move(value));
}

void SecretPanel::closeAll()
{
    // Walks a copy, because closeWith removes entries from the shared list during the loop.
    const QList<SecretPanel*> panels = shown();
    for (SecretPanel* panel : panels)
        panel->closeWith(std::nullopt);
}

void SecretPanel::copyPressed()
{
    // Has to come before closeWith, which empties m_secret.
    SafeClipboard::shared().copy(m_secret, VaultL::t(QStringLiteral("It"), QStringLiteral("المحتوى")), nullptr);
    closeWith(std::nullopt);
}

void SecretPanel::hidePressed()
{
    closeWith(std::nullopt);
}

void SecretPanel::cancelPressed()
{
    closeWith(std::nullopt);
}

void SecretPanel::makePressed()
{
    if (!m_box)
        return;
    // Replaces whatever was typed. Nothing is handed over until Save, so Cancel still drops it.
    m_box->setText(PasswordMaker::make());
}

void SecretPanel::savePressed()
{
    if (!m_box)
        return;
    // An empty box is refused with a beep and the panel stays open. Spaces alone count as a value.
    if (m_box->text().isEmpty()) {
        QApplication::beep();
        return;
    }
    // The text is copied into the argument before closeWith clears the box.
    closeWith(m_box->text());
}

void SecretPanel::keyPressEvent(QKeyEvent* event)
{
    // Ends like Cancel, so an edit's callback still gets its answer.
    if (event->key() == Qt::Key_Escape) {
        closeWith(std::nullopt);
        return;
    }
    GlassPopover::keyPressEvent(event);
}
