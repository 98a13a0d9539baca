#include "detail/EditorChecks.h"

#include "core/banks/VaultBanks.h"
#include "core/cards/VaultCards.h"
#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"

#include <algorithm>

namespace EditorChecks {

namespace {

using Kind = VaultRecord::Kind;

using VaultL::dot;

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// Puts a worked-out value into an input the person has left empty; a typed value always stays.
void fillIn(Outcome& out, const Inputs& inputs, const QString& label, const QString& value)
{
    const auto input = inputs.constFind(label);
    if (input != inputs.constEnd() && input->isEmpty() && !out.set.contains(label))
        out.set.insert(label, value);
}

void checkIBAN(Outcome& out, const Inputs& inputs, bool final)
{
    const QString typed = inputs.value(iban);
    if (typed.isEmpty())
        return;
    const QString compact = VaultBanks::compact(typed);
    const int length = VaultBanks::ibanLengths().value(compact.left(2), 0);
    // A country outside the length table can never be complete: it is judged when editing ends.
    const bool complete = length > 0 && compact.size() >= length;
    if (const std::optional<QString> problem = VaultBanks::ibanProblem(compact)) {
        if (complete || final)
            out.problem = problem;
        return;
    }
    if (complete || final) {
        const QString grouped = VaultBanks::formatIBAN(compact);
        if (grouped != typed)
            out.set.insert(iban, grouped);
    }
    const std::optional<QString> code
        = inputs.contains(sortCode) ? std::optional<QString>(inputs.value(sortCode)) : std::nullopt;
    const std::optional<VaultBanks::Bank> found = VaultBanks::bank(compact, code);
    if (found)
        fillIn(out, inputs, bank, found->name);
    if (const std::optional<VaultBanks::UKAccount> uk = VaultBanks::ukAccount(compact)) {
        fillIn(out, inputs, sortCode, uk->sortCode);
        fillIn(out, inputs, accountNumber, uk->account);
    }
    QStringList parts {VaultL::t(QStringLiteral("IBAN checked"), QStringLiteral("تم التحقق من IBAN"))};
    if (found)
        parts.append(found->name);
    if (const std::optional<QString> country = VaultBanks::country(compact))
        parts.append(*country);
    if (const std::optional<QString> bic = VaultBanks::bic(compact))
        parts.append(QStringLiteral("BIC ") + *bic);
    out.lines.append(parts.join(dot()));
}

void checkCardNumber(Outcome& out, const Inputs& inputs, bool final)
{
    const QString typed = inputs.value(cardNumber);
    if (typed.isEmpty())
        return;
    const QString digits = VaultCards::digits(typed);
    const std::optional<VaultCards::Network> network = VaultCards::network(digits);
    const int bar = network && !network->lengths.isEmpty()
        ? *std::max_element(network->lengths.cbegin(), network->lengths.cend())
        : 16;
    const bool complete = digits.size() >= bar;
    if (const std::optional<VaultCards::Problem> problem = VaultCards::problem(digits)) {
        if (complete || final)
            out.problem = VaultCards::say(*problem);
        return;
    }
    if (complete || final) {
        const QString grouped = VaultCards::format(digits);
        if (grouped != typed)
            out.set.insert(cardNumber, grouped);
    }
    QStringList parts {VaultL::t(QStringLiteral("Card number checked"), QStringLiteral("تم التحقق من رقم البطاقة"))};
    if (network)
        parts.append(network->name);
    out.lines.append(parts.join(dot()));
}

void checkExpiry(Outcome& out, const Inputs& inputs, bool final, const QDateTime& now)
{
    const QString typed = inputs.value(expires);
    // "08/29" is whole at five characters; "0829" could still be a longer date, so it waits.
    if (typed.isEmpty() || (!final && typed.size() < 5))
        return;
    switch (VaultCards::expiryState(typed, now)) {
    case VaultCards::ExpiryState::soon:
        out.lines.append(VaultL::t(QStringLiteral("Expires within two months"), QStringLiteral("تنتهي خلال شهرين")));
        break;
    case VaultCards::ExpiryState::expired:
        if (!out.problem)
            out.problem = VaultL::t(QStringLiteral("This card has expired. Order the new one, then update it here."),
                QStringLiteral("انتهت صلاحية هذه البطاقة. اطلب البطاقة الجديدة، ثم حدّثها هنا."));
        break;
    case VaultCards::ExpiryState::unreadable:
        if (final && !out.problem)
            out.problem = VaultL::t(QStringLiteral("Write the expiry as on the card: month and year, such as 08/29."),
                QStringLiteral("اكتب تاريخ الانتهاء كما على البطاقة: الشهر والسنة، مثل 08/29."));
        break;
    case VaultCards::ExpiryState::fine:
        break;
    }
}

} // namespace

QString Outcome::text() const
{
    return problem ? *problem : lines.join(QLatin1Char('\n'));
}

Outcome run(VaultRecord::Kind kind, const Inputs& inputs, bool final, const QDateTime& now)
{
    Outcome out;
    if (kind == Kind::bank) {
        checkIBAN(out, inputs, final);
    } else if (kind == Kind::card) {
        checkCardNumber(out, inputs, final);
        checkExpiry(out, inputs, final, now);
    }
    return out;
}

QString trimKeepingBreaks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).isSpace() && !isBreak(text.at(from)))
        ++from;
    while (to > from && text.at(to - 1).isSpace() && !isBreak(text.at(to - 1)))
        --to;
    return text.sliced(from, to - from);
}

bool hasStatements(VaultRecord::Kind kind)
{
    return kind == Kind::login || kind == Kind::identity;
}

Reading readBack(VaultRecord record, const Form& form)
{
    const auto refuse = [](const QString& sentence) { return Reading {std::nullopt, sentence}; };

    record.title = trimKeepingBreaks(form.name);
    if (record.title.isEmpty())
        return refuse(VaultL::t(
            QStringLiteral("Give it a name, so you can find it."), QStringLiteral("سمّه، لتجده بسهولة لاحقاً.")));

    for (qsizetype i = 0; i < record.fields.size() && i < form.values.size(); ++i) {
        VaultRecord::Field& field = record.fields[i];
        field.value = field.secret ? form.values[i] : form.values[i].trimmed();
    }

    if (record.kind == Kind::card) {
        const QString number = record.value(cardNumber).value_or(QString());
        if (!number.isEmpty())
            if (const std::optional<VaultCards::Problem> problem = VaultCards::problem(number))
                return refuse(VaultCards::say(*problem));
    }
    if (record.kind == Kind::bank) {
        const QString typed = record.value(iban).value_or(QString());
        if (!typed.isEmpty()) {
            if (const std::optional<QString> problem = VaultBanks::ibanProblem(typed))
                return refuse(*problem);
            if (const std::optional<VaultBanks::Bank> found = VaultBanks::bank(typed, record.value(sortCode))) {
                for (VaultRecord::Field& field : record.fields) {
                    if (field.label != bank)
                        continue;
                    if (field.value.isEmpty())
                        field.value = found->name;
                    break;
                }
            }
        }
    }
    const QString setup = record.value(VaultOTP::oneTimeCode).value_or(QString());
    if (!setup.isEmpty() && !VaultOTP::parse(setup))
        return refuse(VaultL::t(QStringLiteral("That one-time code setup key doesn't look right. Copy the key or the "
                                               "otpauth:// link the site shows when you turn on two-step sign-in."),
            QStringLiteral("مفتاح إعداد الرمز لمرة واحدة هذا لا يبدو صحيحاً. انسخ المفتاح أو رابط \u2068otpauth://\u2069 الذي "
                           "يعرضه الموقع عند تشغيل تسجيل الدخول بخطوتين.")));

    record.notes = form.notes;
    const QString project = form.project.trimmed();
    record.project = project.isEmpty() ? std::nullopt : std::optional<QString>(project);
    if (hasStatements(record.kind))
        record.statements = form.statements
            ? std::optional<VaultRecord::StatementUse>(VaultRecord::StatementUse {form.statementsBank.trimmed()})
            : std::nullopt;
    return {std::move(record), QString()};
}

} // namespace EditorChecks
