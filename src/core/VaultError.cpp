#include "core/VaultError.h"

#include "text/Isolate.h"
#include "text/VaultL.h"

#include <optional>

VaultError::VaultError(Case c, int status, QString text)
    : m_case(c)
    , m_status(status)
    , m_text(std::move(text))
{
    m_what = description().toStdString();
}

VaultError VaultError::server(int status, const QString& message)
{
    return {Case::server, status, message};
}

VaultError VaultError::unreachable(const QString& detail)
{
    return {Case::unreachable, 0, detail};
}

VaultError VaultError::damaged()
{
    return {Case::damaged, 0, {}};
}

VaultError VaultError::notConnected()
{
    return {Case::notConnected, 0, {}};
}

VaultError VaultError::offline()
{
    return {Case::offline, 0, {}};
}

VaultError VaultError::locked()
{
    return {Case::locked, 0, {}};
}

VaultError VaultError::unsupported()
{
    return {Case::unsupported, 0, {}};
}

namespace {

// The texts this app itself gives a server error, each with its Arabic; a message the service
// wrote is shown as it came.
struct OwnText {
    const char16_t* english;
    const char16_t* arabic;
};
constexpr OwnText ownTexts[] = {
    {u"Bad answer.", u"وصل ردّ غير صالح."},
    {u"Something went wrong. Try again.", u"حدث خطأ ما. حاول مرة أخرى."},
    {u"The upload didn't finish. Try again.", u"لم يكتمل الرفع. حاول مرة أخرى."},
    {u"The download didn't finish. Try again.", u"لم يكتمل التنزيل. حاول مرة أخرى."},
    {u"The leak look-up did not answer.", u"لم تُجب خدمة البحث عن التسريبات."},
    {u"You may not write there. Pick another folder.", u"لا يُسمح بالكتابة هناك. اختر مجلداً آخر."},
    {u"There isn't enough room on this computer to save the file.", u"لا توجد مساحة كافية على هذا الحاسوب لحفظ الملف."},
    {u"The file couldn't be opened. Check the folder is still there.", u"تعذّر فتح الملف. تأكّد أن المجلد ما زال موجوداً."},
    {u"The file couldn't be saved. Try again.", u"تعذّر حفظ الملف. حاول مرة أخرى."},
};

std::optional<QString> arabicOf(const QString& english)
{
    for (const OwnText& own : ownTexts)
        if (english == QStringView(own.english))
            return QString::fromUtf16(own.arabic);
    return std::nullopt;
}

} // namespace

VaultError VaultError::fileFailed(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::PermissionsError:
        return server(0, QStringLiteral("You may not write there. Pick another folder."));
    case QFileDevice::ResourceError:
        return server(0, QStringLiteral("There isn't enough room on this computer to save the file."));
    case QFileDevice::OpenError:
        return server(0, QStringLiteral("The file couldn't be opened. Check the folder is still there."));
    default:
        return server(0, QStringLiteral("The file couldn't be saved. Try again."));
    }
}

QString VaultError::description() const
{
    switch (m_case) {
    case Case::server:
        return m_text;
    case Case::unreachable:
        return QStringLiteral("Quenor Rariv can't be reached (") + m_text
            + QStringLiteral("). Check your connection and try again.");
    case Case::damaged:
        return QStringLiteral("This was changed or damaged after it was locked, so it wasn't opened.");
    case Case::notConnected:
        return QStringLiteral("Connect Quenor Rariv first.");
    case Case::offline:
        return QStringLiteral("Quenor Rariv can't be reached. Check your connection and try again.");
    case Case::locked:
        return QStringLiteral("Your Rariv is locked.");
    case Case::unsupported:
        return QStringLiteral("This account's settings aren't supported by Quenor Rariv.");
    }
    return {};
}

QString VaultError::shown() const
{
    switch (m_case) {
    case Case::server:
        // The app's own texts have their Arabic; the service answers in its own language, and in
        // an Arabic line its sentence keeps its order.
        if (!VaultL::isArabic())
            return m_text;
        if (const auto arabic = arabicOf(m_text))
            return VaultL::t(m_text, *arabic);
        return VaultL::isolated(m_text);
    case Case::unreachable:
        return VaultL::t(description(),
            QStringLiteral("تعذّر الوصول إلى Quenor Rariv (") + VaultL::isolated(m_text)
                + QStringLiteral("). تحقّق من اتصالك وحاول مجدداً."));
    case Case::damaged:
        return VaultL::t(description(), QStringLiteral("تغيّر هذا أو تلف بعد قفله، لذلك لم يُفتح."));
    case Case::notConnected:
        return VaultL::t(description(), QStringLiteral("اربط Quenor Rariv أولاً."));
    case Case::offline:
        return VaultL::t(description(), QStringLiteral("تعذّر الوصول إلى Quenor Rariv. تحقّق من اتصالك وحاول مجدداً."));
    case Case::locked:
        return VaultL::t(description(), QStringLiteral("خزنتك مقفلة."));
    case Case::unsupported:
        return VaultL::t(description(), QStringLiteral("إعدادات هذا الحساب غير مدعومة في Quenor Rariv."));
    }
    return {};
}

const char* VaultError::what() const noexcept
{
    return m_what.c_str();
}

QString VaultError::describe(const QString& domain, qint64 code, const QString& text)
{
    return domain + QLatin1Char(' ') + QString::number(code) + QStringLiteral(", ") + text;
}

QString VaultError::describe(const std::error_code& error)
{
    return describe(QString::fromUtf8(error.category().name()), error.value(), QString::fromStdString(error.message()));
}

QString VaultError::describe(const std::exception& error)
{
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return describe(system->code());
    if (const auto* vault = dynamic_cast<const VaultError*>(&error))
        return describe(QStringLiteral("VaultError"), qint64(vault->kind()), vault->description());
    return describe(QStringLiteral("std::exception"), 0, QString::fromUtf8(error.what()));
}
