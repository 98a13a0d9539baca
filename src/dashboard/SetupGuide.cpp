/*
 * Builds the list of setup steps, with their texts, commands and done marks, from a state that can
 * be filled by hand or read from the session, the settings and the desktop. Two of the facts
 * arrive late: whether fingerprint unlock is on and whether the accessibility bus is on. For these
 * a build uses the last known answer and asks again for the next one. When an answer differs from
 * the last, the late-answer callback runs, so that its owner can build the steps anew.
 */
#include "dashboard/SetupGuide.h"

#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "fill/engine/FillHelper.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "platform/Desktop.h"

#include <QCoroTask>
#include <QHash>
#include <utility>

namespace SetupGuide {

namespace {
using L = QLatin1String;
} // namespace

// The last value of a step is whether it is done. It comes from the vault's contents for passwords
// and API keys, from saved flags for the kit, the notes and the scan, and from the state for
// filling and the fingerprint.
QList<Step> steps(const State& state)
{
    bool login = false, secret = false;
    for (const VaultEntry& entry : state.entries) {
        // Something in the Trash does not complete a step: once the last login is trashed, the
        // password step is open again.
        if (entry.trashed)
            continue;
        login = login || entry.record.kind == VaultRecord::Kind::login;
        secret = secret || entry.record.kind == VaultRecord::Kind::secret;
    }
    // A state without a flag function reads as nothing done, so a partly filled state can be used.
    auto flag = [&state](const char* key) { return state.flag && state.flag(QString::fromLatin1(key)); };
    // These six are present in any state. The invisible marks around .env in the Arabic text
    // isolate it, so that its leading dot keeps its place within right-to-left text.
    QList<Step> out {
        {VaultL::t(L("Save your Emergency Kit"), QStringLiteral("احفظ مجموعة الطوارئ")),
            VaultL::t(L("Your way back in on a new computer. Print it."),
                QStringLiteral("طريقك للعودة على حاسوب جديد. اطبعها.")),
            QStringLiteral("doc.richtext.fill"), VaultL::t(L("Save"), QStringLiteral("احفظ")), Command::saveKit,
            flag("setup.kit")},
        {VaultL::t(L("Bring in your passwords"), QStringLiteral("استورد كلمات المرور")),
            VaultL::t(L("From Apple, Google, your browsers or another app."),
                QStringLiteral("من Apple أو Google أو متصفحاتك أو تطبيق آخر.")),
            QStringLiteral("square.and.arrow.down.fill"), VaultL::t(L("Start"), QStringLiteral("ابدأ")),
            Command::bringIn, login},
        {VaultL::t(L("Bring in from your notes"), QStringLiteral("استورد من ملاحظاتك")),
            VaultL::t(L("Passwords, PINs and keys you've written down."),
                QStringLiteral("كلمات المرور والأرقام السرية والمفاتيح التي دوّنتها.")),
            QStringLiteral("note.text"), VaultL::t(L("Start"), QStringLiteral("ابدأ")), Command::bringInNotes,
            flag("setup.notes")},
        {VaultL::t(L("Scan this computer"), QStringLiteral("افحص هذا الحاسوب")),
            VaultL::t(L("Finds passwords and keys left in files and exports."),
                QStringLiteral("يجد كلمات المرور والمفاتيح المتروكة في الملفات والملفات المصدّرة.")),
            QStringLiteral("magnifyingglass"), VaultL::t(L("Scan"), QStringLiteral("افحص")), Command::scanComputer,
            flag("setup.scan")},
        {VaultL::t(L("Bring in your API keys"), QStringLiteral("استورد مفاتيح API")),
            VaultL::t(L("Paste a page, a .env file or a spreadsheet."),
                QStringLiteral("الصق صفحة أو ملف \u2068.env\u2069 أو جدول بيانات.")),
            QStringLiteral("key.horizontal.fill"), VaultL::t(L("Start"), QStringLiteral("ابدأ")),
            Command::bringInKeys, secret},
        {VaultL::t(L("Fill on websites"), QStringLiteral("الملء في المواقع")),
            VaultL::t(L("One click signs you in. The desktop asks to allow it."),
                QStringLiteral("نقرة واحدة تسجّل دخولك. سيطلب سطح المكتب السماح بذلك.")),
            QStringLiteral("cursorarrow.click.2"), VaultL::t(L("Allow"), QStringLiteral("اسمح")),
            Command::allowFilling, state.fillingAllowed},
    };
    // Present just where the computer offers it, as the second step, right after the Emergency
    // Kit. An empty fingerprintOn leaves it not done.
    if (state.fingerprintAvailable)
        out.insert(1,
            {VaultL::t(L("Unlock with your fingerprint"), QStringLiteral("افتح القفل ببصمتك")),
                VaultL::t(L("Your fingerprint or your computer's password instead of your Rariv password."),
                    QStringLiteral("بصمتك أو كلمة مرور حاسوبك بدلاً من كلمة مرور Rariv.")),
                QStringLiteral("touchid"), VaultL::t(L("Turn on"), QStringLiteral("شغّل")), Command::showPlans,
                state.fingerprintOn && state.fingerprintOn(state.email)});
    return out;
}

namespace {

// Does nothing while no callback is set, so answers may arrive before anyone listens.
void answered()
{
    if (const auto& tell = onLateAnswer())
        tell();
}

// Waits for one answer and files it under the email. The task and the email are taken by value, so
// they live in the coroutine after its caller has returned; the hash is reached by pointer and
// must outlive the wait, which the static one in State::of() does.
QCoro::Task<void> rememberTask(QCoro::Task<bool> asked, QString email, QHash<QString, bool>* answers)
{
    try {
        const bool on = co_await std::move(asked);
        // An email not asked about before reads as false, so a first answer of "off" counts as no
        // change and a first "on" does.
        const bool changed = answers->value(email) != on;
        // Stored before the callback runs, so that a rebuild started from it already sees the new
        // answer.
        answers->insert(email, on);
        // A rebuild asks again. Telling on an unchanged answer would let a callback that rebuilds
        // go round without end.
        if (changed)
            answered();
    } catch (...) { }
}

} // namespace

// Returned by reference, so the same call serves to set the callback and to run it.
std::function<void()>& onLateAnswer()
{
    static std::function<void()> tell;
    return tell;
}

// Starts out as the desktop's own question and can be replaced through the reference. Set to
// empty, it asks nothing and the last answer stays.
std::function<void(std::function<void(bool on)>)>& askAssistive()
{
    static std::function<void(std::function<void(bool on)>)> ask = Desktop::assistiveOn;
    return ask;
}

State State::live()
{
    return of(VaultSession::shared());
}

State State::of(VaultSession& session)
{
    State s;
    s.entries = session.snapshot().entries;
    s.email = VaultSession::email().value_or(QString());
    // A key that was never saved gives an empty value, which reads as false.
    s.flag = [](const QString& key) { return AppConfig::defaults().value(key).toBool(); };
    s.fingerprintAvailable = FingerprintUnlock::shared().isAvailable();
    // Whether fingerprint unlock is on is read from the secret store, which answers later: as with
    // the accessibility bus below, the last answer stands and this ask serves the next build. The
    // step is the fingerprint's alone: a PIN does not make it done.
    static QHash<QString, bool> fingerprint;
    // The hash is read when the steps are built, not when the state is made, so an answer that
    // arrives in between still counts. Reading and storing both lower the email's case; if one did
    // not, the answer would be missed.
    s.fingerprintOn = [](const QString& email) { return fingerprint.value(email.toLower()); };
    // With no email there is no account to ask about, and the step reads as not done.
    if (!s.email.isEmpty()) {
        auto asking = rememberTask(FingerprintUnlock::shared().isOn(s.email), s.email.toLower(), &fingerprint);
        Q_UNUSED(asking);
    }
    s.fillingAllowed = SetupGuide::fillingAllowed();
    return s;
}

bool fillingAllowed()
{
    // Filling runs by default, but the step is the person's: it is done once they allowed it, not
    // before anything was asked or filled.
    const QVariant chosen = AppConfig::defaults().value(FillHelper::onKey);
    // A choice never made has no Bool type, which tells it apart from a saved yes or no and keeps
    // the step open.
    const bool allowed = chosen.typeId() == QMetaType::Bool && chosen.toBool();
    // Filling reads other programs through the desktop's accessibility bus. Asking the desktop is
    // not instant: the answer of the last ask stands, and this ask serves the next build.
    static bool assistive = false;
    // Taken before asking, so the result rests on earlier answers even if the new one comes back
    // at once. The first call therefore returns false.
    const bool last = allowed && assistive;
    if (const auto& ask = askAssistive())
        ask([](bool on) {
            // Stores the new answer and compares it with the old in one step: a first "on"
            // replaces false and tells, a second "on" is silent. The callback touches just the
            // static, so it may run long after this function has returned.
            if (std::exchange(assistive, on) != on)
                answered();
        });
    return last;
}

} // namespace SetupGuide

// Made afresh for every build of the steps.
RARIV_INSTALLED(SetupGuide::State::live())
RARIV_LONE_SLOT(SetupGuide::onLateAnswer)
RARIV_LONE_SLOT(SetupGuide::askAssistive)
