/*
 * Decides whether, where and with which login filling may go ahead, from facts the caller passes
 * in. Programs are judged by lower-case names, path and window layer; boxes by their flags and
 * words; pages by their site. The prompt names are part of the denied names, but the scan of open
 * windows looks for prompt agents alone. FocusClock, Dismissals and StepWait change from call to
 * call, so they need one object kept across calls, while the free functions remember nothing about
 * earlier ones.
 */
#include "fill/rules/FillGuard.h"

#include "core/sites/VaultDomains.h"
#include "text/VaultL.h"

#include <QFileInfo>
#include <algorithm>

namespace FillGuard {

namespace {

// Programs that ask for a password on the desktop's behalf: polkit's authentication agents, GnuPG's
// pinentry, the keyring's prompter, ssh's askpass helpers, systemd's password agents, KDE's wallet daemon and su front ends.
// Their window on screen means a system prompt is up. Families with many builds are matched by
// their common part below.
const QSet<QString>& promptTable()
{
    // The entries are lower case because namesOf() lowers the names compared with them; one with a
    // capital letter would never match.
    static const QSet<QString> names {
        QStringLiteral("polkit-gnome-authentication-agent-1"),
        QStringLiteral("polkit-kde-authentication-agent-1"),
        QStringLiteral("polkit-mate-authentication-agent-1"),
        QStringLiteral("lxqt-policykit-agent"),
        QStringLiteral("lxpolkit"),
        QStringLiteral("xfce-polkit"),
        QStringLiteral("mate-polkit"),
        QStringLiteral("gcr-prompter"),
        QStringLiteral("gcr-ssh-askpass"),
        QStringLiteral("ssh-askpass"),
        QStringLiteral("ksshaskpass"),
        QStringLiteral("gnome-ssh-askpass"),
        QStringLiteral("x11-ssh-askpass"),
        QStringLiteral("lxqt-openssh-askpass"),
        QStringLiteral("pinentry"),
        QStringLiteral("pinentry-gnome3"),
        QStringLiteral("pinentry-gtk-2"),
        QStringLiteral("pinentry-qt"),
        QStringLiteral("pinentry-fltk"),
        QStringLiteral("kwalletd5"),
        QStringLiteral("kwalletd6"),
        QStringLiteral("kdesu"),
        QStringLiteral("kdesudo"),
        QStringLiteral("gksu"),
    };
    return names;
}

// Never filled besides the prompt agents: screen lockers, greeters, terminals (typing there runs
// commands), the keyring manager, the desktop's settings, su front ends and remote desktops (keys
// would go to another machine).
const QSet<QString>& deniedTable()
{
    static const QSet<QString> names = [] {
        // Starting from the prompt names keeps the two sets in step: a program added there is
        // denied here as well. The lambda runs once, on the first call.
        QSet<QString> out = promptTable();
        for (const char* name : {
                 // screen lockers
                 "xscreensaver", "xscreensaver-auth", "xscreensaver-gfx", "light-locker", "i3lock", "xsecurelock",
                 "slock", "xlock", "xtrlock", "physlock", "gnome-screensaver", "gnome-screensaver-dialog",
                 "cinnamon-screensaver", "mate-screensaver", "mate-screensaver-dialog", "xfce4-screensaver",
                 "xfce4-screensaver-dialog", "kscreenlocker_greet", "swaylock",
                 // greeters (any name holding "greeter" besides)
                 "lightdm", "gdm", "gdm3", "sddm",
                 // terminals
                 "gnome-terminal", "gnome-terminal-server", "kgx", "console", "ptyxis", "konsole", "xterm", "uxterm",
                 "lxterm", "urxvt", "urxvtd", "urxvtc", "rxvt", "rxvt-unicode", "alacritty", "kitty", "wezterm",
                 "wezterm-gui", "tilix", "terminator", "xfce4-terminal", "ghostty", "mate-terminal", "lxterminal",
                 "qterminal", "terminology", "sakura", "st", "foot", "footclient", "guake", "tilda", "yakuake",
                 "cool-retro-term", "deepin-terminal", "eterm", "aterm", "contour", "rio", "cosmic-term", "warp",
                 "warp-terminal", "tabby", "terminal", "x-terminal-emulator",
                 // the keyring managers
                 "seahorse", "passwords and keys", "kwalletmanager5", "kwalletmanager",
                 // the desktop's settings
                 "gnome-control-center", "settings", "system settings", "systemsettings", "systemsettings5",
                 "kcmshell5", "kcmshell6", "xfce4-settings-manager", "mate-control-center", "cinnamon-settings",
                 "budgie-control-center", "unity-control-center", "lxqt-config",
                 // running as another user
                 "pkexec",
                 // shells that draw the desktop's own password prompts in their own window (which is
                 // always on screen, so they are no prompt agents: only their fields are never filled)
                 "gnome-shell", "cinnamon",
                 // remote desktops
                 "remmina", "vncviewer", "xtightvncviewer", "xfreerdp", "krdc", "vinagre", "gnome-connections",
             })
            out.insert(QString::fromLatin1(name));
        return out;
    }();
    return names;
}

bool namesPrompt(const QString& name)
{
    // The exact names come first, then the common parts: "pinentry-curses" is not in the table and
    // matches by its prefix alone.
    return promptTable().contains(name) || name.startsWith(QLatin1String("pinentry-"))
        || name.contains(QLatin1String("askpass")) || name.contains(QLatin1String("ask-password"))
        || name.contains(QLatin1String("polkit"))
        || name.contains(QLatin1String("policykit"));
}

bool namesDenied(const QString& name)
{
    return namesPrompt(name) || deniedTable().contains(name) || name.contains(QLatin1String("greeter"));
}

// The application's name and its program's name, lower case, those present.
QStringList namesOf(const App& app)
{
    // Either name is enough for a match, so a program whose shown name is "Files" but whose file
    // is xterm is still denied. An application with neither gives an empty list, which matches
    // nothing.
    QStringList out;
    if (app.name)
        out.append(app.name->toLower());
    if (const auto exe = executableName(app))
        out.append(*exe);
    return out;
}

// The closing slash matters: "/usr/bin/app" matches, "/usrdata/app" does not.
const QStringList systemPrefixes {QStringLiteral("/usr/"), QStringLiteral("/bin/"), QStringLiteral("/sbin/"),
    QStringLiteral("/lib/")};

const QStringList ruledOut {QStringLiteral("search"), QStringLiteral("newsletter"), QStringLiteral("subscribe"),
    QStringLiteral("sign up"), QStringLiteral("signup"), QStringLiteral("register"), QStringLiteral("create account"),
    QStringLiteral("postcode"), QStringLiteral("post code"), QStringLiteral("zip"), QStringLiteral("street"),
    QStringLiteral("address line"), QStringLiteral("billing address"), QStringLiteral("delivery address"),
    QStringLiteral("shipping address"), QStringLiteral("city"), QStringLiteral("card number"),
    QStringLiteral("cardnumber"), QStringLiteral("cvc"), QStringLiteral("cvv"), QStringLiteral("coupon"),
    QStringLiteral("promo"), QStringLiteral("voucher"), QStringLiteral("gift card"), QStringLiteral("message"),
    QStringLiteral("comment"), QStringLiteral("first name"), QStringLiteral("last name"), QStringLiteral("full name"),
    QStringLiteral("company"), QStringLiteral("quantity"), QStringLiteral("amount")};

// The sign-in words, and two more that name an account.
const QStringList offerWords = signInWords() + QStringList {QStringLiteral("account id"), QStringLiteral("member id")};

QString anotherApp(const std::optional<QString>& name)
{
    return name.value_or(QStringLiteral("Another app"));
}

// A code point counts as part of a word: a letter, a mark or a digit, or one of @ . _ - +.
bool isWordCharacter(char32_t c)
{
    if (c == U'@' || c == U'.' || c == U'_' || c == U'-' || c == U'+')
        return true;
    if (QChar::isLetterOrNumber(c))
        return true;
    // A combining accent belongs to the letter before it, so a name with one right behind it has
    // not ended there.
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

// Needs at least one unit before `at`. A surrogate pair is joined so that a letter outside the
// basic plane is classed as a letter; half a pair would not be.
char32_t codePointBefore(const QString& text, qsizetype at)
{
    const QChar low = text.at(at - 1);
    if (low.isLowSurrogate() && at >= 2 && text.at(at - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(at - 2), low);
    return low.unicode();
}

// The counterpart for the character after a match; `at` must lie inside the text.
char32_t codePointAt(const QString& text, qsizetype at)
{
    const QChar high = text.at(at);
    if (high.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(high, text.at(at + 1));
    return high.unicode();
}

} // namespace

const QStringList& signInWords()
{
    // Held in a function's static rather than at namespace level, so that offerWords can call this
    // while it is being initialized itself.
    static const QStringList words {QStringLiteral("email"), QStringLiteral("e-mail"), QStringLiteral("username"),
        QStringLiteral("user name"), QStringLiteral("user id"), QStringLiteral("userid"), QStringLiteral("login"),
        QStringLiteral("log in"), QStringLiteral("sign in"), QStringLiteral("sign-in"), QStringLiteral("apple id"),
        QStringLiteral("phone or email"), QStringLiteral("email or phone")};
    return words;
}

// Case counts and a word may sit inside a longer one, so callers pass lower-case text. No words
// gives false.
bool containsAny(const QString& text, const QStringList& words)
{
    return std::any_of(words.begin(), words.end(), [&](const QString& word) { return text.contains(word); });
}

std::optional<QString> executableName(const App& app)
{
    if (!app.path)
        return std::nullopt;
    // Only the last suffix is cut off: "/opt/My.App.bin" becomes "my.app".
    return QFileInfo(*app.path).completeBaseName().toLower();
}

const QSet<QString>& deniedNames()
{
    return deniedTable();
}

const QSet<QString>& promptNames()
{
    return promptTable();
}

bool isDenied(const App& app)
{
    const QStringList names = namesOf(app);
    return std::any_of(names.begin(), names.end(), namesDenied);
}

// Judged by the path's text alone; an application without a path is not taken as the system's.
bool isSystemOwned(const App& app)
{
    if (!app.path)
        return false;
    return std::any_of(systemPrefixes.begin(), systemPrefixes.end(),
        [&](const QString& prefix) { return app.path->startsWith(prefix); });
}

// A denied name is enough at any layer. Otherwise both a system path and a window above the
// ordinary layer are needed, and a layer that is not known does not count as raised.
bool isSystemPrompt(const App& app, std::optional<int> windowLayer)
{
    return isDenied(app) || (isSystemOwned(app) && windowLayer && *windowLayer > ordinaryLayer);
}

// Narrower than isDenied(), because terminals, settings and the desktop's shell are on screen in
// ordinary use and do not mean that a prompt is up.
bool isPromptOnly(const App& app)
{
    const QStringList names = namesOf(app);
    return std::any_of(names.begin(), names.end(), namesPrompt);
}

bool systemPromptShowing(const QList<Window>& windows)
{
    return std::any_of(windows.begin(), windows.end(), [](const Window& window) {
        // Both sides must be over 40, so a tiny window that an agent keeps on screen does not
        // count as a prompt.
        return window.onScreen && window.frame.width() > 40 && window.frame.height() > 40
            && isPromptOnly(window.owner);
    });
}

// True once the same key has been passed in for at least steadyFocus. The first call with a key
// only starts the clock, and a different key or none starts it over. First seen at 10.0 and asked
// again at 10.5, the key has 0.5 to compare.
bool FocusClock::steady(const std::optional<QString>& k, double now)
{
    if (!k) {
        key.reset();
        since.reset();
        return false;
    }
    if (key && *key == *k)
        return now - since.value_or(now) >= steadyFocus;
    key = k;
    since = now;
    return false;
}

void Dismissals::dismiss(const QString& window)
{
    if (!windows.contains(window))
        windows.append(window);
    // One removal is enough, as a call adds at most one entry. The oldest goes first; dismissing a
    // window again does not move it to the end.
    if (windows.size() > most)
        windows.removeFirst();
}

bool Dismissals::isDismissed(const std::optional<QString>& window) const
{
    return window && windows.contains(*window);
}

// Drops the dismissals of windows that are not in `only`.
void Dismissals::keep(const QSet<QString>& only)
{
    windows.removeIf([&](const QString& window) { return !only.contains(window); });
}

// Picks the first password box and the box just before it as the user name. Boxes outside the page
// or not visible are dropped first, so "just before" means the nearest usable one: search, email,
// hidden, password gives email and password. The order of `boxes` therefore decides the result.
Picked pickFields(const QList<Box>& boxes)
{
    QList<Box> candidates;
    for (const Box& box : boxes) {
        if (box.inPage && box.visible)
            candidates.append(box);
    }
    if (candidates.isEmpty())
        return {};
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (!candidates.at(i).isPassword)
            continue;
        Picked picked {std::nullopt, candidates.at(i).id};
        // A password box that comes first has no user box. The one before cannot be a password box
        // itself, since the loop would have returned there.
        if (i > 0)
            picked.user = candidates.at(i - 1).id;
        return picked;
    }
    // Without a password box the first usable box is taken for the user name, as on a sign-in that
    // asks for the password on its next page.
    return {candidates.first().id, std::nullopt};
}

Typing mayType(bool unlocked, bool browserInFront, const std::optional<QString>& frontmostName, bool targetFocused)
{
    // The lock is tested first, so a locked vault is the answer whatever is in front.
    if (!unlocked)
        return {Typing::Kind::locked, {}};
    if (browserInFront)
        return targetFocused ? Typing::ok() : Typing {Typing::Kind::boxNotFocused, {}};
    // Shown inside a sentence of the person's language, unlike the wait's English-only messages.
    return {Typing::Kind::otherAppInFront,
        frontmostName.value_or(VaultL::t(QStringLiteral("Another app"), QStringLiteral("تطبيق آخر")))};
}

// One step of waiting for the password page. The order of the checks is the rule: another program
// in front or a page on another site ends the wait even when a password box has been found, and a
// box found on the last tick still counts, because the limit is tested after it.
StepWait::Outcome StepWait::tick(bool browserInFront, const std::optional<QString>& frontmostName,
    const std::optional<QString>& pageSite, const std::optional<QString>& pageHost, bool passwordFound)
{
    using Kind = Outcome::Kind;
    ++ticks;
    if (!browserInFront)
        return {Kind::stopped,
            anotherApp(frontmostName)
                + QStringLiteral(" came to the front, so the password wasn't typed. Go back to the sign-in page and "
                                 "press Ctrl+Alt+V.")};
    // A wait that began without a site also stops here, at the first page whose site can be read.
    if (pageSite && site != pageSite)
        return {Kind::stopped,
            QStringLiteral("The page moved to ") + pageHost.value_or(*pageSite) + QStringLiteral(", which isn't part of ")
                + site.value_or(QStringLiteral("the same site")) + QStringLiteral(", so the password wasn't typed.")};
    // A page whose site cannot be read is not taken for the right one: the wait goes on.
    if (passwordFound && pageSite)
        return {Kind::ready, {}};
    if (ticks < maxTicks)
        return {Kind::waiting, {}};
    return {Kind::stopped,
        QStringLiteral("The username is in, but no password box appeared in ") + QString::number(20)
            + QStringLiteral(" seconds. On the password page, press Ctrl+Alt+V and Rariv types it.")};
}

// Whether a sign-in begun earlier may go on here: the site must be known and the same, the time
// not run out, and the window the same if one was noted.
bool PendingStep::continues(const std::optional<QString>& s, const std::optional<QString>& w, double now) const
{
    if (!s || *s != site)
        return false;
    // Once a window was noted, a present window that is not known is refused too.
    if (window && (!w || *w != *window))
        return false;
    const double elapsed = now - since;
    // A negative span means that the clock was set back, and the step is then not continued.
    return elapsed >= 0 && elapsed <= lasts;
}

bool offersLogin(const QString& words, bool isPassword, bool isNewPassword, bool pageHasPassword)
{
    if (isPassword)
        return !isNewPassword;
    // Tested before the sign-in words, so a box described as "newsletter email" is not offered a
    // login although "email" alone would be.
    if (containsAny(words, ruledOut))
        return false;
    if (containsAny(words, offerWords))
        return true;
    // Words that say nothing either way leave it to the page: beside a password box, the box is
    // taken as part of a sign-in.
    return pageHasPassword;
}

// Whether the name stands on the page as a whole word, in any case. For "ann" in "Joann Ann" the
// match at 2 has a letter before it and is passed over; the one at 6 has a space before it and the
// end of the text behind it, so it counts.
bool shows(const QString& username, const QStringList& pageText)
{
    const QString name = username.trimmed().toLower();
    // An empty name would be found at every position, so it is turned away first.
    if (name.isEmpty())
        return false;
    for (const QString& raw : pageText) {
        const QString text = raw.toLower();
        for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1)) {
            const qsizetype end = at + name.size();
            const bool wordBefore = at > 0 && isWordCharacter(codePointBefore(text, at));
            const bool wordAfter = end < text.size() && isWordCharacter(codePointAt(text, end));
            if (!wordBefore && !wordAfter)
                return true;
        }
    }
    return false;
}

// Gives every index once, with the login that the page names moved to the front and the others in
// their old order.
QList<int> order(const QStringList& usernames, const QStringList& pageText)
{
    QList<int> indices;
    std::optional<int> best;
    for (int i = 0; i < usernames.size(); ++i) {
        indices.append(i);
        if (shows(usernames.at(i), pageText) && (!best || usernames.at(i).size() > usernames.at(*best).size()))
            best = i;
    }
    if (!best)
        return indices;
    // Value and index are the same in this untouched list, so removing at *best takes out exactly
    // that login.
    indices.removeAt(*best);
    indices.prepend(*best);
    return indices;
}

std::optional<QString> site(const std::optional<QString>& host)
{
    if (!host)
        return std::nullopt;
    return VaultDomains::registrable(*host);
}

} // namespace FillGuard
