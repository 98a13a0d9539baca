// The fill engine's actions that put a secret into another program, and the guarded typing they
// share: every character is preceded by the typing guard, so a lock, another program in front or
// a lost focus stops it before the next one.
#include "fill/engine/FillHelper.h"

#include "core/records/VaultEntry.h"
#include "text/VaultL.h"
#include "fill/card/FillPill.h"
#include "fill/desktop/AxWords.h"
#include "fill/desktop/FillBrowsers.h"

namespace {

const QString typingSymbol = QStringLiteral("key.fill");
const QString lockSymbol = QStringLiteral("lock.fill");

// The name of a program for a sentence, or the words for one without a name. Inside an Arabic
// sentence a name keeps its own direction.
QString nameOr(const QString& name, const QString& en, const QString& ar)
{
    if (name.isEmpty())
        return VaultL::t(en, ar);
    return VaultL::isArabic() ? QChar(0x2068) + name + QChar(0x2069) : name;
}

QString youClickedText()
{
    return VaultL::t(QStringLiteral("You clicked, so Rariv stopped typing."),
        QStringLiteral("نقرتَ، لذا توقّف Rariv عن الكتابة."));
}

QString youPressedAKeyText()
{
    return VaultL::t(QStringLiteral("You pressed a key, so Rariv stopped typing."),
        QStringLiteral("ضغطتَ مفتاحًا، لذا توقّف Rariv عن الكتابة."));
}

} // namespace

QString FillHelper::noPasswordText()
{
    return VaultL::t(QStringLiteral("This login has no password saved, so Rariv didn't sign in."),
        QStringLiteral("لا توجد كلمة سر محفوظة لهذا الحساب، لذا لم يسجّل Rariv الدخول."));
}

QString FillHelper::pageChangedText()
{
    return VaultL::t(
        QStringLiteral("The page changed, so nothing was filled."), QStringLiteral("تغيّرت الصفحة، لذا لم يُملأ شيء."));
}

QString FillHelper::lockedNothingFilledText()
{
    return VaultL::t(QStringLiteral("Your Rariv is locked, so nothing was filled."),
        QStringLiteral("خزنة Rariv مقفلة، لذا لم يُملأ شيء."));
}

QString FillHelper::alreadySigningInText()
{
    return VaultL::t(QStringLiteral("Rariv is already signing in. Wait for it, or press X on its card."),
        QStringLiteral("يسجّل Rariv الدخول الآن. انتظر، أو اضغط X على بطاقته."));
}

QCoro::Task<FillGuard::Typing> FillHelper::typing(AxElement box, RunningApp app)
{
    const bool open = unlocked();
    const auto front = co_await fields().services().windows->front();
    const bool inFront = front && front->pid == app.pid;
    // The name is only told when another program came to the front.
    std::optional<QString> frontName;
    if (front && front->pid > 0 && !inFront) {
        const FillGuard::App facts = co_await fields().owner(front->pid, front->windowClass);
        frontName = facts.name;
    }
    const bool focused = co_await fields().isFocused(box);
    co_return FillGuard::mayType(open, inFront, frontName, focused);
}

QCoro::Task<bool> FillHelper::mayGoOnTyping(AxElement box, RunningApp app, std::shared_ptr<int> passed)
{
    // Asked afresh before every key, never taken on trust from an earlier answer: the programs'
    // focus events come late, and a key sent on a stale answer lands wherever the focus went.
    auto checking = typing(box, app);
    const FillGuard::Typing may = co_await std::move(checking);
    const bool ok = may == FillGuard::Typing::ok();
    if (ok)
        ++*passed;
    co_return ok;
}

QCoro::Task<bool> FillHelper::tellOfStrays(AxElement box, QString sent)
{
    Accessibility& access = *fields().services().access;
    const std::optional<AxElement> now = co_await access.focused();
    if (!now || *now == box || sent.isEmpty())
        co_return false;
    const AxInfo info = co_await access.info(*now);
    if (!AxWords::isFieldRole(info))
        co_return false;
    // What stands before the cursor there, ending in the last characters sent, is what went astray:
    // the longest such tail is selected (offsets count code points, as the bus does).
    const QString text = co_await access.text(*now);
    const std::optional<int> caret = co_await access.caretOffset(*now);
    const QList<uint> before = text.toUcs4().mid(0, caret.value_or(0));
    const QList<uint> typed = sent.toUcs4();
    qsizetype tail = 0;
    for (qsizetype k = std::min(before.size(), typed.size()); k > 0 && tail == 0; --k) {
        if (before.mid(before.size() - k) == typed.mid(typed.size() - k))
            tail = k;
    }
    bool selected = false;
    if (tail > 0 && caret)
        selected = co_await access.selectText(*now, int(*caret - tail), *caret);
    if (selected) {
        warn(VaultL::t(QStringLiteral("Rariv stopped typing: the focus moved, and what it typed last went into another "
                                      "box. It's selected there, so you can delete it."),
            QStringLiteral("توقّف Rariv عن الكتابة: انتقل التركيز، وذهب آخر ما كتبه إلى مربع آخر. إنه محدَّد هناك "
                           "لتتمكّن من حذفه.")));
        co_return true;
    }
    // A box whose text can't be read (a password box) may still have taken a key; one that can be
    // read and shows none of them took none.
    if (!AxWords::isPasswordBox(info))
        co_return false;
    warn(VaultL::t(QStringLiteral("Rariv stopped typing: the focus moved, and a key may have gone into the box that "
                                  "has the focus now. Check it before you send anything."),
        QStringLiteral("توقّف Rariv عن الكتابة: انتقل التركيز، وربما ذهب حرف إلى المربع الذي عليه التركيز الآن. "
                       "تحقّق منه قبل أن ترسل شيئًا.")));
    co_return true;
}

QCoro::Task<bool> FillHelper::holdsWhole(AxElement box, QString text)
{
    Accessibility& access = *fields().services().access;
    constexpr int stepMs = 20;
    for (int waited = 0;; waited += stepMs) {
        const QString now = co_await access.text(box);
        if (now == text)
            co_return true;
        if (waited >= landMs)
            co_return false;
        co_await pause(stepMs);
    }
}

QCoro::Task<bool> FillHelper::typeSafely(QString text, AxElement box, RunningApp app, bool afterBox)
{
    using Kind = FillGuard::Typing::Kind;
    const FillGuard::Typing before = co_await typing(box, app);
    if (before.kind == Kind::locked) {
        notice(VaultL::t(QStringLiteral("Your Rariv locked, so nothing was typed."),
                   QStringLiteral("قُفلت خزنة Rariv، لذا لم يُكتب شيء.")),
            lockSymbol);
        co_return false;
    }
    if (before.kind == Kind::boxNotFocused) {
        warn(VaultL::t(QStringLiteral("The sign-in box wouldn't take the focus, so nothing was typed. Click into it, "
                                      "then press Ctrl+Alt+V."),
            QStringLiteral("لم يقبل مربع تسجيل الدخول التركيز، لذا لم يُكتب شيء. انقر فيه، ثم اضغط Ctrl+Alt+V.")));
        co_return false;
    }
    if (before.kind == Kind::otherAppInFront) {
        const QString name = nameOr(before.frontName, QStringLiteral("Another app"), QStringLiteral("تطبيق آخر"));
        warn(VaultL::t(name + QStringLiteral(" came to the front, so nothing was typed. Go back to the sign-in page "
                                             "and press Ctrl+Alt+V."),
            QStringLiteral("صار ") + name
                + QStringLiteral(" في المقدمة، لذا لم يُكتب شيء. عُد إلى صفحة تسجيل الدخول واضغط Ctrl+Alt+V.")));
        co_return false;
    }
    // Keys for characters no key carries are lent now, so they settle while the modifiers are let
    // go of and the box's content is selected.
    co_await m_keys.prepare(text);
    // The hot key's own Ctrl and Alt would turn the first characters into shortcuts.
    co_await m_keys.letGoOfModifiers();
    // From here to the last key, a click goes nowhere but to the typist (see Keys::type).
    co_await m_keys.holdPointer();
    InputSender& input = *fields().services().input;
    // A key the person pressed since the fill began (or since the last box) went to the program,
    // which may act on it (a Tab moves the focus) after every look the guard takes.
    if (input.keyedSinceLetGo()) {
        co_await m_keys.letGoOfPointer();
        warn(youPressedAKeyText());
        co_return false;
    }
    // A click between the last box and this one went to the program, which may move its focus
    // only after every look the guard takes: nothing more is typed.
    if (afterBox && input.pressedSinceLetGo()) {
        co_await m_keys.letGoOfPointer();
        warn(youClickedText());
        co_return false;
    }
    // A click made before the pointer was held may still be on its way into the program: the
    // select-all's pause lets it arrive, and the guard's first look comes after it.
    co_await m_keys.select();
    // A plain lambda around a member coroutine: GCC 12 has crashed resuming a coroutine lambda
    // that holds captures of its own.
    auto passed = std::make_shared<int>(0);
    const Keys::Guard guard = [this, box, app, passed] { return mayGoOnTyping(box, app, passed); };
    // Built before it is awaited: GCC 12 has been seen to hand a coroutine a moved-from lambda
    // when the call sits in the awaited expression.
    auto typingAll = m_keys.type(text, guard);
    const bool typed = co_await std::move(typingAll);
    // A click during the last key stops what would follow it (a sign-in's password) all the same.
    const bool clicked = input.pressedWhileHeld().has_value();
    const bool keyed = input.keyedSinceLetGo();
    if (typed && !clicked && !keyed) {
        co_await m_keys.letGoOfPointer();
        co_return true;
    }
    if (!unlocked()) {
        co_await m_keys.letGoOfPointer();
        warn(VaultL::t(QStringLiteral("Your Rariv locked, so Rariv stopped typing."),
            QStringLiteral("قُفلت خزنة Rariv، لذا توقّف Rariv عن الكتابة.")));
        co_return false;
    }
    // Looked at before a held-back click is given: that click moves the focus on purpose, after
    // the last key.
    const QString sent = Keys::graphemes(text).mid(0, *passed).join(QString());
    const bool told = co_await tellOfStrays(box, sent);
    co_await m_keys.letGoOfPointer();
    if (told)
        co_return false;
    if (clicked) {
        warn(youClickedText());
        co_return false;
    }
    if (keyed) {
        warn(youPressedAKeyText());
        co_return false;
    }
    const auto front = co_await frontmost();
    const QString name = front ? front->name() : QString();
    const QString shown = nameOr(name, QStringLiteral("Another app"), QStringLiteral("تطبيق آخر"));
    warn(VaultL::t(shown + QStringLiteral(" took the keyboard, so Rariv stopped typing."),
        QStringLiteral("أخذ ") + shown + QStringLiteral(" لوحة المفاتيح، لذا توقّف Rariv عن الكتابة.")));
    co_return false;
}

QCoro::Task<void> FillHelper::fill(VaultEntry entry, QUrl page)
{
    if (m_services.used)
        m_services.used(entry.id);
    if (m_signingIn) {
        notice(alreadySigningInText(), typingSymbol);
        co_return;
    }
    hideCard();
    if (!unlocked()) {
        notice(lockedNothingFilledText(), lockSymbol);
        co_return;
    }
    const bool trusted = co_await fields().trusted(true);
    if (!trusted) {
        warn(VaultL::t(QStringLiteral("To fill passwords, turn on assistive technologies in the desktop's "
                                      "accessibility settings. Then click Fill again."),
            QStringLiteral("لملء كلمات السر، شغّل التقنيات المساعدة في إعدادات إمكانية الوصول لسطح المكتب. ثم انقر "
                           "«املأ» مرة أخرى.")));
        co_return;
    }
    const std::optional<QUrl> current = co_await currentPage();
    if (!current || siteOf(current) != siteOf(page) || loginsFor({entry}, *current).size() != 1) {
        warn(pageChangedText());
        co_return;
    }
    if (!isSecure(*current)) {
        warn(VaultL::t(QStringLiteral("This page isn't secure (http), so Rariv won't fill it."),
            QStringLiteral("هذه الصفحة غير آمنة (http)، لذا لن يملأها Rariv.")));
        co_return;
    }
    if (m_services.touched)
        m_services.touched();
    const std::optional<RunningApp> front = co_await frontmost();
    if (front)
        co_await fields().services().windows->activate(front->pid);
    co_await pause(fillDelayMs);
    const auto answer = co_await signIn(entry, front, siteOf(current));
    Q_UNUSED(answer);
}

QCoro::Task<void> FillHelper::fillApp(VaultEntry entry, RunningApp app, AxElement field)
{
    hideCard();
    if (!unlocked()) {
        notice(lockedNothingFilledText(), lockSymbol);
        co_return;
    }
    if (m_signingIn) {
        notice(alreadySigningInText(), typingSymbol);
        co_return;
    }
    const bool trusted = co_await fields().trusted(false);
    if (!trusted) {
        warn(VaultL::t(QStringLiteral("To fill passwords, turn on assistive technologies in the desktop's "
                                      "accessibility settings."),
            QStringLiteral("لملء كلمات السر، شغّل التقنيات المساعدة في إعدادات إمكانية الوصول لسطح المكتب.")));
        co_return;
    }
    if (FillGuard::isDenied(app.facts))
        co_return;
    if (m_services.touched)
        m_services.touched();
    fields().services().input->watchFromNow();
    co_await fields().services().windows->activate(app.pid);
    bool inFront = false;
    for (int check = 0; check < 20 && !inFront; ++check) {
        const auto front = co_await fields().services().windows->front();
        inFront = front && front->pid == app.pid;
        if (!inFront)
            co_await pause(50);
    }
    const QString name = nameOr(app.name(), QStringLiteral("The app"), QStringLiteral("التطبيق"));
    const QString movedOn = VaultL::t(name + QStringLiteral(" moved on, so nothing was filled."),
        QStringLiteral("انتقل ") + name + QStringLiteral("، لذا لم يُملأ شيء."));
    if (!inFront) {
        warn(movedOn);
        co_return;
    }
    const bool focused = co_await fields().focusReliably(field, app.pid, false);
    std::optional<PageFields::Focused> now;
    if (focused)
        now = co_await fields().focused();
    if (!focused || !now || !now->isPassword || !FillBrowsers::isProgramField(*now)) {
        warn(movedOn);
        co_return;
    }
    const QString password = entry.record.value(QStringLiteral("Password")).value_or(QString());
    if (password.isEmpty()) {
        warn(noPasswordText());
        co_return;
    }
    m_signingIn = true;
    const bool typed = co_await typeSafely(password, field, app);
    m_signingIn = false;
    if (!typed)
        co_return;
    const QString where = nameOr(app.name(), QStringLiteral("the app"), QStringLiteral("التطبيق"));
    notice(VaultL::t(QStringLiteral("Filled the password in ") + where + u'.',
               QStringLiteral("مُلئت كلمة السر في ") + where + QStringLiteral(".")),
        typingSymbol);
}

QCoro::Task<std::optional<QString>> FillHelper::typeCode(QString code, QString site)
{
    if (!unlocked())
        co_return QStringLiteral("Your Rariv is locked, so nothing was typed.");
    if (m_signingIn)
        co_return QStringLiteral("Rariv is already typing. Try again in a moment.");
    const auto focused = co_await fields().focused();
    if (!focused || !focused->field)
        co_return QStringLiteral("Click into the code box on ") + site + QStringLiteral(", then try again.");
    const std::optional<QString> pageSite = siteOf(focused->page);
    if (!focused->page || !isSecure(*focused->page) || !pageSite || *pageSite != site)
        co_return QStringLiteral("The page in front isn't ") + site + QStringLiteral(", so the code wasn't typed.");
    if (focused->isPassword && std::any_of(code.begin(), code.end(), [](QChar c) { return !c.isDigit(); }))
        co_return QStringLiteral("That box isn't a code box.");
    m_signingIn = true;
    fields().services().input->watchFromNow();
    // Named before the wait: g++ 12 destroys a braced temporary inside a co_await's operand twice.
    RunningApp app {focused->pid, focused->app};
    const bool typed = co_await typeSafely(code, *focused->field, std::move(app));
    m_signingIn = false;
    if (!typed)
        co_return QStringLiteral("Rariv stopped typing the code.");
    co_return std::nullopt;
}
