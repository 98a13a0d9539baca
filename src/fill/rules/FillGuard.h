#pragma once
// The decision rules of filling, as pure functions and small value records: which programs are
// never filled, when a system prompt is on screen, when the focus has settled, which windows the
// person dismissed, which boxes of a page are the user and password boxes, whether typing may go
// on, how long to wait for a password screen, whether a remembered second step still holds,
// whether a field deserves an offer, which login's user name the page shows, and where the fill
// card goes. Nothing here reads the clock, the screen or a setting: callers pass what they read.
//
// Programs are known by the program they run: on Linux `appID` and `path` are both the resolved
// /proc/<pid>/exe. Times are seconds on the caller's clock. Rectangles are in window space: points,
// origin at the bottom-left corner of the primary screen, y growing upward, so a rectangle's top
// edge is its y() + height().
#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

namespace FillGuard {

struct App {
    std::optional<QString> appID;
    std::optional<QString> name;
    std::optional<QString> path;
    bool operator==(const App&) const = default;
};

struct Window {
    App owner;
    int layer = 0;
    QRectF frame;
    bool onScreen = true;
    bool operator==(const Window&) const = default;
};

struct Box {
    int id = 0;
    bool isPassword = false;
    bool inPage = false;
    bool visible = false;
    bool operator==(const Box&) const = default;
};

inline constexpr int ordinaryLayer = 0;
inline constexpr double steadyFocus = 0.3;

// The executable's name: the last component of the path without its extension, lower case.
std::optional<QString> executableName(const App& app);

bool isDenied(const App& app);
bool isSystemOwned(const App& app);
bool isSystemPrompt(const App& app, std::optional<int> windowLayer);
bool isPromptOnly(const App& app);
bool systemPromptShowing(const QList<Window>& windows);

// The lower-case program and application names the tables hold, for the closing lists and tests.
const QSet<QString>& deniedNames();
const QSet<QString>& promptNames();

struct FocusClock {
    std::optional<QString> key;
    std::optional<double> since;
    // Whether the field `key` has kept the focus for `steadyFocus` seconds; a new key restarts.
    bool steady(const std::optional<QString>& key, double now);
    bool operator==(const FocusClock&) const = default;
};

struct Dismissals {
    static constexpr int most = 64;
    QStringList windows;
    void dismiss(const QString& window);
    bool isDismissed(const std::optional<QString>& window) const;
    void keep(const QSet<QString>& only);
    bool operator==(const Dismissals&) const = default;
};

struct Picked {
    std::optional<int> user;
    std::optional<int> password;
    bool operator==(const Picked&) const = default;
};
Picked pickFields(const QList<Box>& boxes);

// The typing guard's answer.
struct Typing {
    enum class Kind { otherAppInFront, ok, locked, boxNotFocused };
    Kind kind = Kind::ok;
    QString frontName; // with otherAppInFront
    static Typing ok() { return {Kind::ok, {}}; }
    bool operator==(const Typing&) const = default;
};
Typing mayType(bool unlocked, bool browserInFront, const std::optional<QString>& frontmostName, bool targetFocused);

struct StepWait {
    static constexpr int maxTicks = 80;
    struct Outcome {
        enum class Kind { stopped, waiting, ready };
        Kind kind = Kind::waiting;
        QString message; // with stopped; English only, shown as it stands in either language
        bool operator==(const Outcome&) const = default;
    };
    std::optional<QString> site;
    int ticks = 0;
    Outcome tick(bool browserInFront, const std::optional<QString>& frontmostName,
        const std::optional<QString>& pageSite, const std::optional<QString>& pageHost, bool passwordFound);
    bool operator==(const StepWait&) const = default;
};

struct PendingStep {
    static constexpr double lasts = 90;
    QString entry;
    QString site;
    double since = 0;
    std::optional<QString> window;
    QString user;
    bool continues(const std::optional<QString>& site, const std::optional<QString>& window, double now) const;
    bool operator==(const PendingStep&) const = default;
};

// Words of a field that asks who signs in (lower case), and plain substring search for any of them.
const QStringList& signInWords();
bool containsAny(const QString& text, const QStringList& words);

// `words` already lower case.
bool offersLogin(const QString& words, bool isPassword, bool isNewPassword, bool pageHasPassword);
bool shows(const QString& username, const QStringList& pageText);
QList<int> order(const QStringList& usernames, const QStringList& pageText);

// The site a decision compares: the registrable domain of a host, or the host itself when it has
// none (an address, a single label); none without a host.
std::optional<QString> site(const std::optional<QString>& host);

// Where the fill card goes (see FillPlacement.cpp).
QList<QRectF> obstacles(const QList<QRectF>& controls, const QRectF& field, const std::optional<QRectF>& window);
std::optional<QRectF> placement(const QSizeF& size, const QRectF& field, const std::optional<QRectF>& window,
    const QList<QRectF>& obstacles, const QRectF& free, double gap = 6, double titleBar = 28);
QRectF fallback(const QSizeF& size, const QRectF& field, const QRectF& free);

} // namespace FillGuard
