#pragma once
// How filling sees other programs: the focused field, the page around it with its user and
// password boxes, the texts a page shows, the controls near a field, the windows on screen, and
// moving the keyboard focus into a box (a click being the last resort). It decides nothing; the
// rules of FillGuard take what it reads.
//
// Nothing here throws or reports: an element, attribute or window that cannot be read gives an
// absent value, an empty text, an empty list or false. Every walk is bounded by a count of elements
// and also by 40 ms, since on the bus each read is a round trip to another program. Main thread;
// the coroutines suspend while the bus answers.
#include "fill/desktop/ScreenSpace.h"
#include "fill/rules/FillGuard.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"
#include "platform_gui/fill/Accessibility.h"
#include "platform_gui/fill/DesktopWindows.h"
#include "platform_gui/fill/InputSender.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class PageFields {
public:
    // What PageFields reaches outside itself; tests give in-memory sides and their own clocks.
    struct Services {
        std::shared_ptr<Accessibility> access;
        std::shared_ptr<DesktopWindows> windows;
        std::shared_ptr<InputSender> input;
        std::function<ScreenSpace()> screens; // ScreenSpace::current when empty
        qint64 ownPid = 0; // this process: its fields are never treated; 0 means our own pid
        Clock clock; // steady time, for the owner cache
        std::function<double()> walkClock; // milliseconds, for the walks' time limit; a steady clock when empty
        std::function<QCoro::Task<void>(int ms)> sleep; // a timer when empty
        // Asked when trust is checked with a prompt and missing; a floating toast when empty.
        std::function<void(const QString& text)> askForTrust;
        RARIV_SLOTS(access, windows, input, screens, ownPid, clock, walkClock, sleep, askForTrust)
    };

    // The focused field: the program that owns it, the element when it is one of the four text
    // roles, whether it is a password box, and the web area (with its address) that holds it.
    struct Focused {
        qint64 pid = 0;
        FillGuard::App app;
        AxElement element; // the focused element itself
        std::optional<AxElement> field;
        bool isPassword = false;
        std::optional<QUrl> page;
        std::optional<AxElement> webArea;
        // The address of the page that holds the web area as a frame, when it sits inside one (the
        // outermost such page); none for a page of its own.
        std::optional<QUrl> topPage;
        // The parent chain was read to a web area or to its top. When the walk ran out of time or
        // elements first, nobody knows whether the field sits on a web page.
        bool chainRead = false;
        bool operator==(const Focused&) const = default;

        // A field that is surely a program's own: read to the top of its chain, in no web area.
        // Only such a field may be offered logins by the program's name; one inside a web page
        // whose address could not be read is offered nothing.
        bool outsidePages() const { return chainRead && !webArea; }
    };

    struct Found {
        std::optional<AxElement> user;
        std::optional<AxElement> password;
        bool operator==(const Found&) const = default;
    };

    struct Surroundings {
        std::optional<QRectF> window;
        QList<QRectF> clickable;
        bool operator==(const Surroundings&) const = default;
    };

    // Walk limits.
    static constexpr int parentChain = 60;
    static constexpr int boxDepth = 40, mostBoxes = 60, boxElements = 3000;
    static constexpr int textDepth = 40, textElements = 1200, mostTexts = 300;
    static constexpr int nearDepth = 18, nearElements = 600;
    // The controls around a field, its page's first.
    static constexpr double nearMs = 150;
    static constexpr int topmostChain = 6;
    static constexpr double walkMs = 40;
    // The focused field's parent chain: a browser answers each hop in a round trip of its own, and
    // a page's field sits several hops below its document (field, label, form, document).
    static constexpr double chainMs = 400;
    // A page's boxes: a sign-in types into what this walk found, and a password box it missed
    // would send the user name alone, so it may take longer than the other walks.
    static constexpr double boxesMs = 500;
    static constexpr double ownersLast = 5;

    explicit PageFields(Services services);

    const Services& services() const { return m_services; }
    ScreenSpace screens() const;

    // Whether other programs can be read; with `prompt`, a missing trust asks the person to turn on
    // assistive technologies. Rariv never turns that setting on itself.
    QCoro::Task<bool> trusted(bool prompt = false);
    static QString turnOnAssistiveText();

    QCoro::Task<std::optional<Focused>> focused();
    QCoro::Task<std::optional<QRectF>> frame(AxElement element);
    QCoro::Task<std::optional<QString>> windowKey(AxElement element, qint64 pid);
    // The program's facts: its resolved program as appID and path; its name is the application's
    // accessible name, else the window class, else the program's file name.
    QCoro::Task<FillGuard::App> facts(qint64 pid, QString windowClass = {});
    // facts() kept for a few seconds: on the bus each is three round trips, and the watch asks
    // five times a second.
    QCoro::Task<FillGuard::App> owner(qint64 pid, QString windowClass = {});
    QCoro::Task<QList<FillGuard::Window>> windowsOnScreen();
    QCoro::Task<std::optional<int>> layer(QRectF rect, qint64 pid);
    // The application's focused window: its top-level window that is active.
    QCoro::Task<std::optional<AxElement>> focusedWindow(qint64 pid);
    QCoro::Task<Found> find(std::optional<qint64> pid, std::optional<AxElement> webArea);
    QCoro::Task<bool> hasPasswordBox(AxElement element);
    QCoro::Task<QString> words(AxElement element);
    QCoro::Task<bool> looksLikeSignIn(AxElement element, bool isPassword);
    QCoro::Task<bool> looksLikeNewPassword(AxElement element);
    QCoro::Task<QStringList> pageTexts(qint64 pid);
    QCoro::Task<std::optional<QString>> readableText(AxElement element);
    QCoro::Task<Surroundings> surroundings(AxElement element);
    QCoro::Task<bool> isFocused(AxElement element);
    QCoro::Task<bool> focusReliably(AxElement element, qint64 pid, bool click);

    // The address in a web area's document (the attribute "DocURL", or "URI" where the browser
    // names it so), parsed; none when absent or unparsable.
    QCoro::Task<std::optional<QUrl>> address(AxElement webArea);
    // The document of the tab in front in a browser window: the first web area that is showing.
    QCoro::Task<std::optional<AxElement>> activeDocument(AxElement window);

private:
    struct Walk;
    // The nearest web area at or above an element (a frame's own document before the page around
    // it), and whether the chain was read to it or to the top.
    struct Chain {
        std::optional<AxElement> webArea;
        bool read = false;
    };
    QCoro::Task<Chain> chainAbove(AxElement element, AxInfo info);
    struct Collected {
        AxElement element;
        FillGuard::Box box;
    };
    QCoro::Task<void> collect(AxElement element, bool inPage, QList<Collected>& into, int depth, Walk& walk);
    QCoro::Task<void> texts(AxElement element, bool inPage, QStringList& into, int depth, Walk& walk);
    QCoro::Task<void> near(AxElement element, const AxElement& field, const std::optional<AxElement>& walked,
        QList<QRectF>& into, int depth, Walk& walk);
    QCoro::Task<std::optional<AxElement>> showingDocument(AxElement element, int depth, Walk& walk);
    QCoro::Task<bool> isTopmost(AxElement element, QPoint devicePoint);
    QCoro::Task<void> pause(int ms);
    double walkNow() const;

    Services m_services;
    QHash<qint64, FillGuard::App> m_owners;
    std::optional<double> m_ownersSince;
};
