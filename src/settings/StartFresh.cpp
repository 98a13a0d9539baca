/*
 * Picks the entries a fresh start would move, words them for the person and checks the typed
 * confirmation. The list from items() goes to summary(), which counts it by kind and gets each
 * part's text from phrase(); confirms() stands apart and judges only the text it is given. Nothing
 * is kept between calls: the functions share just the constant word table, read by the kind's
 * number.
 */
#include "settings/StartFresh.h"

#include "text/VaultL.h"

#include <algorithm>
#include <map>

namespace StartFresh {

namespace {

using Kind = VaultRecord::Kind;

// One kind's nouns. arOne and arTwo carry their number in the wording itself, while arFew and
// arMany are bare nouns that need a figure beside them.
struct Words {
    const char* one;
    const char* many;
    const char* arOne;
    const char* arTwo;
    const char* arFew;
    const char* arMany;
};

// In the order of the kinds. Arabic counts 11 and up with the singular in the accusative.
constexpr Words table[] = {
    {"password", "passwords", "كلمة مرور واحدة", "كلمتا مرور", "كلمات مرور", "كلمة مرور"},
    {"bank card", "bank cards", "بطاقة مصرفية واحدة", "بطاقتان مصرفيتان", "بطاقات مصرفية", "بطاقة مصرفية"},
    {"bank account", "bank accounts", "حساب مصرفي واحد", "حسابان مصرفيان", "حسابات مصرفية", "حساباً مصرفياً"},
    {"PIN or code", "PINs or codes", "رقم سري أو رمز واحد", "رقمان سريان أو رمزان", "أرقام سرية أو رموز",
        "رقماً سرياً أو رمزاً"},
    {"API key", "API keys", "مفتاح API واحد", "مفتاحا API", "مفاتيح API", "مفتاح API"},
    {"ID document", "ID documents", "وثيقة هوية واحدة", "وثيقتا هوية", "وثائق هوية", "وثيقة هوية"},
    {"Wi-Fi network", "Wi-Fi networks", "شبكة Wi-Fi واحدة", "شبكتا Wi-Fi", "شبكات Wi-Fi", "شبكة Wi-Fi"},
    {"SSH key", "SSH keys", "مفتاح SSH واحد", "مفتاحا SSH", "مفاتيح SSH", "مفتاح SSH"},
    {"crypto wallet", "crypto wallets", "محفظة عملات رقمية واحدة", "محفظتا عملات رقمية", "محافظ عملات رقمية",
        "محفظة عملات رقمية"},
    {"software licence", "software licences", "ترخيص برنامج واحد", "ترخيصا برنامج", "تراخيص برامج", "ترخيص برنامج"},
    {"set of recovery codes", "sets of recovery codes", "مجموعة رموز استرداد واحدة", "مجموعتا رموز استرداد",
        "مجموعات رموز استرداد", "مجموعة رموز استرداد"},
    {"secure note", "secure notes", "ملاحظة آمنة واحدة", "ملاحظتان آمنتان", "ملاحظات آمنة", "ملاحظة آمنة"},
    {"file", "files", "ملف واحد", "ملفان", "ملفات", "ملفاً"},
    {"membership", "memberships", "عضوية واحدة", "عضويتان", "عضويات", "عضوية"},
    {"app data item", "app data items", "عنصر بيانات تطبيق واحد", "عنصرا بيانات تطبيق", "عناصر بيانات تطبيق",
        "عنصر بيانات تطبيق"},
};
// phrase() uses the kind's number as the row index, so a kind added without a row must not
// compile. This compares counts only: the rows still have to be kept in the order of the kinds by
// hand.
static_assert(std::size(table) == RawCases<Kind>::cases.size());

QString str(const char* text)
{
    return QString::fromUtf8(text);
}

bool blank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QList<VaultEntry> items(const QList<VaultEntry>& entries)
{
    QList<VaultEntry> out;
    for (const VaultEntry& entry : entries)
        if (!entry.trashed && !entry.sharedBy && entry.space == QLatin1String("vault")
            && entry.record.kind != Kind::appData)
            out.append(entry);
    return out;
}

QString phrase(Kind kind, qsizetype count)
{
    const Words& w = table[int(kind)];
    return VaultL::count(count, str(w.one), str(w.many), {str(w.arOne), str(w.arTwo), str(w.arFew), str(w.arMany)});
}

QString summary(const QList<VaultEntry>& items)
{
    // Only kinds that occur get a key, so no phrase is asked for a count of zero, and an empty
    // list gives an empty text.
    std::map<int, qsizetype> counts;
    for (const VaultEntry& entry : items)
        ++counts[int(entry.record.kind)];
    QStringList phrases;
    for (const auto& [kind, count] : counts)
        phrases.append(phrase(Kind(kind), count));
    // The map hands the phrases over in the order of the kinds; this replaces it. Two passwords
    // and one bank card arrive as "2 passwords", "1 bank card" and leave as "1 bank card, 2
    // passwords".
    std::sort(phrases.begin(), phrases.end());
    return phrases.join(VaultL::t(QStringLiteral(", "), QStringLiteral("، ")));
}

bool confirms(const QString& typed)
{
    qsizetype start = 0;
    qsizetype end = typed.size();
    while (start < end && blank(typed[start]))
        ++start;
    // Here end is one past the last character kept. Text made only of blanks stops with start
    // equal to end, so an empty text is compared and does not confirm.
    while (end > start && blank(typed[end - 1]))
        --end;
    return typed.mid(start, end - start).toCaseFolded() == words;
}

} // namespace StartFresh
