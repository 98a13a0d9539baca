/*
 * Works out the part of a screen that other applications leave free and keeps windows inside it.
 * Settings give the strips taken at the left and right; taken sums them, free cuts them off the
 * available area and fit moves or shrinks a frame into the rest. For a kept window, a
 * WindowPlacementKeeper turns events into two calls: remember stores where the user put it, refit
 * brings it into the free area. Refit starts from the stored wish, so a window goes back when room
 * returns. Rectangles here have y pointing up; fromQt and toQt convert at the border to Qt.
 */
#include "design/windows/WindowPlacement.h"

#include "platform/SharedSettings.h"
#include "platform/apps/RunningApps.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <nlohmann/json.hpp>

namespace WindowPlacement {

namespace {

std::shared_ptr<SettingsStore> s_shared;
// Kept apart from the pointer, so that a store that could not be opened is not tried again at each
// call.
bool s_sharedOpened = false;
Running s_defaultRunning;
std::function<bool()> s_buttonHeld;
// True while refit sets a frame, so that move and resize events sent during that call are not
// stored as the user's wish.
bool s_adjusting = false;
// The wished place of each kept window, as the rectangle of its content (bottom-left geometry).
// A window manager adds a title bar and borders some time after a window is shown: kept as a
// content rectangle, the wish takes them on as they come instead of reading them as a move.
QHash<QWidget*, QRectF> s_wished;
// The frame refit last gave each window. Window systems report a move some time after it was
// asked for, after `adjusting` is cleared, so that report is recognised by its frame.
QHash<QWidget*, QRectF> s_adjusted;
// Keyed by window, so a keeper can find and drop its entries by address alone once the window is
// destroyed.
QHash<QWidget*, WindowPlacementKeeper*> s_keepers;

const QString kTavio = QStringLiteral("tavio");

qreal minX(const QRectF& r)
{
    return r.x();
}
qreal maxX(const QRectF& r)
{
    return r.x() + r.width();
}
qreal minY(const QRectF& r)
{
    return r.y();
}
qreal maxY(const QRectF& r)
{
    return r.y() + r.height();
}

// Shared edges count as inside, unlike in intersects, where frames that only touch do not overlap.
bool contains(const QRectF& outer, const QRectF& inner)
{
    return minX(outer) <= minX(inner) && maxX(inner) <= maxX(outer) && minY(outer) <= minY(inner)
        && maxY(inner) <= maxY(outer);
}

bool intersects(const QRectF& a, const QRectF& b)
{
    if (a.width() <= 0 || a.height() <= 0 || b.width() <= 0 || b.height() <= 0)
        return false;
    return minX(a) < maxX(b) && minX(b) < maxX(a) && minY(a) < maxY(b) && minY(b) < maxY(a);
}

// A boolean counts as a number too, so true reads as 1 wherever a width or a flag is expected.
bool isNumberType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString;
}

// A number, or text that reads completely as a decimal number.
std::optional<qreal> number(const QVariant& v)
{
    if (isNumberType(v))
        return v.toDouble();
    if (isText(v)) {
        const QString s = v.toString();
        // Text with spaces around it is refused here, before the conversion can overlook them:
        // "420" is a number, " 420" is not. The finite check below does the same for infinity and
        // NaN.
        if (s.isEmpty() || s != s.trimmed())
            return std::nullopt;
        bool ok = false;
        const double d = QLocale::c().toDouble(s, &ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

QVariant fromJson(const nlohmann::json& j)
{
    if (j.is_boolean())
        return j.get<bool>();
    // Must come before is_number, which is also true for integers and would turn them into
    // doubles.
    if (j.is_number_integer())
        return QVariant::fromValue(qlonglong(j.get<long long>()));
    if (j.is_number())
        return j.get<double>();
    if (j.is_string())
        return QString::fromStdString(j.get<std::string>());
    if (j.is_null())
        return {};
    // Nested objects and arrays are kept as JSON text; entry can read such an object again from
    // that text.
    return QString::fromStdString(j.dump());
}

std::optional<QVariantMap> objectFrom(const QByteArray& bytes)
{
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, and the
    // caller sees nullopt.
    const auto j = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    QVariantMap out;
    for (auto it = j.begin(); it != j.end(); ++it)
        out.insert(QString::fromStdString(it.key()), fromJson(it.value()));
    return out;
}

// A dictionary, a text holding a JSON object, or data holding one.
std::optional<QVariantMap> entry(const QVariant& v)
{
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    if (v.typeId() == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash h = v.toHash();
        for (auto it = h.begin(); it != h.end(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    if (isText(v))
        return objectFrom(v.toString().toUtf8());
    if (v.typeId() == QMetaType::QByteArray)
        return objectFrom(v.toByteArray());
    return std::nullopt;
}

// "1" and "true" as text, or a number read as a boolean.
bool textOrNumberFlag(const QVariant& v)
{
    if (isNumberType(v))
        return v.toDouble() != 0;
    if (isText(v)) {
        const QString s = v.toString();
        return s == QLatin1String("1") || s == QLatin1String("true");
    }
    return false;
}

Values valuesOf(SettingsStore* store)
{
    if (store)
        return store->all();
    if (auto s = shared())
        return s->all();
    return {};
}

QScreen* firstScreen()
{
    const auto list = QGuiApplication::screens();
    return list.isEmpty() ? nullptr : list.first();
}

QScreen* screenOf(QWidget* window)
{
    // The native window knows best which screen it is on; the widget's own answer and then the
    // main screen serve windows that have no handle yet.
    if (window && window->windowHandle() && window->windowHandle()->screen())
        return window->windowHandle()->screen();
    if (window && window->screen())
        return window->screen();
    return mainScreen();
}

} // namespace

QString changed()
{
    return QStringLiteral("com.quenor.spaceChanged");
}

QString tavioChanged()
{
    return QStringLiteral("com.quenor.tavio.changed");
}

std::shared_ptr<SettingsStore> shared()
{
    // The store is opened on first use and the flag is set whatever the result, so null can be the
    // lasting answer; valuesOf then gives no values.
    if (!s_sharedOpened) {
        s_sharedOpened = true;
        if (!s_shared)
            s_shared = SharedSettings::domain(QString::fromUtf16(SharedSettings::sharedDomain));
    }
    return s_shared;
}

void setShared(std::shared_ptr<SettingsStore> store)
{
    // Marks the store as opened, so passing null switches the shared settings off instead of
    // having them opened on the next call.
    s_sharedOpened = true;
    s_shared = std::move(store);
}

// A column needs a positive width to count. Without an "open" key it is open: {"width": 400} gives
// true, {"width": 400, "open": "false"} gives false.
bool columnOpen(const Values& values)
{
    const auto column = entry(values.value(QStringLiteral("tavio.column")));
    if (!column)
        return false;
    const auto width = number(column->value(QStringLiteral("width")));
    if (!width || *width <= 0)
        return false;
    if (!column->contains(QStringLiteral("open")))
        return true;
    return textOrNumberFlag(column->value(QStringLiteral("open")));
}

qreal columnWidth(const Values& values)
{
    if (const auto column = entry(values.value(QStringLiteral("tavio.column")))) {
        const auto width = number(column->value(QStringLiteral("width")));
        if (width && *width > 0)
            return *width;
    }
    // Serves callers that ask for a width without a usable entry. The sum in taken never gets
    // here, since columnOpen has already required a positive width.
    return 420;
}

// Adds up the widths taken at each side of one screen. With "tavio.on" set, "tavio.width" 60 and
// an open column of 400, right starts at 460; a running application with an entry of width 100 at
// the right edge makes it 560. Entries that cannot be read are skipped one by one and do not spoil
// the sum.
Taken taken(const Values& values, const std::optional<QString>& own, const std::optional<QString>& screenID,
    bool isTavioScreen, const Running& isRunning)
{
    Taken out;
    bool tavioCounted = false;
    // Shared files keep no types, so "tavio.on" may arrive as the text a settings file holds.
    if (isTavioScreen && isRunning(kTavio) && textOrNumberFlag(values.value(QStringLiteral("tavio.on")))) {
        const auto width = number(values.value(QStringLiteral("tavio.width")));
        if (width && *width > 0) {
            out.right = *width + (columnOpen(values) ? columnWidth(values) : 0);
            tavioCounted = true;
        }
    }
    const QString prefix = QStringLiteral("space.");
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QString id = it.key().mid(prefix.size());
        // An application does not make room for itself.
        if (own && id == *own)
            continue;
        // Once counted from its own keys, this application's "space." entry would be added a
        // second time. On screens other than the primary one it is left out altogether.
        if (id == kTavio && (tavioCounted || !isTavioScreen))
            continue;
        if (!isRunning(id))
            continue;
        const auto space = entry(it.value());
        if (!space)
            continue;
        const auto width = number(space->value(QStringLiteral("width")));
        if (!width || *width <= 0 || *width >= 2000)
            continue;
        // An entry that names a screen counts only there. One without a name, or a screen without
        // an id, skips this test and the width counts.
        if (space->contains(QStringLiteral("screen")) && screenID
            && space->value(QStringLiteral("screen")).toString() != *screenID)
            continue;
        const QVariant edge = space->value(QStringLiteral("edge"));
        if (!isText(edge))
            continue;
        if (edge.toString() == QLatin1String("left"))
            out.left += *width;
        else if (edge.toString() == QLatin1String("right"))
            out.right += *width;
    }
    return out;
}

// At most half of the width is given away, and the left side is served first. With a width of
// 1000, left 300 and right 400, left keeps 300 and right is cut to 200, which leaves 500 points
// starting at 300.
QRectF free(const QRectF& visible, const Taken& taken)
{
    const qreal w = visible.width();
    const qreal left = std::min(w * 0.5, taken.left);
    qreal right = std::min(w * 0.5 - left, taken.right);
    if (right <= 0)
        right = 0;
    return {minX(visible) + left, minY(visible), w - left - right, visible.height()};
}

// A frame already inside, within half a point, comes back untouched, so rounding alone never moves
// a window. Otherwise it shrinks if it must, but not below m, and then shifts: in an area from 0
// to 1000, a width of 300 at x 900 lands at 700. A frame never grows here.
QRectF fit(const QRectF& r, const QRectF& a, const QSizeF& m)
{
    if (contains(a.adjusted(-0.5, -0.5, 0.5, 0.5), r))
        return r;
    const qreal w = std::min(r.width(), std::max(a.width(), m.width()));
    const qreal h = std::min(r.height(), std::max(a.height(), m.height()));
    // The outer max wins if the minimum size is larger than the area: the frame then starts at the
    // area's left edge and runs over at the right. Likewise, y keeps to the bottom and runs over
    // at the top.
    const qreal x = std::max(minX(a), std::min(maxX(a) - w, minX(r)));
    const qreal y = std::max(minY(a), std::min(maxY(a) - h, minY(r)));
    return {x, y, w, h};
}

QRectF startFrame(const std::optional<QRectF>& saved, const QSizeF& size, const QRectF& area, const QSizeF& minSize)
{
    // A saved frame is used only if it has a size and still overlaps the area; one left on a
    // screen that is gone gives way to a centred frame.
    if (saved && saved->width() > 0 && saved->height() > 0 && intersects(*saved, area))
        return fit(*saved, area, minSize);
    const QRectF centred(
        area.center().x() - size.width() * 0.5, area.center().y() - size.height() * 0.5, size.width(), size.height());
    const QRectF f = fit(centred, area, minSize);
    // Rounded outward to whole points.
    const qreal x0 = std::floor(minX(f)), y0 = std::floor(minY(f));
    const qreal x1 = std::ceil(maxX(f)), y1 = std::ceil(maxY(f));
    return {x0, y0, x1 - x0, y1 - y0};
}

// Moves without resizing, 8 points in from each edge: in a frame from 0 to 1000, a width of 300
// may start between 8 and 692. If it is too wide for both margins, the outer min keeps the right
// one; in height, the top one.
QRectF clampInto(const QRectF& r, const QRectF& f)
{
    const qreal x = std::min(maxX(f) - r.width() - 8, std::max(minX(r), minX(f) + 8));
    const qreal y = std::min(maxY(f) - r.height() - 8, std::max(minY(r), minY(f) + 8));
    return {x, y, r.width(), r.height()};
}

// Allows for toQt rounding position and size to whole points, each by up to half a point.
bool closeEnough(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 1 && std::abs(a.y() - b.y()) < 1 && std::abs(a.width() - b.width()) < 1
        && std::abs(a.height() - b.height()) < 1;
}

QRectF free(QScreen* screen, const std::optional<QString>& own, SettingsStore* defaults, const Running& running)
{
    QScreen* s = screen ? screen : mainScreen();
    if (!s)
        s = firstScreen();
    // Without any screen there is nothing to measure: no room at all.
    if (!s)
        return {};
    const Values values = valuesOf(defaults);
    // The first screen in Qt's list is the primary one; only there are the "tavio." keys taken
    // into account.
    const bool primary = s == firstScreen();
    // The caller's test comes first, then the one from setDefaultRunning, then the real look at
    // running applications.
    const Running test = running ? running : (s_defaultRunning ? s_defaultRunning : Running(&isRunning));
    return free(visibleFrame(s), taken(values, own, screenID(s), primary, test));
}

QRectF clamp(const QRectF& rect, QScreen* screen)
{
    // No own id is passed, so space that this application has taken itself is also kept clear.
    return clampInto(rect, free(screen, std::nullopt, nullptr, {}));
}

QRectF zoomFrame(QWidget* window, const std::optional<QString>& own)
{
    return free(screenOf(window), own, nullptr, {});
}

std::optional<QString> screenID(QScreen* screen)
{
    if (!screen || screen->name().isEmpty())
        return std::nullopt;
    return screen->name();
}

bool isRunning(const QString& appID)
{
    return RunningApps::isRunning(appID);
}

// A window's content rectangle, and a content rectangle grown by the window's frame as it is now.
static QRectF contentOf(QWidget* window)
{
    return fromQt(window->geometry());
}

// Borders are the difference between Qt's outer and inner rectangles, and are zero until the
// window manager has added them. With a title bar of 30 and a bottom border of 5, content at y 100
// and 400 high becomes a frame at y 95 and 435 high.
static QRectF framed(QWidget* window, const QRectF& content)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const qreal left = inner.left() - outer.left();
    const qreal right = outer.right() - inner.right();
    const qreal top = inner.top() - outer.top();
    const qreal bottom = outer.bottom() - inner.bottom();
    // y is up here: the bottom border lies below the content's minY.
    return {content.x() - left, content.y() - bottom, content.width() + left + right, content.height() + top + bottom};
}

void keep(QWidget* window, const std::optional<QString>& own)
{
    if (!window)
        return;
    if (s_keepers.contains(window)) {
        refit(window, own);
        return;
    }
    // Stored before the first refit: if that moves the window, the place it had is still known and
    // it can go back there later.
    s_wished.insert(window, contentOf(window));
    s_keepers.insert(window, new WindowPlacementKeeper(window, own));
    refit(window, own);
}

void refit(QWidget* window, const std::optional<QString>& own)
{
    // A full-screen window is meant to cover the taken strips, so it is left alone.
    if (!window || (window->windowState() & Qt::WindowFullScreen))
        return;
    const QRectF area = free(screenOf(window), own, nullptr, {});
    const QRectF current = windowFrame(window);
    // Starts from the wish, not from where the window is now. Otherwise each loss of room would
    // push it further and it would never come back.
    const QRectF base = s_wished.contains(window) ? framed(window, s_wished.value(window)) : current;
    QSizeF minSize = window->minimumSize();
    const QRectF decorated = QRectF(window->frameGeometry());
    // The minimum size is that of the content, while fit works on whole frames: with a title bar
    // of 30, a minimum of 400 by 300 becomes 400 by 330.
    minSize += QSizeF(decorated.width() - window->width(), decorated.height() - window->height());
    const QRectF target = fit(base, area, minSize);
    // Ends the circle in which a refit moves the window, the move arms a new check and the check
    // refits again.
    if (closeEnough(target, current))
        return;
    s_adjusting = true;
    // Must be stored before the frame is set, as the window system may report the move at once or
    // much later; remember compares against it in the late case.
    s_adjusted.insert(window, target);
    setWindowFrame(window, target);
    s_adjusting = false;
}

void remember(QWidget* window)
{
    if (!window || s_adjusting)
        return;
    const QRectF frame = windowFrame(window);
    // This is our own placement reported back. Storing it would replace the user's wish with the
    // cut-down frame.
    if (s_adjusted.contains(window) && closeEnough(frame, s_adjusted.value(window)))
        return;
    // A real move ends the comparison, so a later drag to that same place counts as a wish.
    s_adjusted.remove(window);
    s_wished.insert(window, contentOf(window));
}

void forget(QWidget* window)
{
    s_wished.remove(window);
    s_adjusted.remove(window);
    // Taken out of the map first and deleted later, because closing calls this from inside the
    // keeper itself.
    if (WindowPlacementKeeper* keeper = s_keepers.take(window))
        keeper->deleteLater();
}

bool isKept(QWidget* window)
{
    return s_keepers.contains(window);
}

std::optional<QRectF> wished(QWidget* window)
{
    if (!s_wished.contains(window))
        return std::nullopt;
    // Uses the borders as they are now, so the answer can change when the window manager adds a
    // title bar.
    return framed(window, s_wished.value(window));
}

QScreen* mainScreen()
{
    if (QWidget* active = QApplication::activeWindow())
        if (active->screen())
            return active->screen();
    return QGuiApplication::primaryScreen();
}

// The primary screen's top edge in Qt's coordinates is the line y = 0 of the bottom-left space
// turned over: y up = (primary top + primary height) − (y down + height).
static qreal flipBase()
{
    QScreen* primary = firstScreen();
    if (!primary)
        return 0;
    const QRect g = primary->geometry();
    return g.y() + g.height();
}

QRectF fromQt(const QRectF& r)
{
    // On a primary screen 1080 high, a Qt rectangle at y 100 and 200 high lands at 1080 - 100 -
    // 200 = 780. The same formula leads back, which is why toQt repeats it.
    return {r.x(), flipBase() - r.y() - r.height(), r.width(), r.height()};
}

QRectF fromQt(const QRect& r)
{
    return fromQt(QRectF(r));
}

QRect toQt(const QRectF& r)
{
    const QRectF q(r.x(), flipBase() - r.y() - r.height(), r.width(), r.height());
    return QRect(
        int(std::lround(q.x())), int(std::lround(q.y())), int(std::lround(q.width())), int(std::lround(q.height())));
}

QRectF visibleFrame(QScreen* screen)
{
    return screen ? fromQt(screen->availableGeometry()) : QRectF();
}

QRectF screenFrame(QScreen* screen)
{
    return screen ? fromQt(screen->geometry()) : QRectF();
}

QRectF windowFrame(QWidget* window)
{
    return window ? fromQt(window->frameGeometry()) : QRectF();
}

void setWindowFrame(QWidget* window, const QRectF& frame)
{
    if (!window)
        return;
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QRect target = toQt(frame);
    // setGeometry takes the content without borders, so each side of the wanted frame moves in by
    // its border: a title bar of 30 puts the content's top 30 points lower.
    window->setGeometry(target.adjusted(inner.left() - outer.left(), inner.top() - outer.top(),
        inner.right() - outer.right(), inner.bottom() - outer.bottom()));
}

void setDefaultRunning(Running running)
{
    // An empty function brings back the look at running applications.
    s_defaultRunning = std::move(running);
}

void setButtonHeld(std::function<bool()> held)
{
    s_buttonHeld = std::move(held);
}

bool buttonHeld()
{
    if (s_buttonHeld)
        return s_buttonHeld();
    return QGuiApplication::mouseButtons() & Qt::LeftButton;
}

} // namespace WindowPlacement

WindowPlacementKeeper::WindowPlacementKeeper(QWidget* window, std::optional<QString> own)
    : m_window(window)
    , m_own(std::move(own))
{
    window->installEventFilter(this);
    // Covers a window that is destroyed without being closed first; its entries would otherwise
    // stay under a dead address.
    connect(window, &QObject::destroyed, this, [this] { closing(); });
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
        // A new screen needs its own connection, or later changes of its available area would go
        // unnoticed.
        watchScreen(s);
        roomChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { roomChanged(); });
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { roomChanged(); });
    for (QScreen* s : QGuiApplication::screens())
        watchScreen(s);
    // The notice callbacks have no receiver object that would end them with the keeper, so they
    // check for themselves that it still exists.
    QPointer<WindowPlacementKeeper> self(this);
    auto onNotice = [self](const std::optional<QString>&) {
        if (self)
            self->roomChanged();
    };
    m_spaceNotice = NoticeCenter::shared().observe(WindowPlacement::changed(), onNotice);
    m_tavioNotice = NoticeCenter::shared().observe(WindowPlacement::tavioChanged(), onNotice);
}

WindowPlacementKeeper::~WindowPlacementKeeper()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void WindowPlacementKeeper::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { roomChanged(); });
}

bool WindowPlacementKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            frameChanged();
            break;
        case QEvent::WindowActivate:
            // Checks again on activation, for room that changed without a notice or while the
            // window was hidden.
            roomChanged();
            break;
        case QEvent::Close: {
            // A close can still be refused; look once it has been handled.
            QPointer<WindowPlacementKeeper> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self && self->m_window && !self->m_window->isVisible())
                    self->closing();
            });
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The wish is stored at every step of a drag, the refit comes once afterwards. The first event
// starts the timer and those that follow before it fires add no second one.
void WindowPlacementKeeper::frameChanged()
{
    if (!m_window)
        return;
    WindowPlacement::remember(m_window);
    if (m_pending)
        return;
    m_pending = true;
    QPointer<WindowPlacementKeeper> self(this);
    QTimer::singleShot(int(settle * 1000), this, [self] {
        if (!self)
            return;
        // Cleared before the refit, so that the moves it causes can arm a check of their own.
        self->m_pending = false;
        // While the person still holds the button the window stays where it is dragged; the next
        // move arms a new check.
        if (self->m_window && self->m_window->isVisible() && !WindowPlacement::buttonHeld())
            WindowPlacement::refit(self->m_window, self->m_own);
    });
}

void WindowPlacementKeeper::roomChanged()
{
    // Hidden windows are not moved; activation makes up for it once they are shown.
    if (m_window && m_window->isVisible())
        WindowPlacement::refit(m_window, m_own);
}

// Ends the watch for good: notices and application signals go first, so nothing calls in while the
// deletion is pending. A window that is shown again after closing needs a new call of keep.
void WindowPlacementKeeper::closing()
{
    m_spaceNotice.cancel();
    m_tavioNotice.cancel();
    disconnect(qApp, nullptr, this, nullptr);
    QWidget* window = m_window;
    if (window)
        window->removeEventFilter(this);
    // The window may be gone already; its identity still keys the maps.
    for (auto it = WindowPlacement::s_keepers.begin(); it != WindowPlacement::s_keepers.end(); ++it)
        if (it.value() == this) {
            WindowPlacement::forget(it.key());
            // The entry has just been taken out of the map, so the loop must not step on from its
            // iterator.
            return;
        }
}

namespace QuenorSpace {

QString changed()
{
    return WindowPlacement::changed();
}

QRectF free(QScreen* on)
{
    // Passes this application's own id, so the space it has taken itself still counts as free.
    return WindowPlacement::free(on, QString::fromUtf16(own), nullptr, {});
}

} // namespace QuenorSpace
