/*
 * Joins the fill engine to its ways in from the desktop: the floating button, the tray item and
 * the hot keys. The constructor points the button's press at the engine and puts callbacks into
 * the engine's seams; from then on the engine drives this object by reporting a start, a stop, a
 * prompt or a place. Whether the button shows is decided in one method, which reads the engine's
 * state and the docked flag afresh at each call. The callbacks hold a bare pointer to this object,
 * so the destructor empties them.
 */
#include "fill/reach/FillReach.h"

#include "design/tokens/QNColor.h"
#include "design/tokens/QNSymbol.h"
#include "fill/engine/FillHelper.h"
#include "platform/SeamSlots.h"
#include "platform_gui/fill/TrayItem.h"
#include "platform_gui/fill/X11HotKeys.h"

#include <QCoreApplication>
#include <QMenu>

namespace {

QIcon trayIcon()
{
    QIcon icon;
    // The colour comes from the dark look whatever appearance the application has; a missing
    // symbol leaves the icon empty.
    if (const std::optional<QNSymbolImage> symbol = QNSymbol::image(QStringLiteral("lock.shield"), 22)) {
        for (const qreal ratio : {1.0, 2.0})
            icon.addPixmap(symbol->pixmap(QN::text().resolve(QNLook::dark), ratio));
    }
    return icon;
}

} // namespace

FillReach::FillReach(FillHelper& engine, Services services, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_engineAlive(&engine)
    , m_services(std::move(services))
    , m_menu(engine, m_services.menu)
{
    // The button presses go to this engine; the docking is the side-column app's, as given.
    Floater::Services floater = m_services.floater;
    floater.pressed = [this] { m_engine.floaterPressed(); };
    if (!floater.shouldDock)
        floater.shouldDock = m_services.dock.shouldDock;
    if (!floater.dock)
        floater.dock = m_services.dock.dock;
    // Made before the watch and the seams are set, because their callbacks use m_floater without a
    // null check.
    m_floater = std::make_unique<Floater>(std::move(floater));
    if (m_services.dock.watch)
        m_services.dock.watch([this](bool docked, std::optional<QPointF> at) { dockChanged(docked, at); });

    FillHelper::Seams& seams = m_engine.seams();
    seams.placeFloater = [this](std::optional<QPointF> at) { placeFloater(at); };
    seams.floaterReady = [this](bool ready) { m_floater->setReady(ready); };
    // The flag is ignored: placeFloater asks the engine itself, and with no point the button comes
    // back at its remembered place.
    seams.promptShowing = [this](bool) { placeFloater(std::nullopt); };
    seams.started = [this] { started(); };
    seams.stopped = [this] { stopped(); };
}

FillReach::~FillReach()
{
    // At the application's end the engine, made first, may have gone before this.
    if (!m_engineAlive)
        return;
    FillHelper::Seams& seams = m_engine.seams();
    seams.placeFloater = nullptr;
    seams.floaterReady = nullptr;
    seams.promptShowing = nullptr;
    seams.started = nullptr;
    seams.stopped = nullptr;
}

FillReach::Services& FillReach::liveServices()
{
    static Services services;
    return services;
}

FillReach& FillReach::shared()
{
    // The services are copied here, so slots filled in liveServices() after this first call don't
    // reach the shared object.
    static auto* reach = new FillReach(FillHelper::shared(), liveServices(), QCoreApplication::instance());
    return *reach;
}

void FillReach::placeFloater(std::optional<QPointF> at)
{
    // A point that arrives while one of these conditions fails is dropped, not remembered for
    // later.
    if (m_engine.isRunning() && m_engine.showsFloater() && !m_docked && !m_engine.hiddenForPrompt())
        m_floater->show(at);
    else
        m_floater->orderOut();
}

void FillReach::dockChanged(bool docked, std::optional<QPointF> at)
{
    // Set first, since placeFloater reads it to decide between showing and hiding.
    m_docked = docked;
    placeFloater(docked ? std::nullopt : at);
}

void FillReach::hotKeyPressed(int id)
{
    if (id == quickFindKey) {
        if (m_services.toggleQuickFind)
            m_services.toggleQuickFind();
        return;
    }
    m_engine.hotKeyPressed();
}

bool FillReach::installHotKey(int id)
{
    if (m_installed.contains(id))
        return true;
    if (!X11HotKeys::available())
        return false;
    if (!m_keys)
        m_keys = std::make_unique<X11HotKeys>();
    const QString key = id == quickFindKey ? QStringLiteral("space") : QStringLiteral("v");
    if (!m_keys->add(id, key, KeyModifier::control | KeyModifier::alt, [this, id] { hotKeyPressed(id); }))
        return false;
    // Recorded only after the key was had, so a refused key is tried again at the next call.
    m_installed.append(id);
    return true;
}

void FillReach::started()
{
    installHotKey(fillKey);
    if (m_services.tray && !m_tray && TrayItem::available()) {
        m_tray = std::make_unique<TrayItem>(trayIcon(), QStringLiteral("Quenor Rariv"), [this](QMenu& menu) {
            // The rest of the menu follows once the page in front is known.
            m_menu.rebuild(&menu);
        });
    }
    if (m_tray)
        m_tray->show();
}

void FillReach::stopped()
{
    if (m_tray)
        m_tray->hide();
    m_floater->orderOut();
}

RARIV_INSTALLED(FillReach::liveServices())

namespace {
// The engine's slots as the reach fills them, where the launch starts filling.
FillHelper::Seams& reachedSeams()
{
    // Called for its effect: the constructor fills the seams that the next line hands out.
    FillReach::shared();
    return FillHelper::shared().seams();
}
} // namespace

RARIV_INSTALLED(reachedSeams())
