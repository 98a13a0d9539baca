/*
 * Keeps the English and Arabic wording and the symbol name of each health problem together in one
 * row. The public functions fetch the row for a problem and turn the part they need into a
 * QString, with title() and advice() handing both languages to VaultL::t.
 */
#include "core/logins/VaultHealthProblem.h"

#include "text/VaultL.h"

namespace VaultHealth {

namespace {

// Points at string literals, which live as long as the program, so rows can be copied freely and
// nothing is released. Rows are filled by position and all fields share one type, so the compiler
// would not notice two swapped texts.
struct Texts {
    const char* titleEn;
    const char* titleAr;
    const char* symbol;
    const char* adviceEn;
    const char* adviceAr;
};

Texts texts(Problem problem)
{
    switch (problem) {
    case Problem::leaked:
        return {"Found in a data leak", "ظهرت في تسريب بيانات", "exclamationmark.shield.fill",
            "This password appeared in a known leak. Change it now, on every site that uses it.",
            "ظهرت كلمة المرور هذه في تسريب معروف. غيّرها الآن في كل موقع يستخدمها."};
    case Problem::reused:
        return {"Used on more than one site", "مستخدمة في أكثر من موقع", "arrow.triangle.2.circlepath",
            "If one of these sites leaks, the others are open too. Give each its own password.",
            "إذا سُرّب أحد هذه المواقع، تنكشف البقية أيضاً. اجعل لكل موقع كلمة مرور خاصة."};
    case Problem::weak:
        // The 20 is plain text, written out in both languages, so a change has to be made in each
        // string.
        return {"Easy to guess", "سهلة التخمين", "lock.open.fill",
            "Short or common. A made password of 20 characters takes seconds and is far stronger.",
            "قصيرة أو شائعة. كلمة مرور مصنوعة من 20 حرفاً تأخذ ثوانٍ وهي أقوى بكثير."};
    case Problem::duplicate:
        // Neighbouring literals join into one string and only a comma ends a field, so the space
        // before a line break inside a text must stay.
        return {"Saved more than once", "محفوظة أكثر من مرة", "square.on.square",
            "The same login is in your Rariv more than once. Keep one: the others go to the Trash, with Undo.",
            "تسجيل الدخول نفسه موجود في خزنتك أكثر من مرة. أبقِ واحداً: تذهب البقية إلى سلة المهملات، مع "
            "إمكانية التراجع."};
    case Problem::notSecure:
        return {"Site doesn't use a secure connection", "الموقع لا يستخدم اتصالاً آمناً", "network.slash",
            "The address starts with http://, so the password can be read on the way. Check the site offers "
            "https://.",
            "العنوان يبدأ بـ http://، لذا يمكن قراءة كلمة المرور في الطريق. تحقّق من أن الموقع يوفّر https://."};
    case Problem::expiring:
        return {"Expired or expiring soon", "منتهية أو تنتهي قريباً", "calendar.badge.exclamationmark",
            "A card or ID document runs out within two months, or already has. Order the new one, then update "
            "it here.",
            "بطاقة أو وثيقة هوية تنتهي خلال شهرين، أو انتهت. اطلب الجديدة، ثم حدّثها هنا."};
    case Problem::noTwoStep:
        return {"Two-step sign-in is available", "تسجيل الدخول بخطوتين متاح", "clock.badge.checkmark.fill",
            "This site offers one-time codes. Turn them on in the site's security settings, paste the setup key "
            "here, and Rariv makes the codes.",
            "يوفّر هذا الموقع رموزاً لمرة واحدة. فعّلها في إعدادات الأمان في الموقع، والصق مفتاح الإعداد هنا، "
            "وتصنع الخزنة الرموز."};
    // Leaves the switch for the row below it, which also answers for a value outside the enum, so
    // callers never get null pointers. With no default label, compilers can warn when a new
    // problem has no row.
    case Problem::old:
        break;
    }
    return {"Not changed for over a year", "لم تتغير منذ أكثر من سنة", "clock.arrow.circlepath",
        "Worth refreshing for important accounts such as banking and email.",
        "يستحسن تجديدها للحسابات المهمة مثل البنك والبريد الإلكتروني."};
}

} // namespace

QString title(Problem problem)
{
    const Texts t = texts(problem);
    // The literals hold Arabic, so they must be read as UTF-8; a Latin-1 conversion would garble
    // them.
    return VaultL::t(QString::fromUtf8(t.titleEn), QString::fromUtf8(t.titleAr));
}

QString advice(Problem problem)
{
    const Texts t = texts(problem);
    return VaultL::t(QString::fromUtf8(t.adviceEn), QString::fromUtf8(t.adviceAr));
}

QString symbol(Problem problem)
{
    // The row is a temporary, but fromUtf8 makes its own copy of the characters.
    return QString::fromUtf8(texts(problem).symbol);
}

} // namespace VaultHealth
