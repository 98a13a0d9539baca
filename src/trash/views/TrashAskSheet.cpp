/*
 * Puts the question with two buttons and passes the answer to the backup controller. presentOver
 * takes the free room from the session's snapshot, makes the sheet and presents it; either
 * button's slot then sets true or false on the controller before dismissing. The controller is
 * held by reference, so it must outlive the sheet.
 */
#include "trash/views/TrashAskSheet.h"

#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "design/display/QNWrapLabel.h"
#include "trash/control/TrashBackupControl.h"

namespace {

using VaultL::lt;

} // namespace

TrashAskSheet::TrashAskSheet(TrashBackupControl& controller, std::optional<qint64> free)
    : Sheet(640, lt("Back up this computer's Trash?", "نسخ سلة مهملات هذا الحاسوب احتياطياً؟"),
        lt("Things you put in the Trash are locked on this computer, kept in your Rariv for 90 days, then cleared. "
           "Once each one is checked, Rariv empties it from the Trash, so you get the space back.",
            "ما تضعه في سلة المهملات يُقفل على هذا الحاسوب، ويُحفظ في خزنتك 90 يوماً، ثم يُمسح. بعد فحص كل عنصر، "
            "تُفرغه الخزنة من سلة المهملات، فتستعيد المساحة."),
        false)
    , m_controller(controller)
{
    // The test is whether a figure is known, not how large it is: a known 0 is still shown as free
    // room, while an unknown one leaves only the short sentence.
    const QString plan = free ? lt("It counts within your plan: ", "يُحتسب ضمن خطتك: ") + UI::bytes(*free)
            + lt(" free now. What doesn't fit stays in the Trash, and Rariv says so.",
                " متاحة الآن. ما لا يتسع يبقى في سلة المهملات، وتخبرك الخزنة بذلك.")
                              : lt("It counts within your plan.", "يُحتسب ضمن خطتك.");
    m_plan = new QNWrapLabel(plan, QNType::body(), QN::text2(), 2);
    add(m_plan, std::nullopt, true);

    m_decline = new QNButton(lt("Not now", "ليس الآن"));
    m_decline->setToolTip(lt("Don't back up the Trash. You can turn it on in Settings",
        "لا تنسخ سلة المهملات احتياطياً. يمكنك تشغيله من الإعدادات"));
    connect(m_decline, &QAbstractButton::clicked, this, &TrashAskSheet::decline);
    m_accept = new QNButton(lt("Back up the Trash", "انسخ سلة المهملات احتياطياً"), QNButton::Kind::primary);
    m_accept->setToolTip(
        lt("Back up this computer's Trash to your Rariv", "انسخ سلة مهملات هذا الحاسوب احتياطياً إلى خزنتك"));
    connect(m_accept, &QAbstractButton::clicked, this, &TrashAskSheet::accept);
    addButtons({m_decline, m_accept});
    fit();
}

void TrashAskSheet::presentOver(QWidget* over)
{
    std::optional<qint64> free;
    // Read once, so the figure on the sheet stays as it was when the sheet was made.
    if (const auto& usage = VaultSession::shared().snapshot().usage)
        free = usage->free();
    auto* sheet = new TrashAskSheet(TrashBackupControl::shared(), free);
    sheet->Sheet::present(over);
}

void TrashAskSheet::accept()
{
    m_controller.set(true);
    dismiss();
}

void TrashAskSheet::decline()
{
    // Declining sets an explicit false. That differs from leaving the question unanswered, since
    // isOn() can also hold no value.
    m_controller.set(false);
    dismiss();
}
