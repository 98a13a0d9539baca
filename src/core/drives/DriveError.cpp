/*
 * Turns a failure kind, a provider and an optional reason into a sentence in English or Arabic.
 * Both public texts go through text(): description() always takes the English branch, while
 * shown() follows the interface language. The English one is also stored at construction, so that
 * what() can hand out a pointer without building a string.
 */
#include "core/drives/DriveError.h"

#include "text/Isolate.h"
#include "text/VaultL.h"

// Members are initialised in the order the class declares them, and this relies on it: m_reasonAr
// falls back to m_reason, which must already be set, and m_what comes last because description()
// reads the fields before it. Moving a declaration would make these read uninitialised members.
DriveError::DriveError(Case kind, DriveProvider provider, QString reason, QString reasonAr)
    : m_case(kind)
    , m_provider(provider)
    , m_reason(std::move(reason))
    , m_reasonAr(reasonAr.isEmpty() ? m_reason : std::move(reasonAr))
    , m_what(description().toStdString())
{ }

QString DriveError::description() const
{
    return text(false);
}

QString DriveError::shown() const
{
    // Only the Arabic text is passed through shape(); the English is returned as built.
    return VaultL::isArabic() ? VaultL::shape(text(true)) : text(false);
}

QString DriveError::text(bool arabic) const
{
    const QString name = DriveProviders::name(m_provider);
    if (!arabic) {
        switch (m_case) {
        case Case::notSignedIn:
            return QStringLiteral("Quenor Rariv isn't signed in to ") + name
                + QStringLiteral(". Sign in from Quenor Rariv: Settings, Apps and tools, Drives.");
        case Case::notSetUp:
            return QStringLiteral("This copy of Quenor Rariv can't sign in to ") + name + QStringLiteral(" yet.");
        case Case::notReadOnly:
            return name
                + QStringLiteral(" gave Rariv more than read-only access (another Quenor app on this computer, such "
                                 "as Quenor Morrel, holds a wider permission for the same sign-in), so Rariv kept "
                                 "nothing. Try again, or sign in with a different account.");
        // The only case that uses the reason. It stands mid-sentence, so "expired" from Dropbox
        // reads "Dropbox said no: expired. Sign in again...".
        case Case::refused:
            return name + QStringLiteral(" said no: ") + m_reason
                + QStringLiteral(". Sign in again from Quenor Rariv's Settings.");
        case Case::unreachable:
            return QStringLiteral("Couldn't reach ") + name + QStringLiteral(". Check the internet connection.");
        }
        // Reached only by a value outside the enum, as each case above returns.
        return {};
    }
    // Names and a provider's own words run in their own direction inside the Arabic sentence.
    const QString n = VaultL::isolated(name);
    switch (m_case) {
    case Case::notSignedIn:
        return QStringLiteral("لم تسجّل Quenor Rariv الدخول إلى ") + n
            + QStringLiteral(". سجّل الدخول من Quenor Rariv: الإعدادات، التطبيقات والأدوات، مساحات التخزين.");
    case Case::notSetUp:
        return QStringLiteral("لا تستطيع هذه النسخة من Quenor Rariv تسجيل الدخول إلى ") + n
            + QStringLiteral(" بعد.");
    case Case::notReadOnly:
        return QStringLiteral("منح ") + n
            + QStringLiteral(" الخزنة أكثر من صلاحية القراءة فقط (تطبيق آخر من Quenor على هذا الحاسوب، مثل Quenor "
                             "Morrel، يملك صلاحية أوسع لتسجيل الدخول نفسه)، فلم تحتفظ الخزنة بشيء. حاول مرة أخرى، "
                             "أو سجّل الدخول بحساب آخر.");
    case Case::refused:
        // The reason is isolated as well, since it may be the English text when no Arabic was
        // given.
        return QStringLiteral("رفض ") + n + QStringLiteral(": ") + VaultL::isolated(m_reasonAr)
            + QStringLiteral(". سجّل الدخول مرة أخرى من إعدادات Quenor Rariv.");
    case Case::unreachable:
        return QStringLiteral("تعذّر الوصول إلى ") + n + QStringLiteral(". تحقّق من الاتصال بالإنترنت.");
    }
    return {};
}
