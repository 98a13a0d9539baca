/*
 * Words the activity lines and converts them to and from JSON. describe picks the language when a
 * line is made, so that text stays as recorded, while howShown translates the stored English at
 * display time. encode and decode mirror each other, and decode accepts the whole array or none of
 * it. Nothing here keeps state beyond constant tables.
 */
#include "bridge/log/VaultActivity.h"

#include "bridge/answers/VaultBridgeAnswers.h"
#include "core/drives/VaultDrives.h"
#include "core/records/VaultJson.h"
#include "text/VaultL.h"

#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// For fixed wordings written as UTF-16 literals, which fromUtf16 reads up to their terminating
// zero. Sentences joined from parts call VaultL::t directly.
QString t(const char16_t* en, const char16_t* ar)
{
    return VaultL::t(QString::fromUtf16(en), QString::fromUtf16(ar));
}

} // namespace

VaultActivity::Described VaultActivity::describe(const QString& tool, const QStringList& args)
{
    // Arguments are read by position and may be absent. The first usually becomes the line's
    // title, and the second names the field or secret that goes into the sentence.
    const std::optional<QString> first = args.isEmpty() ? std::nullopt : std::optional<QString>(args.first());
    const std::optional<QString> second = args.size() >= 2 ? std::optional<QString>(args.at(1)) : std::nullopt;
    auto is = [&](const char* name) { return tool == QLatin1String(name); };

    if (is("list"))
        return {t(u"Listed what's in your Rariv", u"عرض قائمة ما في خزنتك"), std::nullopt};
    if (is("fields"))
        return {t(u"Read an ID document's type, name, issuer and expiry",
                    u"قرأ نوع وثيقة هوية واسمها وجهة إصدارها وتاريخ انتهائها"),
            first};
    if (is("file"))
        return {t(u"Opened a file", u"فتح ملفاً"), first};
    // Must come before the plain "get" below, which would otherwise log a code request under the
    // name of its second argument.
    if (is("otp") || (is("get") && VaultBridgeAnswers::namesTheCode(args)))
        return {t(u"Read a one-time code", u"قرأ رمزاً لمرة واحدة"), first};
    // With arguments {"Bank", "number"} that do not name the code, the line reads "Read number"
    // with the title "Bank". With one argument it reads "Read a field".
    if (is("get"))
        return {VaultL::t(QStringLiteral("Read ") + second.value_or(QStringLiteral("a field")),
                    QStringLiteral("قرأ ") + second.value_or(QStringLiteral("حقلاً"))),
            first};
    if (is("env"))
        return {t(u"Read a project's keys", u"قرأ مفاتيح مشروع"), first};
    if (is("drive-token")) {
        // An argument that matches no known drive is not copied into the log; the line then says
        // "a drive". The title stays empty because the sentence already names the drive.
        const auto drive = first ? fromRaw<DriveProvider>(*first) : std::nullopt;
        return {VaultL::t(QStringLiteral("Read-only token for ")
                        + (drive ? DriveProviders::name(*drive) : QStringLiteral("a drive")),
                    QStringLiteral("رمز للقراءة فقط لـ ")
                        + (drive ? DriveProviders::name(*drive) : QStringLiteral("قرص سحابي"))),
            std::nullopt};
    }
    if (is("connect"))
        return {t(u"Connected", u"اتصل"), std::nullopt};
    if (is("unlock-pdf")) {
        // Only the last part of the path is logged, without its folders: "/home/me/bank/March.pdf"
        // gives "March.pdf".
        const QString name = first ? QFileInfo(*first).fileName() : QString();
        return {VaultL::t(QStringLiteral("Opened a locked statement: ") + (first ? name : QStringLiteral("a PDF")),
                    QStringLiteral("فتح كشف حساب مقفلاً: ") + (first ? name : QStringLiteral("ملف PDF"))),
            std::nullopt};
    }
    if (is("save"))
        return {t(u"Connected its own space, to save", u"ربط مساحته الخاصة للحفظ"), std::nullopt};
    if (is("grant"))
        return {t(u"Connected to keep project versions", u"اتصل لحفظ نسخ المشاريع"), std::nullopt};
    if (is("logins"))
        return {t(u"Filled a login", u"ملأ بيانات دخول"), first};
    if (is("items"))
        return {
            t(u"Listed what's in your Rariv, to show it inline", u"عرض قائمة ما في خزنتك داخل التطبيق"), std::nullopt};
    if (is("item"))
        return {
            t(u"Showed an item's outside inline (never a secret)", u"عرض ظاهر عنصر داخل التطبيق (لا سرّ أبداً)"), first};
    if (is("changes"))
        return {t(u"Checked what changed", u"تحقّق مما تغيّر"), std::nullopt};
    if (is("edit"))
        return {t(u"Changed an item, after you said Save", u"غيّر عنصراً بعد أن اخترت الحفظ"), first};
    // A secret shown or changed in the app's own panel: the verb, then the secret's name.
    auto inPanel = [&](const QString& verb, const QString& verbAr) -> Described {
        return {VaultL::t(verb + second.value_or(QStringLiteral("a secret"))
                        + QStringLiteral(" in Rariv's own panel, after the password check"),
                    verbAr + second.value_or(QStringLiteral("سرّاً"))
                        + QStringLiteral(" في لوحة الخزنة نفسها، بعد التحقق بكلمة المرور")),
            first};
    };
    // The verbs end in a space because inPanel joins the parts as they are. Arguments {"Bank",
    // "PIN"} give "Showed PIN in Rariv's own panel, after the password check" with the title
    // "Bank".
    if (is("reveal"))
        return inPanel(QStringLiteral("Showed "), QStringLiteral("عرض "));
    if (is("edit-secret"))
        return inPanel(QStringLiteral("Changed "), QStringLiteral("غيّر "));
    if (is("sign-in"))
        return {t(u"Signed you in: opened the page and Rariv typed the login, after the password check",
                    u"سجّل دخولك: فتح الصفحة وكتبت الخزنة بيانات الدخول، بعد التحقق بكلمة المرور"),
            first};
    if (is("new-login"))
        return {t(u"Added a login; you typed the password in Rariv, after the password check",
                    u"أضاف بيانات دخول؛ كتبت كلمة المرور في الخزنة، بعد التحقق بكلمة المرور"),
            first};
    // A tool with no wording above is logged under its own name and without a title, so its
    // arguments stay out of the log.
    return {tool, std::nullopt};
}

QString VaultActivity::howShown(const QString& how)
{
    // The left side must equal the stored English letter for letter, since these words are the
    // lookup keys.
    static const QList<std::pair<QString, QString>> arabic {
        {QStringLiteral("Always allowed"), QStringLiteral("مسموح دائماً")},
        {QStringLiteral("Allowed once"), QStringLiteral("مسموح مرة واحدة")},
        {QStringLiteral("Allowed for 10 minutes"), QStringLiteral("مسموح لمدة 10 دقائق")},
        {QStringLiteral("Allowed"), QStringLiteral("مسموح")},
        {QStringLiteral("You chose Share"), QStringLiteral("اخترت المشاركة")},
        {QStringLiteral("You chose Share once"), QStringLiteral("اخترت المشاركة مرة واحدة")},
        {QStringLiteral("You chose the link"), QStringLiteral("اخترت الرابط")},
    };
    // This and the approval test below come before the early return for English, because the
    // stored word is replaced in both languages.
    if (how == QLatin1String("Touch ID"))
        return VaultL::t(QStringLiteral("Your password"), QStringLiteral("كلمة المرور"));
    // An approval keeps the word and the question it was asked: "Yes with Touch ID: Pay …?".
    static const QString approved = QStringLiteral("Yes with Touch ID: ");
    // Only the opening is translated and the question stays as stored: the prefix has 19
    // characters, so "Yes with Touch ID: Pay 20?" becomes "Yes with your password: Pay 20?" in
    // English.
    if (how.startsWith(approved))
        return VaultL::t(QStringLiteral("Yes with your password: "), QStringLiteral("نعم بكلمة المرور: "))
            + how.mid(approved.size());
    if (!VaultL::isArabic())
        return how;
    // Compares whole texts, so "Allowed" cannot take the place of "Allowed once" whatever the
    // order of the table.
    for (const auto& [english, shown] : arabic) {
        if (how == english)
            return shown;
    }
    return how;
}

QByteArray VaultActivity::encode(const QList<VaultActivity>& lines)
{
    // Made an array explicitly: a default Json is null, so an empty list would be written as
    // "null", which decode refuses, instead of "[]".
    Json array = Json::array();
    for (const VaultActivity& line : lines) {
        Json object = {{"when", line.when}, {"app", line.app.toStdString()}, {"what", line.what.toStdString()}};
        // The key is left out when there is no title. It is added between "what" and "how" because
        // ordered_json keeps the order of insertion.
        if (line.title)
            object["title"] = line.title->toStdString();
        object["how"] = line.how.toStdString();
        array.push_back(std::move(object));
    }
    return QByteArray::fromStdString(array.dump());
}

std::optional<QList<VaultActivity>> VaultActivity::decode(const QByteArray& json)
{
    // Parses without exceptions; text that is not JSON comes back discarded and gives none, while
    // "[]" gives an empty list.
    const Json array = Json::parse(json.cbegin(), json.cend(), nullptr, false);
    if (array.is_discarded() || !array.is_array())
        return std::nullopt;
    QList<VaultActivity> lines;
    for (const Json& object : array) {
        if (!object.is_object())
            return std::nullopt;
        const auto text = [&](const char* key) { return VaultJson::textAt(object, key); };
        const auto when = object.find("when");
        const auto app = text("app");
        const auto what = text("what");
        const auto how = text("how");
        // One line with a missing field or a time that is not a number refuses the whole array; it
        // is not skipped. The test against end() has to come first, since the iterator may not be
        // followed there.
        if (when == object.end() || !when->is_number() || !app || !what || !how)
            return std::nullopt;
        const auto title = object.find("title");
        // A missing or null title is accepted as no title, but one of another type, such as a
        // number, refuses the array.
        if (title != object.end() && !title->is_null() && !title->is_string())
            return std::nullopt;
        lines.append({when->get<double>(), *app, *what, text("title"), *how});
    }
    return lines;
}
