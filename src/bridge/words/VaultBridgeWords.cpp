/*
 * Builds the sentences of the ask panel in the interface language. describe reads the arguments by
 * position, tries the assistant's own wording when the caller is ostrim, and otherwise goes down a
 * list of general wordings to a last one that fits any tool. detail makes the second line from who
 * is asking and by which way. Nothing is kept between calls, and no request is checked or answered
 * here.
 */
#include "bridge/words/VaultBridgeWords.h"

#include "bridge/answers/VaultBridgeAnswers.h"
#include "core/drives/VaultDrives.h"
#include "text/VaultL.h"

#include <QFileInfo>

namespace VaultBridgeWords {

namespace {

// The curly opening and closing marks, used for both languages.
const QString open = QStringLiteral("\u201C");
const QString close = QStringLiteral("\u201D");

QString quote(const QString& text)
{
    // In an Arabic line the name is outside text: in an isolate it keeps its own order, and a word
    // joiner holds the closing mark to it, where a wrapped line would leave the mark alone.
    if (VaultL::isArabic())
        return open + QChar(0x2068) + text + QChar(0x2069) + QChar(0x2060) + close;
    return open + text + close;
}

// Both texts are built in full before one is picked, so the expressions for either language must
// be valid for any arguments, missing ones included.
QString t(const QString& en, const QString& ar)
{
    return VaultL::t(en, ar);
}

// Wordings for requests whose result is shown in an assistant. No value means there is no special
// wording for the tool, as with otp, env, logins and grant, and describe goes on to its general
// list; a tool added only there still gets a sentence for this caller.
std::optional<QString> forAssistant(
    const QString& tool, const QString& T, const std::optional<QString>& A, const QString& D, const QString& L)
{
    if (tool == QLatin1String("list"))
        return t(QStringLiteral("the list of what's in your Rariv, to show it in your assistant"),
            QStringLiteral("قائمة ما في خزنتك، لعرضها في مساعدك"));
    // Without a second argument the text speaks of a field in general. With Visa and expiry as
    // arguments the English reads: expiry from “Visa”, to show it in your assistant.
    if (tool == QLatin1String("get"))
        return t(A.value_or(QStringLiteral("a field")) + QStringLiteral(" from ") + quote(T)
                + QStringLiteral(", to show it in your assistant"),
            A.value_or(QStringLiteral("حقلاً")) + QStringLiteral(" من ") + quote(T)
                + QStringLiteral("، لعرضه في مساعدك"));
    if (tool == QLatin1String("fields"))
        return t(QStringLiteral("the type, name, issuer and expiry date of ") + quote(T)
                + QStringLiteral(", to show them in your assistant. Never the number."),
            QStringLiteral("نوع ") + quote(T)
                + QStringLiteral(" واسمه وجهة إصداره وتاريخ انتهائه، لعرضها في مساعدك. لا الرقم أبداً."));
    if (tool == QLatin1String("file"))
        return t(QStringLiteral("to open ") + quote(T)
                + QStringLiteral(
                    " from your Rariv, to read it in your assistant. It's removed from this computer after reading."),
            QStringLiteral("فتح ") + quote(T)
                + QStringLiteral(" من خزنتك لقراءته في مساعدك. يُحذف من هذا الحاسوب بعد القراءة."));
    if (tool == QLatin1String("drive-token"))
        return t(QStringLiteral("to read your ") + D
                + QStringLiteral(", to open a link in your email. Read-only, for up to an hour."),
            QStringLiteral("قراءة ") + D + QStringLiteral(" لفتح رابط في بريدك. للقراءة فقط، لمدة ساعة على الأكثر."));
    if (tool == QLatin1String("connect"))
        return t(QStringLiteral("to connect to your Rariv, to work with your documents in your assistant"),
            QStringLiteral("الاتصال بخزنتك للعمل على مستنداتك في مساعدك"));
    // Two tools share this wording: to the person, asking for the items and asking for what
    // changed both amount to the list.
    if (tool == QLatin1String("items") || tool == QLatin1String("changes"))
        return t(QStringLiteral("the list of what's in your Rariv, to show it in your assistant. Never a secret."),
            QStringLiteral("قائمة ما في خزنتك، لعرضها في مساعدك. لا سرّ أبداً."));
    if (tool == QLatin1String("item"))
        return t(QStringLiteral("to show ") + quote(T)
                + QStringLiteral(" in your assistant: its title and ordinary fields, never a secret"),
            QStringLiteral("عرض ") + quote(T) + QStringLiteral(" في مساعدك: عنوانه وحقوله العادية، لا سرّ أبداً"));
    if (tool == QLatin1String("unlock-pdf"))
        return t(QStringLiteral("to open a locked statement: ") + L, QStringLiteral("فتح كشف حساب مقفل: ") + L);
    return std::nullopt;
}

} // namespace

// Gives the phrase that follows the word wants, so a wording begins in lower case and carries no
// subject. Tool names match exactly. Example: get with Bank and PIN, from a caller other than
// ostrim, gives PIN from “Bank”, provided the arguments don't name the one-time code; with Bank
// alone it gives the secret from “Bank”.
QString describe(const QString& tool, const QStringList& args, std::optional<KnownCaller> caller)
{
    // value(0) gives an empty string when there are no arguments, where at(0) would be out of
    // range. A request without a name then shows empty quotation marks.
    const QString T = args.value(0);
    const std::optional<QString> A = args.size() >= 2 ? std::optional<QString>(args.at(1)) : std::nullopt;
    // The first argument is read in three ways, as a name, a drive and a path, before the tool is
    // known; each wording uses just the one that suits it. Text that matches no drive exactly
    // gives the general words for a drive.
    const auto drive = args.isEmpty() ? std::nullopt : fromRaw<DriveProvider>(args.at(0));
    const QString D
        = drive ? DriveProviders::name(*drive) : t(QStringLiteral("a drive"), QStringLiteral("قرصاً سحابياً"));
    // Only the last part of the path is shown: /home/sam/docs/may.pdf becomes may.pdf.
    const QString L = args.isEmpty() ? QString() : QFileInfo(args.at(0)).fileName();

    // Must come before the general list, which has entries for several of the same tools and would
    // otherwise answer first, without saying that the result goes to the assistant.
    if (caller == KnownCaller::ostrim) {
        if (auto text = forAssistant(tool, T, A, D, L))
            return *text;
    }
    if (tool == QLatin1String("list"))
        return t(QStringLiteral("the list of what's in your Rariv"), QStringLiteral("قائمة ما في خزنتك"));
    // Has to stand before the plain get below: a get whose arguments name the code is described as
    // the one-time code, the same as otp, and not as an ordinary field.
    if (tool == QLatin1String("otp") || (tool == QLatin1String("get") && VaultBridgeAnswers::namesTheCode(args)))
        return t(
            QStringLiteral("the one-time code for ") + quote(T), QStringLiteral("الرمز لمرة واحدة لـ ") + quote(T));
    if (tool == QLatin1String("get"))
        return t(A.value_or(QStringLiteral("the secret")) + QStringLiteral(" from ") + quote(T),
            A.value_or(QStringLiteral("السرّ")) + QStringLiteral(" من ") + quote(T));
    if (tool == QLatin1String("env"))
        return t(QStringLiteral("the keys of the project ") + quote(T), QStringLiteral("مفاتيح المشروع ") + quote(T));
    // With no argument the site is unknown and the text says this site. The name goes in without
    // quotation marks, unlike a title.
    if (tool == QLatin1String("logins"))
        return t(QStringLiteral("your login for ") + (args.isEmpty() ? QStringLiteral("this site") : T),
            QStringLiteral("بيانات دخولك لـ ") + (args.isEmpty() ? QStringLiteral("هذا الموقع") : T));
    if (tool == QLatin1String("grant"))
        return t(QStringLiteral("to connect to your Rariv, to keep your projects' versions in it"),
            QStringLiteral("الاتصال بخزنتك لحفظ نسخ مشاريعك فيها"));
    if (tool == QLatin1String("fields"))
        return t(QStringLiteral("the type, name, issuer and expiry date of ") + quote(T)
                + QStringLiteral(". Never the number."),
            QStringLiteral("نوع ") + quote(T) + QStringLiteral(" واسمه وجهة إصداره وتاريخ انتهائه. لا الرقم أبداً."));
    if (tool == QLatin1String("file"))
        return t(QStringLiteral("to open the file ") + quote(T) + QStringLiteral(" from your Rariv"),
            QStringLiteral("فتح الملف ") + quote(T) + QStringLiteral(" من خزنتك"));
    if (tool == QLatin1String("drive-token"))
        return t(QStringLiteral("to read your ") + D + QStringLiteral(". Read-only, for up to an hour."),
            QStringLiteral("قراءة ") + D + QStringLiteral(". للقراءة فقط، لمدة ساعة على الأكثر."));
    if (tool == QLatin1String("connect"))
        return t(QStringLiteral("to connect to your Rariv"), QStringLiteral("الاتصال بخزنتك"));
    if (tool == QLatin1String("unlock-pdf"))
        return t(QStringLiteral("to open a locked statement: ") + L, QStringLiteral("فتح كشف حساب مقفل: ") + L);
    // Reached by any tool without a wording above, so an unknown request still gets a sentence,
    // though one that says nothing of what it wants.
    return t(QStringLiteral("something from your Rariv"), QStringLiteral("شيئاً من خزنتك"));
}

// A known caller takes precedence: its name is shown, and `tool` and `throughHelper` are not used.
// The sentence says the app was checked, but no check is made here, so `caller` may be set only
// once its identity is confirmed.
QString detail(const QString& tool, std::optional<KnownCaller> caller, bool throughHelper)
{
    if (caller) {
        const QString name = KnownCallers::name(*caller);
        return t(QStringLiteral("Checked: ") + name
                + QStringLiteral(" is installed by the system. Allow it only if you just asked it for this."),
            QStringLiteral("تم التحقق: ") + name
                + QStringLiteral(" مثبَّت من النظام. اسمح به فقط إن كنت قد طلبت منه هذا للتو."));
    }
    // The program spoke on the socket itself, so the line leaves out the command-line tool. The
    // embedding marks around the path serve the same end as in the text below.
    if (!throughHelper)
        return t(QStringLiteral("From ") + tool + QStringLiteral(". Allow it only if you just ran it."),
            QStringLiteral("من \u202A") + tool + QStringLiteral("\u202C. اسمح به فقط إن كنت قد شغّلته للتو."));
    return t(QStringLiteral("From ") + tool
            + QStringLiteral(", through the qv command-line tool. Allow it only if you just ran it."),
        // A path runs left to right; a left-to-right embedding keeps its leading slash
        // and its order inside the Arabic sentence.
        QStringLiteral("من \u202A") + tool
            + QStringLiteral("\u202C، عبر أداة سطر الأوامر qv. اسمح به فقط إن كنت قد شغّلتها للتو."));
}

} // namespace VaultBridgeWords
