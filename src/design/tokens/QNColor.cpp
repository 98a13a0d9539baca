/*
 * Holds the kit's colour tokens and settles which of a token's two values a drawing gets. Code
 * that draws pushes a look onto a per-thread stack, and resolving a colour reads the top of it,
 * falling back to the application's look when the stack is empty. Separately, a widget can carry
 * its own look as a dynamic property, which its descendants inherit through the parent chain; the
 * two meet when a caller passes a widget's effective look to the stack. Changes reach views
 * through observations that last as long as the object handed back.
 */
#include "design/tokens/QNColor.h"

#include "design/tokens/QNQtLook.h"
#include "platform/Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QSet>
#include <QThread>
#include <QVariant>
#include <QWidget>
#include <vector>

// Both halves get the same value, so resolving needs no test for fixed colours.
QNColor::QNColor(QColor fixed)
    : m_light(fixed)
    , m_dark(fixed)
{ }

// Dynamic even when the two values are equal, so it never compares equal to a fixed colour of that
// value.
QNColor::QNColor(QColor light, QColor dark)
    : m_light(light)
    , m_dark(dark)
    , m_dynamic(true)
{ }

QColor QNColor::resolve(QNLook look) const
{
    return look == QNLook::dark ? m_dark : m_light;
}

QColor QNColor::resolved() const
{
    return resolve(QN::drawingLook());
}

QNColor QNColor::withAlpha(qreal alpha) const
{
    // The alpha is replaced, not multiplied: a value at 0.18 given 0.5 ends at 0.5, not 0.09. The
    // copy stays dynamic if the source was.
    QNColor copy = *this;
    copy.m_light.setAlphaF(float(alpha));
    copy.m_dark.setAlphaF(float(alpha));
    return copy;
}

namespace QN {

namespace {

QColor hex(quint32 rgb, qreal alpha = 1)
{
    // 0x4F5BFF splits into 79, 91 and 255; the masks drop whatever lies above the low 24 bits.
    QColor c = QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    c.setAlphaF(float(alpha));
    return c;
}

QNColor pair(quint32 light, quint32 dark)
{
    return QNColor(hex(light), hex(dark));
}

QNColor pairA(quint32 light, qreal lightAlpha, quint32 dark, qreal darkAlpha)
{
    return QNColor(hex(light, lightAlpha), hex(dark, darkAlpha));
}

constexpr char lookName[] = "qnLook";

// The views a look was ever set on, while they live. Few views have one (a window, a dark
// section), and most of a view's ancestors have none: reading a property by name looks through
// every property its class declares first, so only these are read.
QSet<const QObject*>& lookHolders()
{
    // Never destroyed: a view may go after the program's statics have.
    static auto* holders = new QSet<const QObject*>;
    return *holders;
}

std::vector<QNLook>& lookStack()
{
    // One stack per thread, so a look pushed while painting on one thread cannot change colours
    // resolved on another.
    thread_local std::vector<QNLook> stack;
    return stack;
}

} // namespace

// Function-local statics give the once-only, thread-safe creation; aliases return the target.
#define QN_TOKEN(name, expr)                                                                                           \
    const QNColor& name()                                                                                              \
    {                                                                                                                  \
        static const QNColor c = expr;                                                                                 \
        return c;                                                                                                      \
    }
#define QN_ALIAS(name, target)                                                                                         \
    const QNColor& name()                                                                                              \
    {                                                                                                                  \
        return target();                                                                                               \
    }

QN_TOKEN(accent, pair(0x4F5BFF, 0x5560F5))
// White text reads on the accent and on its hover at 4.5:1 or more in both looks, so the dark
// look's hover deepens the accent rather than lightening it.
QN_TOKEN(accentHover, pair(0x3F4BF0, 0x4A56F0))
QN_TOKEN(accentSoft, pairA(0x4F5BFF, 0.10, 0x5560F5, 0.18))
QN_TOKEN(accentText, pair(0x3D49E6, 0x8A93FF))
QN_TOKEN(onAccent, QNColor(QColor(Qt::white)))
QN_TOKEN(deep, pair(0x3D49E6, 0x4A56F0))
QN_ALIAS(cyan, accent)
QN_ALIAS(purple, accent)
QN_ALIAS(onCyan, onAccent)
QN_ALIAS(cyanText, accentText)
QN_ALIAS(purpleText, accentText)
QN_TOKEN(background, pair(0xF4F5F7, 0x0E0F12))
QN_TOKEN(panel, pair(0xFFFFFF, 0x15171B))
QN_ALIAS(surface, panel)
QN_TOKEN(raised, pair(0xFFFFFF, 0x1B1D22))
QN_ALIAS(panel2, raised)
QN_TOKEN(sunken, pair(0xEEF0F3, 0x111216))
QN_TOKEN(line, pairA(0x111318, 0.08, 0xFFFFFF, 0.07))
QN_TOKEN(line2, pairA(0x111318, 0.14, 0xFFFFFF, 0.12))
QN_TOKEN(fill, pairA(0x111318, 0.045, 0xFFFFFF, 0.05))
QN_TOKEN(hover, pairA(0x111318, 0.06, 0xFFFFFF, 0.07))
QN_TOKEN(press, pairA(0x111318, 0.09, 0xFFFFFF, 0.10))
QN_ALIAS(selection, accentSoft)
QN_TOKEN(text, pair(0x14161B, 0xEDEEF1))
QN_TOKEN(text2, pair(0x5A5F6B, 0xA2A6B0))
QN_TOKEN(text3, pair(0x62666F, 0x93979F))
QN_TOKEN(ok, pair(0x17A06A, 0x35C08A))
QN_TOKEN(warn, pair(0xC98A12, 0xE3A93B))
QN_TOKEN(danger, pair(0xE0464F, 0xF0626A))
QN_TOKEN(record, QNColor(hex(0xFF3B30)))
QN_TOKEN(okText, pair(0x0F7A50, 0x35C08A))
QN_TOKEN(warnText, pair(0x96650A, 0xE3A93B))
QN_TOKEN(dangerText, pair(0xC8323C, 0xFF858B))
QN_ALIAS(glassTint, raised)
QN_ALIAS(glassRim, line2)
QN_TOKEN(glassSheen, QNColor(QColor(Qt::transparent)))
QN_TOKEN(shadow, pairA(0x111318, 0.16, 0x000000, 0.55))

#undef QN_TOKEN
#undef QN_ALIAS

const QList<ArtPair>& art()
{
    // Keeping addresses is sound because the tokens are function-local statics that never move.
    // Through its alias, &panel2() is the address of raised().
    static const QList<ArtPair> pairs {
        {&panel2(), &panel()}, {&accentSoft(), &panel()}, {&panel2(), &sunken()}, {&hover(), &panel()}};
    return pairs;
}

QList<QColor> gradient()
{
    // Resolved at the call, so the list does not follow a later change of look; ask again for each
    // drawing.
    const QColor c = accent().resolved();
    return {c, c};
}

QNColor rgb(quint32 value, qreal alpha)
{
    return QNColor(hex(value, alpha));
}

QNColor either(const QNColor& light, const QNColor& dark)
{
    // Takes the light half of one and the dark half of the other; their remaining halves are
    // dropped.
    return QNColor(light.resolve(QNLook::light), dark.resolve(QNLook::dark));
}

QNLook appLook()
{
    return Appearance::shared().isDark() ? QNLook::dark : QNLook::light;
}

QNLook drawingLook()
{
    const auto& stack = lookStack();
    return stack.empty() ? appLook() : stack.back();
}

void withLook(QNLook look, const std::function<void()>& body)
{
    auto& stack = lookStack();
    stack.push_back(look);
    // Popping in a destructor keeps the stack balanced even when body throws, and nested calls
    // unwind to the look outside them.
    struct Pop {
        ~Pop() { lookStack().pop_back(); }
    } pop;
    body();
}

void dark(const std::function<void()>& body)
{
    withLook(QNLook::dark, body);
}

QNLook effectiveLook(const QWidget* widget)
{
    const QSet<const QObject*>& holders = lookHolders();
    // The nearest look wins. A widget whose look was cleared is still among the holders but its
    // property is invalid, so the walk goes on to its parents.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (!holders.contains(w))
            continue;
        const QVariant v = w->property(lookName);
        if (v.isValid())
            return v.toString() == QLatin1String("dark") ? QNLook::dark : QNLook::light;
    }
    return appLook();
}

namespace {

struct LookSet {
    QPointer<QObject> owner; // the observation; gone once dropped
    std::function<void(QWidget*)> handler;
};

std::vector<LookSet>& lookSets()
{
    static std::vector<LookSet> sets;
    return sets;
}

} // namespace

void setLook(QWidget* widget, std::optional<QNLook> look)
{
    if (!widget)
        return;
    // A widget stays a holder after its look is cleared, so the destroyed connection is made once
    // per widget however often the look changes.
    if (!lookHolders().contains(widget)) {
        lookHolders().insert(widget);
        // The pointer serves only as a key here, as the widget is already being destroyed. Without
        // the removal, a new object at the same address would pass for a holder.
        QObject::connect(widget, &QObject::destroyed, [widget] { lookHolders().remove(widget); });
    }
    if (look)
        widget->setProperty(lookName, *look == QNLook::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    else
        widget->setProperty(lookName, QVariant());
    std::vector<LookSet>& all = lookSets();
    // Dropped observations leave their entries behind until the next look is set, when they are
    // cleared here.
    std::erase_if(all, [](const LookSet& set) { return set.owner.isNull(); });
    // A copy: a handler may start or end observations.
    const std::vector<LookSet> now = all;
    for (const LookSet& set : now)
        if (set.owner)
            set.handler(widget);
}

QNObservation onLookSet(std::function<void(QWidget* widget)> handler)
{
    auto holder = std::make_unique<QObject>();
    // The list only watches the holder through a QPointer; the caller owns it, and deleting it is
    // what ends the observation.
    lookSets().push_back({QPointer<QObject>(holder.get()), std::move(handler)});
    return holder;
}

QNObservation onAppearanceChange(std::function<void()> handler)
{
    auto holder = std::make_unique<QObject>();
    // The holder is the connection's context: deleting it disconnects, and the handler runs in the
    // thread the holder was made on, so observe from the main thread.
    QObject::connect(&Appearance::shared(), &Appearance::changed, holder.get(), [handler = std::move(handler)] {
        Q_ASSERT(QThread::currentThread() == qApp->thread());
        handler();
    });
    return holder;
}

namespace {

// Watches the application's palette, so that a desktop without the settings portal still switches
// the kit when its theme changes.
class PaletteWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter on the application sees events bound for other objects too, hence the check on
        // the receiver.
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            Appearance::shared().refresh();
        // Watching only: the event goes on to its receiver.
        return false;
    }
};

} // namespace

void installAppearance()
{
    static bool installed = false;
    // Called before the application object exists, this does nothing and leaves the flag unset, so
    // a later call still installs.
    if (installed || !qApp)
        return;
    installed = true;
    Appearance& appearance = Appearance::shared();
    // Lightness runs from 0 to 255: a window colour at 127 counts as dark, one at 128 as light.
    appearance.setFallback([] { return qApp && qApp->palette().color(QPalette::Window).lightness() < 128; });
    // Parented to the application, which deletes it.
    qApp->installEventFilter(new PaletteWatch(qApp));
    followLooksInQtWidgets();
    appearance.watchDesktop();
}

} // namespace QN
