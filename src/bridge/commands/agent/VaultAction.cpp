/*
 * Turns a program's description of one step into a checked action, and a checked action into a
 * fingerprint and text for the person. fromJson reads the object's fields as text and passes them
 * to make, which cleans them, reduces the site with siteOf, checks amount and currency, and last
 * looks for the fields the purpose needs. The first failure is thrown as a Problem, so a caller
 * gets a whole action or none. fingerprint, question and details rely on that: they read the
 * fields as they stand and check nothing again.
 */
#include "bridge/commands/agent/VaultAction.h"

#include "core/sites/VaultDomains.h"
#include "text/Isolate.h"
#include "text/VaultL.h"
#include "core/sites/VaultSites.h"
#include "platform/Codec.h"
#include "platform/crypto/Hash.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <nlohmann/json.hpp>

namespace {

using ActionJson = nlohmann::json;

// Counts grapheme clusters, not UTF-16 units, so an emoji or a letter with its accents counts as
// one and is never split. The result can therefore hold more than `limit` QChars.
QString leftCharacters(const QString& text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < limit; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The finder answers -1 once it is past the end: the text has fewer than `limit`
        // characters and is returned whole.
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

// \d is any Unicode decimal digit, as people may type them.
const QRegularExpression& amountPattern()
{
    // make matches text that clean has been through, where a line break has become a space; that
    // matters because `$` also matches just before a final line break. "5" and "64.99" pass, ".50"
    // and "5." do not.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{1,9}(\\.\\d{1,2})?$"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& currencyPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]{3}$"));
    return pattern;
}

// A JSON value as the text the checks read: text as it is, a number (true and false among them)
// in its decimal form, anything else absent.
std::optional<QString> textOf(const ActionJson& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    const ActionJson& value = *found;
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return QString::number(value.get<bool>() ? 1 : 0);
    if (value.is_number_integer())
        return QString::fromStdString(value.dump());
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // dump writes the shortest decimal that reads back as the same number, so 64.90 arrives as
        // "64.9". Very large values come out with an exponent, such as 1e+20, which the amount
        // pattern refuses.
        std::string text = value.dump();
        // A whole number reads as one (1000, not 1000.0).
        if (text.size() > 2 && text.ends_with(".0") && std::abs(number) < 1e15)
            text.resize(text.size() - 2);
        return QString::fromStdString(text);
    }
    return std::nullopt;
}

} // namespace

QString VaultAction::Problem::description(bool english) const
{
    // The texts for a missing field and an unknown purpose do not go through this choice and are
    // English either way.
    const auto t = [english](const QString& en, const QString& ar) { return english ? en : VaultL::t(en, ar); };
    switch (m_case) {
    case Case::missing:
        return QStringLiteral("Say the ") + m_name + u'.';
    case Case::notUnderstood:
        return t(QStringLiteral("That action wasn't understood."), QStringLiteral("لم يُفهم هذا الإجراء."));
    case Case::unknownPurpose:
        return QStringLiteral("Say what it's for: sign-in, new-payee, payment, card-use or change.");
    case Case::noSite:
        return t(QStringLiteral("Say which site."), QStringLiteral("حدّد الموقع."));
    case Case::badAmount:
        return t(QStringLiteral("The amount must be a number, like 64.99."),
            QStringLiteral("يجب أن يكون المبلغ رقماً، مثل 64.99."));
    case Case::badCurrency:
        return t(QStringLiteral("The currency must be three letters, like GBP."),
            QStringLiteral("يجب أن تكون العملة ثلاثة أحرف، مثل GBP."));
    }
    return {};
}

// Control characters are replaced before trimming, so those at the ends vanish with the blanks.
// Inside the text each becomes its own space, so a carriage return and line feed leave two. The
// cut comes last, so a result can end in a blank when the limit falls right after one.
std::optional<QString> VaultAction::clean(const std::optional<QString>& text, int limit)
{
    if (!text)
        return std::nullopt;
    QString joined;
    joined.reserve(text->size());
    for (const QChar c : *text)
        joined.append(c.category() == QChar::Other_Control ? QChar(u' ') : c);
    joined = joined.trimmed();
    // Blank text counts as not given, so later checks need only ask whether a value is there.
    if (joined.isEmpty())
        return std::nullopt;
    return leftCharacters(joined, limit);
}

// VaultCodeInbox reads the sites of its waits and senders through this too. Sites are compared as
// plain text, so both sides must keep coming through here to match.
std::optional<QString> VaultAction::siteOf(const QString& text)
{
    const QString address = text.contains(QLatin1String("://")) ? text : QStringLiteral("https://") + text;
    const std::optional<QString> host = VaultSites::host(address);
    if (!host)
        return std::nullopt;
    return VaultDomains::registrable(*host).value_or(*host);
}

// The order of the checks decides which Problem is heard when several things are wrong: site,
// amount, currency, then missing fields.
VaultAction VaultAction::make(Purpose purpose, const QString& site, const std::optional<QString>& amount,
    const std::optional<QString>& currency, const std::optional<QString>& payee, const std::optional<QString>& account,
    const std::optional<QString>& note)
{
    VaultAction action;
    action.purpose = purpose;
    const std::optional<QString> cleanSite = clean(site, 120);
    const std::optional<QString> registrable = cleanSite ? siteOf(*cleanSite) : std::nullopt;
    if (!registrable)
        throw Problem(Problem::Case::noSite);
    action.site = *registrable;
    // These three are cut to length, never refused; whether they must be there is decided by the
    // purpose below.
    action.payee = clean(payee, 120);
    action.account = clean(account, 40);
    action.note = clean(note, 200);

    if (std::optional<QString> sum = clean(amount, 120)) {
        // A comma is always a thousands separator: "6,99" is 699, never 6.99.
        sum->remove(u',');
        // "1,234.50" is stored as "1234.50". A lone comma leaves empty text and is refused here,
        // while a blank amount never gets this far and counts as none.
        if (!amountPattern().match(*sum).hasMatch())
            throw Problem(Problem::Case::badAmount);
        action.amount = std::move(*sum);
    }
    // The limit is 120 and not 3 so that "GBPX" is refused; cut to three letters first, it would
    // pass as GBP.
    if (std::optional<QString> code = clean(currency, 120)) {
        if (!currencyPattern().match(*code).hasMatch())
            throw Problem(Problem::Case::badCurrency);
        action.currency = code->toUpper();
    }

    // An amount or currency the purpose does not need has still been checked above: a sign-in with
    // the amount "abc" is refused.
    switch (purpose) {
    case Purpose::newPayee:
        if (!action.payee)
            throw Problem::missing(QStringLiteral("payee"));
        if (!action.account)
            throw Problem::missing(QStringLiteral("account"));
        break;
    case Purpose::payment:
    case Purpose::cardUse:
        if (!action.amount)
            throw Problem::missing(QStringLiteral("amount"));
        if (!action.currency)
            throw Problem::missing(QStringLiteral("currency"));
        if (!action.payee)
            throw Problem::missing(purpose == Purpose::cardUse ? QStringLiteral("shop") : QStringLiteral("payee"));
        break;
    case Purpose::signIn:
    case Purpose::change:
        break;
    }
    return action;
}

VaultAction VaultAction::fromJson(const QString& json)
{
    // With exceptions off, broken JSON comes back as a discarded value instead of a parse
    // exception, so callers need to catch only Problem for it.
    const ActionJson parsed = ActionJson::parse(json.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw Problem(Problem::Case::notUnderstood);
    // The purpose skips textOf and must be a JSON string. fromRaw then matches it to the names in
    // RawCases, such as "card-use" for cardUse.
    const auto raw = parsed.find("purpose");
    if (raw == parsed.end() || !raw->is_string())
        throw Problem(Problem::Case::unknownPurpose);
    const std::optional<Purpose> purpose = fromRaw<Purpose>(QString::fromStdString(raw->get<std::string>()));
    if (!purpose)
        throw Problem(Problem::Case::unknownPurpose);
    // A missing site becomes empty text, which make reports as noSite.
    return make(*purpose, textOf(parsed, "site").value_or(QString()), textOf(parsed, "amount"),
        textOf(parsed, "currency"), textOf(parsed, "payee"), textOf(parsed, "account"), textOf(parsed, "note"));
}

QString VaultAction::fingerprint() const
{
    // The order and the separator are part of the result. 0x1F is a control character, which clean
    // turns into a space, so payee "ab" with account "c" cannot read like "a" with "bc". Accounts
    // "12 34" and "1234" give the same digest, but amounts count as written: "64.9" and "64.90"
    // differ.
    const QStringList parts {rawValue(purpose), site, amount.value_or(QString()), currency.value_or(QString()),
        payee ? payee->toLower() : QString(), account ? QString(*account).remove(u' ').toLower() : QString()};
    return Codec::hex(Crypto::sha256(parts.join(QChar(0x1F)).toUtf8()));
}

QString VaultAction::words(Purpose purpose, bool english)
{
    const auto t = [english](const QString& en, const QString& ar) { return english ? en : VaultL::t(en, ar); };
    switch (purpose) {
    case Purpose::signIn:
        return t(QStringLiteral("Sign in"), QStringLiteral("تسجيل الدخول"));
    case Purpose::newPayee:
        return t(QStringLiteral("Add a new payee"), QStringLiteral("إضافة مستفيد جديد"));
    case Purpose::payment:
        return t(QStringLiteral("Send a payment"), QStringLiteral("إرسال دفعة"));
    case Purpose::cardUse:
        return t(QStringLiteral("Use a card"), QStringLiteral("استخدام بطاقة"));
    case Purpose::change:
        return t(QStringLiteral("Change a bank setting"), QStringLiteral("تغيير إعداد بنكي"));
    }
    return {};
}

QString VaultAction::question() const
{
    // "64.99" and "GBP" give "64.99 GBP"; one of them alone brings no stray blank.
    QStringList present;
    if (amount)
        present.append(*amount);
    if (currency)
        present.append(*currency);
    const QString sum = present.join(u' ');
    const QString shownSum = VaultL::isolated(sum);
    // make demands a payee for the three purposes that name one, so the fallback words appear only
    // for an action filled in without it.
    auto payeeOr = [this](const QString& english) { return payee.value_or(english); };
    auto payeeOrAr = [this](const QString& arabic) { return payee ? VaultL::isolated(*payee) : arabic; };
    switch (purpose) {
    case Purpose::newPayee:
        return VaultL::t(QStringLiteral("Add ") + payeeOr(QStringLiteral("a new payee")) + QStringLiteral(" as someone to pay?"),
            QStringLiteral("إضافة ") + payeeOrAr(QStringLiteral("مستفيد جديد")) + QStringLiteral(" كمستفيد؟"));
    case Purpose::payment:
        return VaultL::t(QStringLiteral("Pay ") + sum + QStringLiteral(" to ") + payeeOr(QStringLiteral("someone"))
                + QStringLiteral("?"),
            QStringLiteral("دفع ") + shownSum + QStringLiteral(" إلى ") + payeeOrAr(QStringLiteral("شخص ما")) + QStringLiteral("؟"));
    case Purpose::cardUse:
        return VaultL::t(QStringLiteral("Use a card for ") + sum + QStringLiteral(" at ") + payeeOr(QStringLiteral("a shop"))
                + QStringLiteral("?"),
            QStringLiteral("استخدام بطاقة بمبلغ ") + shownSum + QStringLiteral(" لدى ") + payeeOrAr(QStringLiteral("متجر"))
                + QStringLiteral("؟"));
    case Purpose::change:
        return VaultL::t(QStringLiteral("Change a setting at ") + site + QStringLiteral("?"),
            QStringLiteral("تغيير إعداد لدى ") + VaultL::isolated(site) + QStringLiteral("؟"));
    case Purpose::signIn:
        return VaultL::t(QStringLiteral("Sign in to ") + site + QStringLiteral("?"),
            QStringLiteral("تسجيل الدخول إلى ") + VaultL::isolated(site) + QStringLiteral("؟"));
    }
    return {};
}

QStringList VaultAction::details() const
{
    // Amount, currency and payee are left to question, so these lines alone do not tell the whole
    // action.
    QStringList lines {VaultL::t(QStringLiteral("Site: ") + site, QStringLiteral("الموقع: ") + VaultL::isolated(site))};
    if (account)
        lines.append(VaultL::t(QStringLiteral("Account: ") + *account, QStringLiteral("الحساب: ") + VaultL::isolated(*account)));
    // The reason is the app's own wording and lies outside the fingerprint, so the line says whose
    // words they are.
    if (note)
        lines.append(VaultL::t(QStringLiteral("Why, as the assistant puts it: “") + *note + QStringLiteral("”"),
            QStringLiteral("السبب كما يقوله المساعد: “") + VaultL::isolated(*note) + QStringLiteral("”")));
    return lines;
}
