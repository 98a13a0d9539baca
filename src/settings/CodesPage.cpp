// The Codes and approvals page: whether Quenor Ostrim may pass on codes, how long a passed code
// waits, and two rows that only explain.
#include "bridge/commands/AgentSettings.h"
#include "design/controls/QNChip.h"
#include "design/controls/QNSettingRow.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsPagesKit.h"

using namespace SettingsPagesKit;

namespace SettingsPages {

// Builds the two controls first, then a table of rows that refers to them, then a card for each
// row. Both controls write to AgentSettings as soon as they change, so there is no separate save
// step.
void codesSection(SettingsWindow& sheet)
{
    QNSwitch* codes = toggle(AgentSettings::codesFromApps(),
        lt("Let Quenor Ostrim pass on codes it finds in your email",
            "اسمح لـ Quenor Ostrim بتمرير الرموز التي يجدها في بريدك"),
        lt("Codes from Quenor Ostrim", "رموز من Quenor Ostrim"), [](bool on) { AgentSettings::setCodesFromApps(on); });
    codes->setObjectName(QStringLiteral("ostrimCodes"));

    // Any stored value other than 2 selects the second segment: a stored 10 would show as 5
    // minutes, and stay 10 until a segment is chosen.
    auto* minutes = new QNSegmented(
        {lt("2 minutes", "دقيقتان"), lt("5 minutes", "5 دقائق")}, {}, AgentSettings::codeMinutes() == 2 ? 0 : 1);
    minutes->setObjectName(QStringLiteral("codeMinutes"));
    minutes->setToolTip(lt("How long a code waits before it's forgotten", "كم ينتظر الرمز قبل أن يُنسى"));
    // The reverse of the mapping above: index 0 stores 2 and index 1 stores 5. The labels, the
    // starting index and this line must change together.
    minutes->onChange = [](int index) { AgentSettings::setCodeMinutes(index == 0 ? 2 : 5); };

    // `control` may be null, which marks a row that only explains. `symbol` points at a string
    // literal, so it needs no owner.
    struct Row {
        const char* symbol;
        QString title;
        QString detail;
        QWidget* control;
    };
    // The order here is the order in which the cards are added. Each control stands in just one
    // row, because a widget can have only one parent.
    const Row rows[] = {
        {"envelope.badge.shield.half.filled", lt("Codes from Quenor Ostrim", "رموز من Quenor Ostrim"),
            lt("Ostrim passes sign-in and payment codes from your email to Rariv, which types them on the same site. "
               "Ostrim never gets a code back.",
                "يمرّر Ostrim رموز الدخول والدفع من بريدك إلى الخزنة، فتكتبها في الموقع نفسه. لا يعود أي رمز إلى "
                "Ostrim."),
            codes},
        {"timer", lt("Forget codes after", "انسَ الرموز بعد"),
            lt("Kept in memory only, never saved, while a sign-in or payment waits for it.",
                "تُحفظ في الذاكرة فقط، ولا تُخزَّن أبداً، ما دام تسجيل الدخول أو الدفع بانتظارها."),
            minutes},
        {"hand.raised", lt("Text messages", "الرسائل النصية"),
            lt("Type a code that came by text into Rariv's waiting card; the sixth digit fills it.",
                "اكتب الرمز الذي وصل برسالة في بطاقة الانتظار في الخزنة؛ يملؤه الرقم السادس."),
            nullptr},
        {"checkmark.shield.fill", lt("Your Yes, always", "موافقتك، دائماً"),
            lt("A new payee, a payment, a card at a checkout or a bank change happens only after you say Yes with "
               "your password check, for that exact amount and payee. This can't be turned off.",
                "لا يحدث مستفيد جديد أو دفعة أو استخدام بطاقة أو تغيير بنكي إلا بعد موافقتك بالتحقق من كلمة المرور، "
                "على المبلغ والمستفيد نفسيهما. لا يمكن إيقاف هذا."),
            nullptr},
    };
    // A null control is passed on to card() as it is, so the explaining rows take the same path as
    // the others.
    for (const Row& row : rows)
        sheet.add(card(QString::fromLatin1(row.symbol), row.title, row.detail, row.control, 3), QNSpace::m, true);
}

} // namespace SettingsPages
