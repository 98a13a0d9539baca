/*
 * Reads other programs' elements through the accessibility service to describe the focused field,
 * its page and its owner, to find boxes to fill and what surrounds them, and to bring focus to a
 * box. chainAbove() climbs from an element towards its window, while collect(), texts(), near()
 * and showingDocument() descend, each sharing one Walk by reference across the whole recursion so
 * that a huge or slow tree cannot hold it up for long. The methods are coroutines, so the other
 * program may change between two steps. Elements are read afresh on each call; owners' names are
 * remembered for a while.
 */
#include "fill/desktop/PageFields.h"

#include "design/messages/QNToast.h"
#include "fill/desktop/AxWords.h"
#include "text/VaultL.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QFileInfo>
#include <algorithm>
#include <chrono>

namespace {

// Kept in lower case because words() lowers the text they are looked for in.
const QStringList newPasswordWords {QStringLiteral("new"), QStringLiteral("confirm"), QStringLiteral("create"),
    QStringLiteral("repeat"), QStringLiteral("again"), QStringLiteral("retype"), QStringLiteral("re-enter"),
    QStringLiteral("choose")};

} // namespace

// One walk's budget: its element count and the moment it must stop.
struct PageFields::Walk {
    int seen = 0;
    // A moment on the clock of walkNow(), in milliseconds, not a length of time.
    double deadline = 0;
};

PageFields::PageFields(Services services)
    : m_services(std::move(services))
{
    // focused() compares against this pid to pass over this program's own elements; a pid given by
    // the caller is kept.
    if (!m_services.ownPid)
        m_services.ownPid = QCoreApplication::applicationPid();
}

ScreenSpace PageFields::screens() const
{
    return m_services.screens ? m_services.screens() : ScreenSpace::current();
}

double PageFields::walkNow() const
{
    return m_services.walkClock ? m_services.walkClock() : m_services.clock.steadyMs();
}

QCoro::Task<void> PageFields::pause(int ms)
{
    if (m_services.sleep)
        co_await m_services.sleep(ms);
    else
        co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

QString PageFields::turnOnAssistiveText()
{
    return VaultL::t(QStringLiteral("Turn on assistive technologies in the desktop's accessibility settings, then come back."),
        QStringLiteral("شغّل التقنيات المساعدة في إعدادات إمكانية الوصول لسطح المكتب، ثم عُد."));
}

QCoro::Task<bool> PageFields::trusted(bool prompt)
{
    // The answer is the one read before any prompt, so a caller that prompted has to ask again
    // once the user has changed the setting.
    const bool trusted = co_await m_services.access->trusted();
    if (!trusted && prompt) {
        if (m_services.askForTrust)
            m_services.askForTrust(turnOnAssistiveText());
        else
            Toast::show(turnOnAssistiveText(), QStringLiteral("hand.raised"));
    }
    co_return trusted;
}

QCoro::Task<std::optional<QUrl>> PageFields::address(AxElement webArea)
{
    std::optional<QString> text;
    for (const char16_t* name : AxWords::pageAddress) {
        text = co_await m_services.access->documentAttribute(webArea, QString::fromUtf16(name));
        // The first attribute present settles the matter: if its text does not parse as an address
        // the result is none, and the next name is not tried.
        if (text)
            break;
    }
    if (!text)
        co_return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        co_return std::nullopt;
    co_return url;
}

// Each co_await here stands alone in its statement, its result kept in a named value: GCC 12 has
// been seen to destroy a temporary twice when a co_await sits inside a braced list or a conditional
// expression.
QCoro::Task<std::optional<PageFields::Focused>> PageFields::focused()
{
    Accessibility& access = *m_services.access;
    const auto element = co_await access.focused();
    if (!element)
        co_return std::nullopt;
    const AxInfo info = co_await access.info(*element);
    if (info.pid <= 0 || info.pid == m_services.ownPid)
        co_return std::nullopt;

    Focused out;
    out.pid = info.pid;
    out.element = *element;
    out.isPassword = AxWords::isPasswordBox(info);
    // An element of another role, such as a button, is still reported as the focused element, but
    // leaves `field` unset.
    if (AxWords::isFieldRole(info))
        out.field = *element;

    const Chain chain = co_await chainAbove(*element, info);
    out.webArea = chain.webArea;
    out.chainRead = chain.read;
    if (chain.webArea) {
        out.page = co_await address(*chain.webArea);
        // A page framed inside another: the frames' web areas stand above this one.
        std::optional<AxElement> above = co_await access.parent(*chain.webArea);
        // Each round overwrites topPage, so the outermost readable address remains. With the focus
        // in page C, framed in B, framed in A, `page` is C and topPage becomes B and then A; if A
        // cannot be read, B stays. Each climb starts at the parent of the last web area, since
        // chainAbove() looks at its starting element first and would otherwise find the same area
        // again.
        while (above) {
            const AxInfo aboveInfo = co_await access.info(*above);
            const Chain outer = co_await chainAbove(*above, aboveInfo);
            if (!outer.webArea)
                break;
            const std::optional<QUrl> page = co_await address(*outer.webArea);
            if (page)
                out.topPage = page;
            above = co_await access.parent(*outer.webArea);
        }
    }
    out.app = co_await owner(info.pid);
    co_return out;
}

// Climbs until it meets a web area, the top of the tree, or a limit of count or time. `read` is
// true in the first two cases. A result without a web area and with `read` false therefore means
// that the answer is unknown, not that the element lies outside a page.
QCoro::Task<PageFields::Chain> PageFields::chainAbove(AxElement element, AxInfo info)
{
    Accessibility& access = *m_services.access;
    const double deadline = walkNow() + chainMs;
    Chain out;
    for (int looked = 1; looked <= parentChain; ++looked) {
        if (AxWords::isWebArea(info)) {
            out.webArea = element;
            out.read = true;
            break;
        }
        // Tested before asking for the parent, so no call is spent on an element that would not be
        // looked at. The starting element counts as the first look, which leaves parentChain - 1
        // ancestors.
        if (looked == parentChain || walkNow() >= deadline)
            break;
        const auto up = co_await access.parent(element);
        if (!up) {
            out.read = true;
            break;
        }
        element = *up;
        info = co_await access.info(element);
    }
    co_return out;
}

QCoro::Task<std::optional<QRectF>> PageFields::frame(AxElement element)
{
    const auto extents = co_await m_services.access->extents(element);
    // A width of zero or less means no usable place. Height is not tested here, so callers that
    // need a real area check it themselves, as collect() and focusReliably() do.
    if (!extents || extents->width() <= 0)
        co_return std::nullopt;
    co_return screens().toWindow(QRectF(*extents));
}

QCoro::Task<std::optional<QString>> PageFields::windowKey(AxElement element, qint64 pid)
{
    const auto window = co_await m_services.access->windowOf(element);
    if (!window)
        co_return std::nullopt;
    // Joins pid and hash, so pid 4120 with hash 77 gives "4120:77". The seed is fixed at 0 so that
    // the same window key gives the same text on each call.
    co_return QString::number(pid) + QLatin1Char(':') + QString::number(quint64(qHash(window->key(), 0)));
}

QCoro::Task<FillGuard::App> PageFields::facts(qint64 pid, QString windowClass)
{
    FillGuard::App app;
    const QString program = co_await m_services.windows->program(pid);
    if (!program.isEmpty()) {
        app.appID = program;
        app.path = program;
    }
    // The name is taken from the first source that has one: the program's accessible name, then
    // the window class, then the file name, so /usr/bin/example with neither of the first two is
    // called "example". With none of them the name stays unset.
    QString name;
    const auto element = co_await m_services.access->application(pid);
    if (element) {
        const AxInfo info = co_await m_services.access->info(*element);
        name = info.name;
    }
    if (name.isEmpty())
        name = windowClass;
    if (name.isEmpty() && !program.isEmpty())
        name = QFileInfo(program).fileName();
    if (!name.isEmpty())
        app.name = name;
    co_return app;
}

QCoro::Task<FillGuard::App> PageFields::owner(qint64 pid, QString windowClass)
{
    const double now = m_services.clock.steadySeconds();
    // The whole cache is dropped at once when it is older than ownersLast seconds, because the
    // system may give an ended program's pid to another one. Age counts from the last clearing,
    // not from when an entry was added.
    if (!m_ownersSince || now - *m_ownersSince > ownersLast) {
        m_owners.clear();
        m_ownersSince = now;
    }
    if (!m_owners.contains(pid)) {
        // windowClass matters just when the pid is not yet remembered; later callers get the
        // stored facts whatever class they pass. Nothing suspends between the insert and the read
        // below, so the entry cannot be cleared in between.
        const FillGuard::App app = co_await facts(pid, windowClass);
        m_owners.insert(pid, app);
    }
    co_return m_owners.value(pid);
}

QCoro::Task<QList<FillGuard::Window>> PageFields::windowsOnScreen()
{
    // Taken once, so that the frames in one answer are all converted with the same screen layout.
    const ScreenSpace space = screens();
    if (space.screens.isEmpty())
        co_return {};
    const QList<DesktopWindow> listed = co_await m_services.windows->windows();
    QList<FillGuard::Window> out;
    for (const DesktopWindow& window : listed) {
        if (window.pid <= 0 || !window.frame.isValid())
            continue;
        // A window whose opacity is unknown counts as visible. One at 0.05 or less is as good as
        // unseen and is left out, while 0.06 stays.
        if (window.alpha && *window.alpha <= 0.05)
            continue;
        const auto frame = space.toWindow(QRectF(window.frame));
        if (!frame)
            continue;
        const FillGuard::App app = co_await owner(window.pid, window.windowClass);
        out.append(FillGuard::Window {app, window.layer, *frame, true});
    }
    co_return out;
}

QCoro::Task<std::optional<int>> PageFields::layer(QRectF rect, qint64 pid)
{
    const ScreenSpace space = screens();
    if (space.screens.isEmpty())
        co_return std::nullopt;
    const QList<DesktopWindow> listed = co_await m_services.windows->windows();
    for (const DesktopWindow& window : listed) {
        if (window.pid != pid)
            continue;
        const auto frame = space.toWindow(QRectF(window.frame));
        // `rect` must be in the same coordinates as the converted frames. Its centre decides, so a
        // box partly outside its window still matches, and where several windows of the program
        // contain the centre the first one listed wins.
        if (frame && frame->contains(rect.center()))
            co_return window.layer;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AxElement>> PageFields::focusedWindow(qint64 pid)
{
    Accessibility& access = *m_services.access;
    const auto app = co_await access.application(pid);
    if (!app)
        co_return std::nullopt;
    const QList<AxElement> windows = co_await access.children(*app);
    // Looks at the application's direct children alone; the role test keeps other active elements
    // from passing as its window.
    for (const AxElement& window : windows) {
        const AxInfo info = co_await access.info(window);
        if (AxWords::isWindow(info) && info.states.testFlag(AxState::active))
            co_return window;
    }
    co_return std::nullopt;
}

// Walks depth first and appends the boxes in tree order until depth, box count, element count or
// time runs out, so the list may be incomplete. `inPage` turns true at a web area and stays true
// for everything below it.
QCoro::Task<void> PageFields::collect(AxElement element, bool inPage, QList<Collected>& into, int depth, Walk& walk)
{
    if (depth >= boxDepth || into.size() >= mostBoxes || walk.seen >= boxElements || walkNow() >= walk.deadline)
        co_return;
    ++walk.seen;
    const AxInfo info = co_await m_services.access->info(element);
    // Toolbars outside a page are skipped with all they hold, which keeps a browser's address bar
    // from being taken for a login field. A toolbar inside a page belongs to the site and is
    // walked.
    if (AxWords::isToolbar(info) && !inPage)
        co_return;
    const bool isPassword = AxWords::isPasswordBox(info);
    if (AxWords::isTextField(info) || AxWords::isComboBox(info) || isPassword) {
        const auto box = co_await frame(element);
        const bool visible = box && box->width() > 1 && box->height() > 1 && screens().meetsScreen(*box);
        // The id is the list's size before the append, so it equals the box's index: the first box
        // is 0, the second 1. find() relies on this to get back from a picked id to its element.
        // Boxes that cannot be seen are listed too, marked as not visible, and a box's own
        // children are not walked.
        into.append({element, FillGuard::Box {int(into.size()), isPassword, inPage, visible}});
        co_return;
    }
    const bool below = inPage || AxWords::isWebArea(info);
    const QList<AxElement> children = co_await m_services.access->children(element);
    for (const AxElement& child : children)
        co_await collect(child, below, into, depth + 1, walk);
}

QCoro::Task<PageFields::Found> PageFields::find(std::optional<qint64> pid, std::optional<AxElement> webArea)
{
    if (!pid)
        co_return Found {};
    QList<Collected> boxes;
    Walk walk {0, walkNow() + boxesMs};
    if (webArea) {
        // A given web area starts as being in a page already; a window starts outside and changes
        // over when the walk meets a web area.
        co_await collect(*webArea, true, boxes, 0, walk);
    } else {
        const auto window = co_await focusedWindow(*pid);
        if (!window)
            co_return Found {};
        co_await collect(*window, false, boxes, 0, walk);
    }
    QList<FillGuard::Box> plain;
    for (const Collected& collected : std::as_const(boxes))
        plain.append(collected.box);
    const FillGuard::Picked picked = FillGuard::pickFields(plain);
    const auto element = [&](std::optional<int> id) -> std::optional<AxElement> {
        // A missing pick or an id outside the list gives no element instead of reading past its
        // end.
        if (!id || *id < 0 || *id >= boxes.size())
            return std::nullopt;
        return boxes.at(*id).element;
    };
    co_return Found {element(picked.user), element(picked.password)};
}

QCoro::Task<bool> PageFields::hasPasswordBox(AxElement element)
{
    QList<Collected> boxes;
    Walk walk {0, walkNow() + boxesMs};
    co_await collect(element, true, boxes, 0, walk);
    // Hidden password boxes count as well. False can also mean that the walk reached a limit
    // before it met one.
    co_return std::any_of(boxes.begin(), boxes.end(), [](const Collected& c) { return c.box.isPassword; });
}

QCoro::Task<QString> PageFields::words(AxElement element)
{
    const AxInfo info = co_await m_services.access->info(element);
    co_return AxWords::fieldWords(info).join(QLatin1Char(' ')).toLower();
}

QCoro::Task<bool> PageFields::looksLikeSignIn(AxElement element, bool isPassword)
{
    if (isPassword)
        co_return true;
    const QString text = co_await words(element);
    // Checked before the sign-in words so that it overrules them: a box described as "Search by
    // email" is refused.
    if (text.contains(QLatin1String("search")))
        co_return false;
    co_return FillGuard::containsAny(text, FillGuard::signInWords());
}

QCoro::Task<bool> PageFields::looksLikeNewPassword(AxElement element)
{
    const QString text = co_await words(element);
    co_return FillGuard::containsAny(text, newPasswordWords);
}

// Gathers short texts below a web area in tree order, within the limits of the walk. An element
// that gave its text is still descended into, so the same words may appear twice, once from a link
// and once from the label inside it.
QCoro::Task<void> PageFields::texts(AxElement element, bool inPage, QStringList& into, int depth, Walk& walk)
{
    if (depth >= textDepth || walk.seen >= textElements || into.size() >= mostTexts || walkNow() >= walk.deadline)
        co_return;
    ++walk.seen;
    Accessibility& access = *m_services.access;
    const AxInfo info = co_await access.info(element);
    if (AxWords::isToolbar(info) && !inPage)
        co_return;
    if (inPage && AxWords::isPageText(info)) {
        const QString value = co_await access.text(element);
        const QString text = value + QLatin1Char(' ') + info.name + QLatin1Char(' ') + info.description;
        // Long passages are dropped, but a text with an @ may be longer, since it may hold an
        // account's address: 150 characters pass with an @ and fail without one.
        if (text.size() < 200 && (text.contains(QLatin1Char('@')) || text.size() < 80))
            into.append(text);
    }
    const bool below = inPage || AxWords::isWebArea(info);
    const QList<AxElement> children = co_await access.children(element);
    for (const AxElement& child : children)
        co_await texts(child, below, into, depth + 1, walk);
}

QCoro::Task<QStringList> PageFields::pageTexts(qint64 pid)
{
    const auto window = co_await focusedWindow(pid);
    if (!window)
        co_return {};
    QStringList out;
    Walk walk {0, walkNow() + walkMs};
    // Starts outside a page, so the window's own labels and buttons are not collected.
    co_await texts(*window, false, out, 0, walk);
    co_return out;
}

QCoro::Task<std::optional<QString>> PageFields::readableText(AxElement element)
{
    const AxInfo info = co_await m_services.access->info(element);
    // Refused before the text is asked for, so a password box's content is not requested here.
    if (AxWords::isPasswordBox(info))
        co_return std::nullopt;
    const QString value = co_await m_services.access->text(element);
    const QString text = value.trimmed();
    if (text.isEmpty() || text.size() > 200)
        co_return std::nullopt;
    co_return text;
}

// Collects the frames of clickable elements below `element`, leaving out `field` itself. `walked`
// names a subtree already covered, at which the walk turns back; without one the comparison
// matches nothing.
QCoro::Task<void> PageFields::near(AxElement element, const AxElement& field, const std::optional<AxElement>& walked,
    QList<QRectF>& into, int depth, Walk& walk)
{
    if (depth >= nearDepth || walk.seen >= nearElements || walkNow() >= walk.deadline || element == walked)
        co_return;
    ++walk.seen;
    const AxInfo info = co_await m_services.access->info(element);
    if (AxWords::isClickable(info) && element != field) {
        const auto box = co_await frame(element);
        // A clickable element 2000 or more wide is not listed, but its children are still walked.
        if (box && box->width() < 2000)
            into.append(*box);
    }
    const QList<AxElement> children = co_await m_services.access->children(element);
    for (const AxElement& child : children)
        co_await near(child, field, walked, into, depth + 1, walk);
}

QCoro::Task<PageFields::Surroundings> PageFields::surroundings(AxElement element)
{
    const auto window = co_await m_services.access->windowOf(element);
    if (!window)
        co_return Surroundings {};
    Surroundings out;
    // The field's own page first: the boxes and buttons beside the field are the ones the card
    // must not cover, and a browser's bars and tabs would use the walk up before its page. The
    // window's walk then leaves the page out.
    const AxInfo info = co_await m_services.access->info(element);
    const Chain chain = co_await chainAbove(element, info);
    // Both walks draw on this one budget, so elements and time spent on the page are no longer
    // there for the rest of the window.
    Walk walk {0, walkNow() + nearMs};
    if (chain.webArea)
        co_await near(*chain.webArea, element, std::nullopt, out.clickable, 0, walk);
    co_await near(*window, element, chain.webArea, out.clickable, 0, walk);
    out.window = co_await frame(*window);
    co_return out;
}

QCoro::Task<bool> PageFields::isFocused(AxElement element)
{
    Accessibility& access = *m_services.access;
    const auto current = co_await access.focused();
    if (!current)
        co_return false;
    if (*current == element)
        co_return true;
    // The program may have replaced the box by an equal one (a page that re-renders its form): the
    // same kind of element of the same program, within a point of the same place.
    const AxInfo now = co_await access.info(*current);
    const AxInfo wanted = co_await access.info(element);
    // Two elements of invalid role would match each other by role while saying nothing of what
    // they are, so that role is refused.
    if (now.pid != wanted.pid || now.role != wanted.role || now.role == AxRole::invalid)
        co_return false;
    const auto a = co_await frame(*current);
    const auto b = co_await frame(element);
    if (!a || !b)
        co_return false;
    // Position and size must each differ by less than 1: x of 100 and 100.6 match, 100 and 101 do
    // not.
    co_return std::abs(a->x() - b->x()) < 1 && std::abs(a->y() - b->y()) < 1 && std::abs(a->width() - b->width()) < 1
        && std::abs(a->height() - b->height()) < 1;
}

// Climbs from whatever lies at the point towards the top, looking for the element. A piece inside
// the box, such as its text, thus counts as the box, while something of the same program lying
// over it does not, as its parents do not lead to the box.
QCoro::Task<bool> PageFields::isTopmost(AxElement element, QPoint devicePoint)
{
    Accessibility& access = *m_services.access;
    auto hit = co_await access.elementAt(devicePoint);
    if (!hit)
        co_return false;
    const AxInfo wanted = co_await access.info(element);
    const AxInfo hitInfo = co_await access.info(*hit);
    if (hitInfo.pid != wanted.pid)
        co_return false;
    for (int looked = 1; looked <= topmostChain; ++looked) {
        if (*hit == element)
            co_return true;
        if (looked == topmostChain)
            break;
        hit = co_await access.parent(*hit);
        if (!hit)
            break;
    }
    co_return false;
}

QCoro::Task<bool> PageFields::focusReliably(AxElement element, qint64 pid, bool click)
{
    Accessibility& access = *m_services.access;
    // Focus is requested again before each wait, and isFocused() decides whether it worked. A
    // program that never reacts costs 80 + 150 + 250 = 480 ms of waiting before the click is
    // considered.
    for (const int wait : {80, 150, 250}) {
        co_await access.grabFocus(element);
        co_await pause(wait);
        const bool focused = co_await isFocused(element);
        if (focused)
            co_return true;
    }
    if (!click)
        co_return false;

    // The click is the last resort and must land on the box itself: nothing held, the program in
    // front, a box big enough to hit, on screen, inside the program's focused window and not
    // covered by anything else.
    const HeldInput held = co_await m_services.input->held();
    if (held.button)
        co_return false;
    const auto front = co_await m_services.windows->front();
    if (!front || front->pid != pid)
        co_return false;
    const auto box = co_await frame(element);
    if (!box || box->width() < 8 || box->height() < 8)
        co_return false;
    // Frames are in window coordinates, while isTopmost() and click() take device coordinates. One
    // ScreenSpace serves both the screen test and the conversion, so they agree on the layout.
    const ScreenSpace space = screens();
    const QPointF centre = box->center();
    if (!space.onScreen(centre))
        co_return false;
    const auto window = co_await focusedWindow(pid);
    std::optional<QRectF> windowFrame;
    if (window)
        windowFrame = co_await frame(*window);
    if (!windowFrame || !windowFrame->contains(centre))
        co_return false;
    const QPoint point = space.toDevice(centre);
    const bool topmost = co_await isTopmost(element, point);
    if (!topmost)
        co_return false;

    // Read before the click, which moves the pointer, so that it can be put back afterwards. If
    // the position is unknown the pointer stays where the click left it.
    const auto was = co_await m_services.input->pointer();
    co_await m_services.input->click(point);
    if (was)
        co_await m_services.input->movePointer(*was);
    // Checks up to four times, 80 ms apart, giving the program up to 320 ms of waiting to react to
    // the click.
    for (int check = 0; check < 4; ++check) {
        co_await pause(80);
        const bool focused = co_await isFocused(element);
        if (focused)
            co_return true;
    }
    co_return false;
}

QCoro::Task<std::optional<AxElement>> PageFields::showingDocument(AxElement element, int depth, Walk& walk)
{
    if (depth >= boxDepth || walk.seen >= nearElements || walkNow() >= walk.deadline)
        co_return std::nullopt;
    ++walk.seen;
    const AxInfo info = co_await m_services.access->info(element);
    // The search stops at the first web area of a branch. A hidden one, such as a tab in the
    // background, is not searched for frames, and a showing one is returned as the whole document,
    // not a frame within it.
    if (AxWords::isWebArea(info)) {
        if (info.states.testFlag(AxState::showing))
            co_return element;
        co_return std::nullopt;
    }
    const QList<AxElement> children = co_await m_services.access->children(element);
    for (const AxElement& child : children) {
        const auto found = co_await showingDocument(child, depth + 1, walk);
        if (found)
            co_return found;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AxElement>> PageFields::activeDocument(AxElement window)
{
    Walk walk {0, walkNow() + walkMs};
    // No result can also mean that the walk ran out of time or elements before it reached the
    // document.
    const auto found = co_await showingDocument(window, 0, walk);
    co_return found;
}
