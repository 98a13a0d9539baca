// Signing in with one login on the page in front: the user name, then the password on the same
// screen or on the one that follows, then Return when the person wants it. The progress and the
// outcome stand on the fill card. Answers none when the password went in, else why not (English,
// for callers such as the bridge).
#include "fill/engine/FillHelper.h"

#include "core/records/VaultEntry.h"
#include "text/VaultL.h"
#include "fill/card/FillPill.h"
#include "fill/desktop/FillBrowsers.h"

namespace {

const QString keySymbol = QStringLiteral("key.fill");
const QString youStopped = QStringLiteral("You stopped it.");
const QString typingStopped = QStringLiteral("Typing stopped.");

} // namespace

std::optional<QString> FillHelper::ended(std::optional<QString> answer)
{
    m_signingIn = false;
    m_cancelled = false;
    return answer;
}

QCoro::Task<PageFields::Found> FillHelper::boxes(RunningApp app, bool inTable, std::optional<AxElement> start)
{
    if (inTable) {
        // The page of the box that has the focus first: it is the page in front, and its tree is
        // far smaller than the window's with the browser's own bars. (Firefox does not always
        // mark its window as the focused one on the accessibility bus either.)
        const auto focused = co_await fields().focused();
        if (focused && focused->webArea && focused->pid == app.pid) {
            const PageFields::Found onPage = co_await fields().find(app.pid, focused->webArea);
            if (onPage.user || onPage.password)
                co_return onPage;
        }
        const PageFields::Found found = co_await fields().find(app.pid, std::nullopt);
        co_return found;
    }
    const auto focused = co_await fields().focused();
    std::optional<AxElement> area = start;
    if (focused && focused->webArea)
        area = focused->webArea;
    const PageFields::Found found = co_await fields().find(app.pid, area);
    co_return found;
}

QCoro::Task<std::optional<QString>> FillHelper::signIn(
    VaultEntry entry, std::optional<RunningApp> given, std::optional<QString> site)
{
    // Shows a notice or a warning in both languages and gives its English words as the answer.
    const auto tell = [this](bool warning, const QString& en, const QString& ar) {
        if (warning)
            warn(VaultL::t(en, ar));
        else
            notice(VaultL::t(en, ar), keySymbol);
        return en;
    };
    if (!given) {
        m_pill->endProgress();
        co_return tell(true, QStringLiteral("No browser is in front, so nothing was typed."),
            QStringLiteral("لا يوجد متصفح في المقدمة، لذا لم يُكتب شيء."));
    }
    if (m_signingIn) {
        notice(alreadySigningInText(), keySymbol);
        co_return QStringLiteral("Rariv is already signing in. Wait for it, or press X on its card.");
    }
    if (!unlocked()) {
        m_pill->endProgress();
        co_return tell(false, QStringLiteral("Your Rariv is locked, so nothing was typed."),
            QStringLiteral("خزنة Rariv مقفلة، لذا لم يُكتب شيء."));
    }
    const RunningApp app = *given;
    m_signingIn = true;
    m_cancelled = false;
    // From here on a key or a click of the person's interrupts the sign-in; what began it (the hot
    // key, a click on the card) does not.
    fields().services().input->watchFromNow();
    const QString user = entry.record.value(QStringLiteral("Username")).value_or(QString());
    const QString password = entry.record.value(QStringLiteral("Password")).value_or(QString());
    const QString siteText = site.value_or(QString());
    const bool inTable = FillBrowsers::isBrowser(app.facts.appID);

    std::optional<AxElement> webArea;
    if (!inTable) {
        const auto focused = co_await fields().focused();
        if (!focused || !focused->webArea) {
            m_pill->endProgress();
            co_return ended(tell(true, QStringLiteral("Click into the sign-in box on the page, then fill again."),
                QStringLiteral("انقر في مربع تسجيل الدخول في الصفحة، ثم املأ مرة أخرى.")));
        }
        webArea = focused->webArea;
    }
    const PageFields::Found first = co_await boxes(app, inTable, webArea);
    std::optional<AxElement> passwordBox = first.password;
    int steps = 1;
    bool twoStep = false;

    if (first.user && !user.isEmpty()) {
        const AxElement userBox = *first.user;
        const bool took = co_await fields().focusReliably(userBox, app.pid, true);
        if (!took) {
            m_pill->endProgress();
            co_return ended(tell(true,
                QStringLiteral("The username box wouldn't take the focus, so nothing was typed. Click into it and "
                               "Rariv offers to fill again."),
                QStringLiteral("لم يقبل مربع اسم المستخدم التركيز، لذا لم يُكتب شيء. انقر فيه وسيعرض Rariv الملء مرة "
                               "أخرى.")));
        }
        const bool typed = co_await typeSafely(user, userBox, app);
        if (!typed) {
            m_pill->endProgress();
            co_return ended(m_cancelled ? youStopped : typingStopped);
        }
        // Nothing moves on (no click into the password box, no Return) before the whole user name
        // stands in its box.
        const bool landed = co_await holdsWhole(userBox, user);
        if (!landed) {
            m_pill->endProgress();
            co_return ended(tell(true,
                QStringLiteral("The username didn't all reach its box, so Rariv didn't type the password. Check "
                               "the username, then press Ctrl+Alt+V."),
                QStringLiteral("لم يصل اسم المستخدم كله إلى مربعه، لذا لم يكتب Rariv كلمة السر. تحقّق من اسم "
                               "المستخدم، ثم اضغط Ctrl+Alt+V.")));
        }
        if (passwordBox) {
            // A click into the password box tells whether it is on this screen or waits for the
            // next one behind Next.
            const bool probe = co_await fields().focusReliably(*passwordBox, app.pid, true);
            if (!probe) {
                co_await fields().focusReliably(userBox, app.pid, false);
                twoStep = true;
            }
        } else {
            twoStep = true;
        }

        if (twoStep) {
            if (site) {
                const std::optional<QString> window = co_await fields().windowKey(userBox, app.pid);
                m_pending = FillGuard::PendingStep {
                    entry.id.toString(QUuid::WithoutBraces).toUpper(), *site, now(), window, user};
            }
            const FillGuard::Typing may = co_await typing(userBox, app);
            if (may != FillGuard::Typing::ok()) {
                m_pill->endProgress();
                co_return ended(tell(false,
                    QStringLiteral("The username is in. Press Next, and Rariv fills the password on the next screen."),
                    QStringLiteral("اسم المستخدم مكتوب. اضغط «التالي»، وسيملأ Rariv كلمة السر في الشاشة التالية.")));
            }
            co_await m_keys.press(QStringLiteral("Return"));
            m_pill->showProgress(user, siteText, 1, 2, userBox);

            FillGuard::StepWait wait {site, 0};
            co_await pause(250);
            for (;;) {
                if (!unlocked()) {
                    m_pending.reset();
                    m_pill->endProgress();
                    co_return ended(tell(false, QStringLiteral("Your Rariv locked, so the password wasn't typed."),
                        QStringLiteral("قُفلت خزنة Rariv، لذا لم تُكتب كلمة السر.")));
                }
                if (m_cancelled) {
                    m_pill->endProgress();
                    co_return ended(youStopped);
                }
                const std::optional<RunningApp> front = co_await frontmost();
                const bool inFront = front && front->pid == app.pid;
                std::optional<QUrl> page;
                if (inFront)
                    page = co_await currentPage();
                const PageFields::Found seen = co_await boxes(app, inTable, webArea);
                const std::optional<QString> pageHost = hostOf(page);
                const std::optional<QString> frontName = front ? front->facts.name : std::nullopt;
                const FillGuard::StepWait::Outcome outcome
                    = wait.tick(inFront, frontName, siteOf(page), pageHost, seen.password.has_value());
                if (outcome.kind == FillGuard::StepWait::Outcome::Kind::waiting) {
                    co_await pause(250);
                    continue;
                }
                if (outcome.kind == FillGuard::StepWait::Outcome::Kind::stopped) {
                    m_pill->endProgress();
                    warn(outcome.message);
                    co_return ended(outcome.message);
                }
                co_await pause(400);
                break;
            }
            const PageFields::Found next = co_await boxes(app, inTable, webArea);
            if (!next.password) {
                m_pill->endProgress();
                co_return ended(tell(false,
                    QStringLiteral("The password screen is still loading. Click into the password box and Rariv "
                                   "fills it."),
                    QStringLiteral("ما زالت شاشة كلمة السر تُحمَّل. انقر في مربع كلمة السر وسيملؤه Rariv.")));
            }
            // The password goes only to a page of the same, known site, read again after the pause.
            const std::optional<QUrl> page = co_await currentPage();
            if (!site || siteOf(page) != site) {
                m_pill->endProgress();
                warn(pageChangedText());
                co_return ended(QStringLiteral("The page changed, so nothing was filled."));
            }
            passwordBox = next.password;
            steps = 2;
        }
    } else if (!passwordBox) {
        m_pill->endProgress();
        co_return ended(tell(true,
            QStringLiteral("No sign-in box was found on this page. Click into the username box and Rariv offers to "
                           "fill."),
            QStringLiteral("لم يُعثر على مربع تسجيل دخول في هذه الصفحة. انقر في مربع اسم المستخدم وسيعرض Rariv "
                           "الملء.")));
    }

    // The password phase.
    if (m_cancelled) {
        m_pill->endProgress();
        co_return ended(youStopped);
    }
    if (password.isEmpty()) {
        m_pill->endProgress();
        warn(noPasswordText());
        co_return ended(QStringLiteral("This login has no password saved, so Rariv didn't sign in."));
    }
    const AxElement box = *passwordBox;
    const bool took = co_await fields().focusReliably(box, app.pid, true);
    if (!took) {
        m_pill->endProgress();
        co_return ended(tell(false,
            QStringLiteral("The password box wouldn't take the focus. Click into it and Rariv fills it."),
            QStringLiteral("لم يقبل مربع كلمة السر التركيز. انقر فيه وسيملؤه Rariv.")));
    }
    m_pending.reset();
    if (m_cancelled) {
        m_pill->endProgress();
        co_return ended(youStopped);
    }
    // After the user name typed here, a click of the person's since then is theirs to finish.
    const bool afterUser = first.user && !user.isEmpty();
    const bool typed = co_await typeSafely(password, box, app, afterUser);
    if (!typed) {
        m_pill->endProgress();
        co_return ended(m_cancelled ? youStopped : typingStopped);
    }
    const QString shown = user.isEmpty() ? entry.record.title : user;
    const bool signedIn = co_await sendSignIn(box, app);
    m_pill->showDone(shown, siteText, signedIn, steps, box);
    co_return ended(std::nullopt);
}
