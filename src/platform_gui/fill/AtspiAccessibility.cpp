#include "platform_gui/fill/AtspiAccessibility.h"

#include <QFuture>
#include <QPromise>
#include <QCoroFuture>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// GLib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <atspi/atspi.h>
#include <gio/gio.h>
#define signals Q_SIGNALS

namespace {

// What an element's handle holds: the object and the worker that may touch it.
struct Handle {
    const AtspiAccessibility::Worker* owner = nullptr;
    AtspiAccessible* object = nullptr;
};

// The focus events are kept this far back: a field that loses the focus to a menu or a pop-up
// and gets it back is still found.
constexpr size_t recentFocusKept = 8;
// A search of the active window for a focused element (before any focus event came) stops here.
constexpr int focusSearchLimit = 3000;
constexpr int childrenLimit = 5000;

AxRole roleOf(AtspiRole role)
{
    switch (role) {
    case ATSPI_ROLE_INVALID: return AxRole::invalid;
    case ATSPI_ROLE_APPLICATION: return AxRole::application;
    case ATSPI_ROLE_FRAME: return AxRole::frame;
    case ATSPI_ROLE_WINDOW: return AxRole::window;
    case ATSPI_ROLE_DIALOG: return AxRole::dialog;
    case ATSPI_ROLE_ENTRY: return AxRole::entry;
    case ATSPI_ROLE_TEXT: return AxRole::text;
    case ATSPI_ROLE_PASSWORD_TEXT: return AxRole::passwordText;
    case ATSPI_ROLE_COMBO_BOX: return AxRole::comboBox;
    case ATSPI_ROLE_DOCUMENT_WEB: return AxRole::documentWeb;
    case ATSPI_ROLE_DOCUMENT_FRAME: return AxRole::documentFrame;
    case ATSPI_ROLE_TOOL_BAR: return AxRole::toolBar;
    case ATSPI_ROLE_STATIC: return AxRole::staticText;
    case ATSPI_ROLE_LABEL: return AxRole::label;
    case ATSPI_ROLE_PUSH_BUTTON: return AxRole::pushButton;
    case ATSPI_ROLE_TOGGLE_BUTTON: return AxRole::toggleButton;
    case ATSPI_ROLE_PUSH_BUTTON_MENU: return AxRole::pushButtonMenu;
    case ATSPI_ROLE_LINK: return AxRole::link;
    case ATSPI_ROLE_CHECK_BOX: return AxRole::checkBox;
    case ATSPI_ROLE_RADIO_BUTTON: return AxRole::radioButton;
    case ATSPI_ROLE_SLIDER: return AxRole::slider;
    case ATSPI_ROLE_SPIN_BUTTON: return AxRole::spinButton;
    case ATSPI_ROLE_PAGE_TAB_LIST: return AxRole::pageTabList;
    default: return AxRole::other;
    }
}

QString fromUtf8(gchar* text)
{
    QString out = QString::fromUtf8(text ? text : "");
    g_free(text);
    return out;
}

} // namespace

// The one thread that talks to the bus, with its own GLib context: libatspi dispatches its D-Bus
// traffic and events there, never on the application's main context. libatspi joins the bus once
// per process, so there is one worker per process.
class AtspiAccessibility::Worker : public std::enable_shared_from_this<Worker> {
public:
    explicit Worker(int timeoutMs)
        : m_context(g_main_context_new())
        , m_loop(g_main_loop_new(m_context, FALSE))
        , m_timeoutMs(timeoutMs)
    {
        m_thread = std::thread([this] { run(); });
        // Joining the bus is a few round trips on the session bus; a bus that does not answer
        // within the time lets the caller go on, and reads give nothing until it does.
        std::unique_lock lock(m_startMutex);
        m_startDone.wait_for(lock, std::chrono::seconds(3), [this] { return m_started; });
    }

    ~Worker()
    {
        post([this] { g_main_loop_quit(m_loop); });
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    // libatspi cannot join the bus twice in one process: the first worker serves every later
    // caller and lives until the process ends.
    static std::shared_ptr<Worker> shared(int timeoutMs)
    {
        static const std::shared_ptr<Worker> worker = std::make_shared<Worker>(timeoutMs);
        return worker;
    }

    // Runs the job on the worker. A job that never runs (the worker is gone) is destroyed
    // unrun, which its reply notices.
    void post(std::function<void()> job) const
    {
        auto* boxed = new std::function<void()>(std::move(job));
        g_main_context_invoke_full(
            m_context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    bool ready() const { return m_ready; }
    quint64 focusMoves() const { return m_focusMoves; }
    void watchFocus(std::function<void()> moved)
    {
        std::lock_guard lock(m_watchMutex);
        m_moved = std::move(moved);
    }

    // --- on the worker thread only ---

    // libatspi opens its direct connection to each program on the default GLib context, which the
    // application's main thread runs; it is moved here before it carries anything, so the bus is
    // only ever dispatched on this thread. Moving a connection already here does nothing.
    void adopt(AtspiAccessible* object) const
    {
        auto* atspiObject = reinterpret_cast<AtspiObject*>(object);
        if (atspiObject && atspiObject->app && atspiObject->app->bus)
            atspi_dbus_connection_setup_with_g_main(atspiObject->app->bus, m_context);
    }

    void adoptAll() const
    {
        if (!m_desktop || !m_desktop->children)
            return;
        for (guint i = 0; i < m_desktop->children->len; ++i) {
            if (auto* app = static_cast<AtspiAccessible*>(g_ptr_array_index(m_desktop->children, i)))
                adopt(app);
        }
    }

    AxElement wrap(AtspiAccessible* object) const
    {
        adopt(object);
        auto* atspiObject = reinterpret_cast<AtspiObject*>(object);
        const char* bus = atspiObject->app ? atspiObject->app->bus_name : "";
        const QString key = QString::fromUtf8(bus) + QLatin1Char(':') + QString::fromUtf8(atspiObject->path);
        auto* handle = new Handle { this, static_cast<AtspiAccessible*>(g_object_ref(object)) };
        std::weak_ptr<const Worker> owner = weak_from_this();
        // The last reference may go on any thread; the object is let go of on the worker.
        std::shared_ptr<void> held(handle, [owner](void* raw) {
            auto* h = static_cast<Handle*>(raw);
            if (auto worker = owner.lock())
                worker->post([object = h->object] { g_object_unref(object); });
            delete h;
        });
        return AxElement(key, std::move(held));
    }

    AtspiAccessible* object(const AxElement& element) const
    {
        auto* handle = static_cast<Handle*>(element.handle().get());
        return handle && handle->owner == this ? handle->object : nullptr;
    }

    // The process behind an element: asked of the bus once per program (bus names are never
    // reused on one bus).
    qint64 pid(AtspiAccessible* object)
    {
        auto* atspiObject = reinterpret_cast<AtspiObject*>(object);
        const QByteArray bus = atspiObject->app ? QByteArray(atspiObject->app->bus_name) : QByteArray();
        if (const auto it = m_pids.constFind(bus); !bus.isEmpty() && it != m_pids.constEnd())
            return *it;
        GError* error = nullptr;
        const guint pid = atspi_accessible_get_process_id(object, &error);
        if (error) {
            g_error_free(error);
            return 0;
        }
        if (!bus.isEmpty())
            m_pids.insert(bus, pid);
        return pid;
    }

    static AtspiStateSet* freshStates(AtspiAccessible* object)
    {
        // Focus moves faster than the cache learns of it for programs that send no events.
        atspi_accessible_clear_cache(object);
        return atspi_accessible_get_state_set(object);
    }

    static bool hasState(AtspiAccessible* object, AtspiStateType state, bool fresh = false)
    {
        AtspiStateSet* set = fresh ? freshStates(object) : atspi_accessible_get_state_set(object);
        if (!set)
            return false;
        const bool has = atspi_state_set_contains(set, state);
        g_object_unref(set);
        return has;
    }

    static AtspiRole role(AtspiAccessible* object)
    {
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(object, &error);
        if (error) {
            g_error_free(error);
            return ATSPI_ROLE_INVALID;
        }
        return role;
    }

    static AtspiAccessible* child(AtspiAccessible* object, int index)
    {
        GError* error = nullptr;
        AtspiAccessible* out = atspi_accessible_get_child_at_index(object, index, &error);
        if (error)
            g_error_free(error);
        return out;
    }

    static int childCount(AtspiAccessible* object)
    {
        GError* error = nullptr;
        const int count = atspi_accessible_get_child_count(object, &error);
        if (error) {
            g_error_free(error);
            return 0;
        }
        return std::min(count, childrenLimit);
    }

    static std::optional<QRect> extents(AtspiAccessible* object)
    {
        AtspiComponent* component = atspi_accessible_get_component_iface(object);
        if (!component)
            return std::nullopt;
        GError* error = nullptr;
        AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
        g_object_unref(component);
        if (error || !rect) {
            if (error)
                g_error_free(error);
            g_free(rect);
            return std::nullopt;
        }
        const QRect out(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return out;
    }

    // The newest element of the focus events that still says it has the focus; before any event,
    // the focused element of the active window.
    AtspiAccessible* focused()
    {
        for (auto it = m_recentFocus.rbegin(); it != m_recentFocus.rend(); ++it) {
            if (hasState(*it, ATSPI_STATE_FOCUSED, true))
                return *it;
        }
        return searchFocus();
    }

    AtspiAccessible* searchFocus()
    {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        AtspiAccessible* found = nullptr;
        int visited = 0;
        const int apps = childCount(desktop);
        for (int a = 0; a < apps && !found; ++a) {
            AtspiAccessible* app = child(desktop, a);
            if (!app)
                continue;
            const int windows = childCount(app);
            for (int w = 0; w < windows && !found; ++w) {
                AtspiAccessible* window = child(app, w);
                if (!window)
                    continue;
                if (hasState(window, ATSPI_STATE_ACTIVE, true))
                    found = searchFocusUnder(window, visited);
                g_object_unref(window);
            }
            g_object_unref(app);
        }
        g_object_unref(desktop);
        if (found)
            remember(found);
        // remember() holds a reference of its own.
        if (found)
            g_object_unref(found);
        return found;
    }

    // Breadth first, bounded: the deepest focused element under the window.
    AtspiAccessible* searchFocusUnder(AtspiAccessible* window, int& visited)
    {
        std::deque<AtspiAccessible*> queue { static_cast<AtspiAccessible*>(g_object_ref(window)) };
        AtspiAccessible* found = nullptr;
        while (!queue.empty()) {
            AtspiAccessible* next = queue.front();
            queue.pop_front();
            if (++visited > focusSearchLimit) {
                g_object_unref(next);
                continue;
            }
            // Toolkits mark the inner parts of a focused box focused too (a scroll area's
            // viewport): the deepest element that takes the focus itself is the one.
            if (next != window && hasState(next, ATSPI_STATE_FOCUSED, true)
                && (!found || hasState(next, ATSPI_STATE_FOCUSABLE))) {
                if (found)
                    g_object_unref(found);
                found = static_cast<AtspiAccessible*>(g_object_ref(next));
            }
            if (hasState(next, ATSPI_STATE_SHOWING)) {
                const int count = childCount(next);
                for (int i = 0; i < count; ++i) {
                    if (AtspiAccessible* c = child(next, i))
                        queue.push_back(c);
                }
            }
            g_object_unref(next);
        }
        return found;
    }

    void remember(AtspiAccessible* object)
    {
        for (auto it = m_recentFocus.begin(); it != m_recentFocus.end(); ++it) {
            if (*it == object) {
                g_object_unref(*it);
                m_recentFocus.erase(it);
                break;
            }
        }
        m_recentFocus.push_back(static_cast<AtspiAccessible*>(g_object_ref(object)));
        while (m_recentFocus.size() > recentFocusKept) {
            g_object_unref(m_recentFocus.front());
            m_recentFocus.pop_front();
        }
    }

    // Whether the desktop's setting asks programs to expose their elements.
    bool assistiveOn() const
    {
        if (!m_session)
            return false;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(m_session, "org.a11y.Bus", "/org/a11y/bus",
            "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, m_timeoutMs * 4, nullptr, &error);
        if (error) {
            g_error_free(error);
            return false;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        const bool on = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        if (value)
            g_variant_unref(value);
        g_variant_unref(reply);
        return on;
    }

private:
    static void onEvent(AtspiEvent* event, void* data)
    {
        // Each event is handed over to be freed here, with its type and its reference on the
        // source; what is kept of it takes a reference of its own.
        const std::unique_ptr<AtspiEvent, void (*)(AtspiEvent*)> owned(
            event, [](AtspiEvent* e) { g_boxed_free(ATSPI_TYPE_EVENT, e); });
        auto* self = static_cast<Worker*>(data);
        if (!event->source)
            return;
        self->adopt(event->source);
        const bool gained = event->detail1 != 0;
        const bool focusEvent = g_str_has_prefix(event->type, "object:state-changed:focused");
        if (focusEvent || g_str_has_prefix(event->type, "window:activate")) {
            ++self->m_focusMoves;
            // Held while it runs, so that a watcher taking itself away waits for a call under way.
            std::lock_guard lock(self->m_watchMutex);
            if (self->m_moved)
                self->m_moved();
        }
        if (focusEvent && gained)
            self->remember(event->source);
        else if (g_str_has_prefix(event->type, "window:activate")) {
            // A window came forward: the element focused in it now is its own focused element,
            // whose event may have come before the window's.
            for (auto it = self->m_recentFocus.rbegin(); it != self->m_recentFocus.rend(); ++it) {
                if (hasState(*it, ATSPI_STATE_FOCUSED, true)) {
                    self->remember(*it);
                    break;
                }
            }
        }
    }

    void run()
    {
        g_main_context_push_thread_default(m_context);
        // libatspi joins the bus on the default context and moves to ours when told after that;
        // the caller's thread waits meanwhile, so it never dispatches the bus in between.
        if (atspi_init() <= 1) {
            atspi_set_main_context(m_context);
            atspi_set_timeout(m_timeoutMs, m_timeoutMs * 8);
            m_listener = atspi_event_listener_new(&Worker::onEvent, this, nullptr);
            // Every state change, so that the cache of states stays true; the focus among them.
            atspi_event_listener_register(m_listener, "object:state-changed", nullptr);
            atspi_event_listener_register(m_listener, "window:activate", nullptr);
            m_session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
            m_desktop = atspi_get_desktop(0);
            // Before every round of this thread's loop: a program's connection opened by the last
            // round comes here at once.
            static GSourceFuncs adopting = {
                [](GSource* source, gint* timeout) -> gboolean {
                    *timeout = -1;
                    (*reinterpret_cast<AdoptSource*>(source)->worker).adoptAll();
                    return FALSE;
                },
                nullptr,
                [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                nullptr, nullptr, nullptr,
            };
            m_adopter = g_source_new(&adopting, sizeof(AdoptSource));
            reinterpret_cast<AdoptSource*>(m_adopter)->worker = this;
            g_source_attach(m_adopter, m_context);
            m_ready = true;
        }
        {
            std::lock_guard lock(m_startMutex);
            m_started = true;
        }
        m_startDone.notify_all();
        g_main_loop_run(m_loop);
        m_ready = false;
        if (m_listener) {
            atspi_event_listener_deregister(m_listener, "object:state-changed", nullptr);
            atspi_event_listener_deregister(m_listener, "window:activate", nullptr);
            g_object_unref(m_listener);
        }
        for (AtspiAccessible* object : m_recentFocus)
            g_object_unref(object);
        m_recentFocus.clear();
        if (m_session)
            g_object_unref(m_session);
        if (m_adopter) {
            g_source_destroy(m_adopter);
            g_source_unref(m_adopter);
        }
        if (m_desktop)
            g_object_unref(m_desktop);
        // Jobs still queued (the last unrefs) run before the context goes.
        while (g_main_context_iteration(m_context, FALSE)) { }
        g_main_context_pop_thread_default(m_context);
    }

    struct AdoptSource {
        GSource source;
        Worker* worker;
    };

    GMainContext* m_context;
    AtspiAccessible* m_desktop = nullptr;
    GSource* m_adopter = nullptr;
    GMainLoop* m_loop;
    int m_timeoutMs;
    std::thread m_thread;
    std::atomic<bool> m_ready = false;
    std::atomic<quint64> m_focusMoves = 0;
    std::mutex m_watchMutex;
    std::function<void()> m_moved; // told of each focus move, on this thread
    std::mutex m_startMutex;
    std::condition_variable m_startDone;
    bool m_started = false;
    AtspiEventListener* m_listener = nullptr;
    GDBusConnection* m_session = nullptr;
    std::deque<AtspiAccessible*> m_recentFocus;
    QHash<QByteArray, qint64> m_pids;
};

namespace {

using Worker = AtspiAccessibility::Worker;

// The reply to one job: when the job is dropped unrun, the awaiting side still gets the fallback.
template <typename T>
struct Reply {
    QPromise<T> promise;
    T fallback;
    bool answered = false;
    explicit Reply(T value)
        : fallback(std::move(value))
    {
        promise.start();
    }
    void answer(T value)
    {
        answered = true;
        promise.addResult(std::move(value));
        promise.finish();
    }
    ~Reply()
    {
        if (!answered) {
            promise.addResult(std::move(fallback));
            promise.finish();
        }
    }
};

// Runs `job(worker)` on the worker thread; the future gives its answer. Not a coroutine itself:
// each caller awaits the future in a statement of its own, with no temporaries around it.
template <typename T, typename Job>
QFuture<T> ask(const std::shared_ptr<Worker>& worker, T fallback, Job job)
{
    auto reply = std::make_shared<Reply<T>>(std::move(fallback));
    QFuture<T> future = reply->promise.future();
    Worker* raw = worker.get();
    worker->post([reply, raw, job = std::move(job)]() mutable {
        if (raw->ready())
            reply->answer(job(*raw));
    });
    return future;
}

} // namespace

AtspiAccessibility::AtspiAccessibility(int callTimeoutMs)
    : m_worker(Worker::shared(callTimeoutMs))
{
}

AtspiAccessibility::~AtspiAccessibility() = default;

QCoro::Task<bool> AtspiAccessibility::trusted()
{
    QFuture<bool> future = ask(m_worker, false, [](Worker& worker) {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        GError* error = nullptr;
        atspi_accessible_get_child_count(desktop, &error);
        g_object_unref(desktop);
        if (error) {
            g_error_free(error);
            return false;
        }
        return worker.assistiveOn();
    });
    const bool result = co_await future;
    co_return result;
}

QCoro::Task<std::optional<AxElement>> AtspiAccessibility::focused()
{
    QFuture<std::optional<AxElement>> future
        = ask(m_worker, std::optional<AxElement>(), [](Worker& worker) -> std::optional<AxElement> {
              AtspiAccessible* object = worker.focused();
              if (!object)
                  return std::nullopt;
              return worker.wrap(object);
          });
    std::optional<AxElement> result = co_await future;
    co_return result;
}

QCoro::Task<std::optional<AxElement>> AtspiAccessibility::elementAt(QPoint point)
{
    QFuture<std::optional<AxElement>> future
        = ask(m_worker, std::optional<AxElement>(), [point](Worker& worker) -> std::optional<AxElement> {
              // The window under the point first, the active one before others; then down
              // through the elements at the point.
              AtspiAccessible* desktop = atspi_get_desktop(0);
              AtspiAccessible* frame = nullptr;
              bool frameActive = false;
              const int apps = Worker::childCount(desktop);
              for (int a = 0; a < apps; ++a) {
                  AtspiAccessible* app = Worker::child(desktop, a);
                  if (!app)
                      continue;
                  const int windows = Worker::childCount(app);
                  for (int w = 0; w < windows; ++w) {
                      AtspiAccessible* window = Worker::child(app, w);
                      if (!window)
                          continue;
                      const auto rect = Worker::extents(window);
                      const bool active = Worker::hasState(window, ATSPI_STATE_ACTIVE, true);
                      if (rect && rect->contains(point) && Worker::hasState(window, ATSPI_STATE_SHOWING)
                          && (!frame || (active && !frameActive))) {
                          if (frame)
                              g_object_unref(frame);
                          frame = static_cast<AtspiAccessible*>(g_object_ref(window));
                          frameActive = active;
                      }
                      g_object_unref(window);
                  }
                  g_object_unref(app);
              }
              g_object_unref(desktop);
              if (!frame)
                  return std::nullopt;
              AtspiAccessible* current = frame;
              for (int depth = 0; depth < 64; ++depth) {
                  AtspiComponent* component = atspi_accessible_get_component_iface(current);
                  if (!component)
                      break;
                  GError* error = nullptr;
                  AtspiAccessible* deeper = atspi_component_get_accessible_at_point(
                      component, point.x(), point.y(), ATSPI_COORD_TYPE_SCREEN, &error);
                  g_object_unref(component);
                  if (error)
                      g_error_free(error);
                  if (!deeper)
                      break;
                  if (deeper == current) {
                      g_object_unref(deeper);
                      break;
                  }
                  g_object_unref(current);
                  current = deeper;
              }
              AxElement out = worker.wrap(current);
              g_object_unref(current);
              return out;
          });
    std::optional<AxElement> result = co_await future;
    co_return result;
}

QCoro::Task<std::optional<AxElement>> AtspiAccessibility::application(qint64 pid)
{
    QFuture<std::optional<AxElement>> future
        = ask(m_worker, std::optional<AxElement>(), [pid](Worker& worker) -> std::optional<AxElement> {
              AtspiAccessible* desktop = atspi_get_desktop(0);
              std::optional<AxElement> out;
              const int apps = Worker::childCount(desktop);
              for (int a = 0; a < apps && !out; ++a) {
                  AtspiAccessible* app = Worker::child(desktop, a);
                  if (!app)
                      continue;
                  if (worker.pid(app) == pid)
                      out = worker.wrap(app);
                  g_object_unref(app);
              }
              g_object_unref(desktop);
              return out;
          });
    std::optional<AxElement> result = co_await future;
    co_return result;
}

QCoro::Task<AxInfo> AtspiAccessibility::info(AxElement element)
{
    QFuture<AxInfo> future = ask(m_worker, AxInfo(), [element](Worker& worker) {
        AxInfo out;
        AtspiAccessible* object = worker.object(element);
        if (!object)
            return out;
        out.role = roleOf(Worker::role(object));
        if (out.role == AxRole::invalid)
            return out;
        // The cache follows the state changes this worker listens to.
        AtspiStateSet* set = atspi_accessible_get_state_set(object);
        if (set) {
            static const std::pair<AtspiStateType, AxState> states[] = {
                { ATSPI_STATE_FOCUSED, AxState::focused },
                { ATSPI_STATE_FOCUSABLE, AxState::focusable },
                { ATSPI_STATE_SINGLE_LINE, AxState::singleLine },
                { ATSPI_STATE_MULTI_LINE, AxState::multiLine },
                { ATSPI_STATE_ACTIVE, AxState::active },
                { ATSPI_STATE_SHOWING, AxState::showing },
                { ATSPI_STATE_VISIBLE, AxState::visible },
                { ATSPI_STATE_EDITABLE, AxState::editable },
            };
            for (const auto& [atspiState, state] : states) {
                if (atspi_state_set_contains(set, atspiState))
                    out.states |= state;
            }
            g_object_unref(set);
        }
        GError* error = nullptr;
        out.name = fromUtf8(atspi_accessible_get_name(object, &error));
        g_clear_error(&error);
        out.description = fromUtf8(atspi_accessible_get_description(object, &error));
        g_clear_error(&error);
        if (GHashTable* attributes = atspi_accessible_get_attributes(object, &error)) {
            GHashTableIter it;
            gpointer key = nullptr;
            gpointer value = nullptr;
            g_hash_table_iter_init(&it, attributes);
            while (g_hash_table_iter_next(&it, &key, &value))
                out.attributes.insert(QString::fromUtf8(static_cast<const char*>(key)),
                    QString::fromUtf8(static_cast<const char*>(value)));
            g_hash_table_unref(attributes);
        }
        g_clear_error(&error);
        out.pid = worker.pid(object);
        return out;
    });
    AxInfo result = co_await future;
    co_return result;
}

QCoro::Task<QString> AtspiAccessibility::text(AxElement element)
{
    QFuture<QString> future = ask(m_worker, QString(), [element](Worker& worker) {
        AtspiAccessible* object = worker.object(element);
        // What a password box holds stays in that program.
        if (!object || Worker::role(object) == ATSPI_ROLE_PASSWORD_TEXT)
            return QString();
        AtspiText* text = atspi_accessible_get_text_iface(object);
        if (!text)
            return QString();
        GError* error = nullptr;
        const int count = atspi_text_get_character_count(text, &error);
        QString out;
        if (!error && count > 0)
            out = fromUtf8(atspi_text_get_text(text, 0, count, &error));
        g_clear_error(&error);
        g_object_unref(text);
        return out;
    });
    QString result = co_await future;
    co_return result;
}

QCoro::Task<std::optional<int>> AtspiAccessibility::caretOffset(AxElement element)
{
    QFuture<std::optional<int>> future
        = ask(m_worker, std::optional<int>(), [element](Worker& worker) -> std::optional<int> {
              AtspiAccessible* object = worker.object(element);
              AtspiText* text = object ? atspi_accessible_get_text_iface(object) : nullptr;
              if (!text)
                  return std::nullopt;
              GError* error = nullptr;
              const int offset = atspi_text_get_caret_offset(text, &error);
              g_object_unref(text);
              if (error) {
                  g_error_free(error);
                  return std::nullopt;
              }
              return offset;
          });
    std::optional<int> result = co_await future;
    co_return result;
}

QCoro::Task<bool> AtspiAccessibility::selectText(AxElement element, int start, int end)
{
    QFuture<bool> future = ask(m_worker, false, [element, start, end](Worker& worker) {
        AtspiAccessible* object = worker.object(element);
        AtspiText* text = object ? atspi_accessible_get_text_iface(object) : nullptr;
        if (!text)
            return false;
        GError* error = nullptr;
        // Replaces a selection the box has; a box with none takes a new one.
        bool done = atspi_text_get_n_selections(text, &error) > 0 && !error
            && atspi_text_set_selection(text, 0, start, end, &error) && !error;
        g_clear_error(&error);
        if (!done)
            done = atspi_text_add_selection(text, start, end, &error) && !error;
        g_clear_error(&error);
        g_object_unref(text);
        return done;
    });
    const bool result = co_await future;
    co_return result;
}

QCoro::Task<std::optional<QRect>> AtspiAccessibility::extents(AxElement element)
{
    QFuture<std::optional<QRect>> future
        = ask(m_worker, std::optional<QRect>(), [element](Worker& worker) -> std::optional<QRect> {
              AtspiAccessible* object = worker.object(element);
              if (!object)
                  return std::nullopt;
              return Worker::extents(object);
          });
    std::optional<QRect> result = co_await future;
    co_return result;
}

QCoro::Task<QList<AxElement>> AtspiAccessibility::children(AxElement element)
{
    QFuture<QList<AxElement>> future = ask(m_worker, QList<AxElement>(), [element](Worker& worker) {
        QList<AxElement> out;
        AtspiAccessible* object = worker.object(element);
        if (!object)
            return out;
        const int count = Worker::childCount(object);
        for (int i = 0; i < count; ++i) {
            if (AtspiAccessible* c = Worker::child(object, i)) {
                out.append(worker.wrap(c));
                g_object_unref(c);
            }
        }
        return out;
    });
    QList<AxElement> result = co_await future;
    co_return result;
}

QCoro::Task<std::optional<AxElement>> AtspiAccessibility::parent(AxElement element)
{
    QFuture<std::optional<AxElement>> future
        = ask(m_worker, std::optional<AxElement>(), [element](Worker& worker) -> std::optional<AxElement> {
              AtspiAccessible* object = worker.object(element);
              if (!object)
                  return std::nullopt;
              GError* error = nullptr;
              AtspiAccessible* up = atspi_accessible_get_parent(object, &error);
              g_clear_error(&error);
              if (!up)
                  return std::nullopt;
              std::optional<AxElement> out;
              // Applications hang off the desktop, which is no element of theirs.
              if (Worker::role(up) != ATSPI_ROLE_DESKTOP_FRAME)
                  out = worker.wrap(up);
              g_object_unref(up);
              return out;
          });
    std::optional<AxElement> result = co_await future;
    co_return result;
}

QCoro::Task<std::optional<QString>> AtspiAccessibility::documentAttribute(AxElement element, QString name)
{
    QFuture<std::optional<QString>> future = ask(
        m_worker, std::optional<QString>(), [element, name](Worker& worker) -> std::optional<QString> {
            AtspiAccessible* object = worker.object(element);
            if (!object)
                return std::nullopt;
            AtspiDocument* document = atspi_accessible_get_document_iface(object);
            if (!document)
                return std::nullopt;
            GError* error = nullptr;
            QByteArray attribute = name.toUtf8();
            gchar* value = atspi_document_get_document_attribute_value(document, attribute.data(), &error);
            g_object_unref(document);
            std::optional<QString> out;
            if (!error && value && *value)
                out = QString::fromUtf8(value);
            g_clear_error(&error);
            g_free(value);
            return out;
        });
    std::optional<QString> result = co_await future;
    co_return result;
}

QCoro::Task<std::optional<AxElement>> AtspiAccessibility::windowOf(AxElement element)
{
    QFuture<std::optional<AxElement>> future
        = ask(m_worker, std::optional<AxElement>(), [element](Worker& worker) -> std::optional<AxElement> {
              AtspiAccessible* current = worker.object(element);
              if (!current)
                  return std::nullopt;
              current = static_cast<AtspiAccessible*>(g_object_ref(current));
              std::optional<AxElement> out;
              // Up to the child of the application: the top-level window.
              for (int depth = 0; depth < 256; ++depth) {
                  GError* error = nullptr;
                  AtspiAccessible* up = atspi_accessible_get_parent(current, &error);
                  g_clear_error(&error);
                  if (!up)
                      break;
                  const AtspiRole upRole = Worker::role(up);
                  if (upRole == ATSPI_ROLE_APPLICATION) {
                      g_object_unref(up);
                      // Whatever role the toolkit gives it (Qt's plain top-level widgets
                      // are fillers), the application's child is the window.
                      if (current != worker.object(element) || Worker::role(current) != ATSPI_ROLE_APPLICATION)
                          out = worker.wrap(current);
                      break;
                  }
                  if (upRole == ATSPI_ROLE_DESKTOP_FRAME || upRole == ATSPI_ROLE_INVALID) {
                      g_object_unref(up);
                      break;
                  }
                  g_object_unref(current);
                  current = up;
              }
              g_object_unref(current);
              return out;
          });
    std::optional<AxElement> result = co_await future;
    co_return result;
}

QCoro::Task<bool> AtspiAccessibility::grabFocus(AxElement element)
{
    QFuture<bool> future = ask(m_worker, false, [element](Worker& worker) {
        AtspiAccessible* object = worker.object(element);
        if (!object)
            return false;
        AtspiComponent* component = atspi_accessible_get_component_iface(object);
        if (!component)
            return false;
        GError* error = nullptr;
        const bool done = atspi_component_grab_focus(component, &error);
        g_clear_error(&error);
        g_object_unref(component);
        return done;
    });
    const bool result = co_await future;
    co_return result;
}

quint64 AtspiAccessibility::focusMoves() const
{
    return m_worker->focusMoves();
}

bool AtspiAccessibility::watchFocus(std::function<void()> moved)
{
    m_worker->watchFocus(std::move(moved));
    return m_worker->ready();
}

QCoro::Task<int> AtspiAccessibility::rawRole(AxElement element)
{
    QFuture<int> future = ask(m_worker, 0, [element](Worker& worker) {
        AtspiAccessible* object = worker.object(element);
        if (!object)
            return 0;
        // Past the cache: one real round trip to the program.
        atspi_accessible_clear_cache(object);
        return int(Worker::role(object));
    });
    const int result = co_await future;
    co_return result;
}
