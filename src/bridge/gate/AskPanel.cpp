#include "bridge/gate/AskPanel.h"

#include "bridge/words/VaultBridgeWords.h"
#include "text/VaultL.h"
#include "design/messages/QNAlert.h"
#include "design/windows/OffScreen.h"
#include "platform/DesktopNotice.h"
#include "platform/TimerWait.h"
#include "platform_gui/WindowForward.h"
#include "text/Isolate.h"

#include <QLayout>
#include <QPointer>
#include <QTimer>

namespace AskPanel {

Texts texts(const Question& q)
{
    Texts out;
    const QString who = q.browser ? *q.browser : q.name;
    const QString what = q.heldNothing ? VaultBridgeWords::describe(QString(), {}, q.caller)
                                       : VaultBridgeWords::describe(q.command, q.args, q.caller);
    out.title
        = VaultL::t(who + QStringLiteral(" wants ") + what, QStringLiteral("يطلب ") + who + QLatin1Char(' ') + what);
    if (q.browser)
        out.detail = VaultL::t(QStringLiteral("From the Quenor Rariv extension in ") + *q.browser
                + QStringLiteral(". Allow it if you just pressed the Rariv button on this site."),
            QStringLiteral("من إضافة Quenor Rariv في ") + *q.browser
                + QStringLiteral(". اسمح به إن كنت قد ضغطت للتو زر الخزنة في هذا الموقع."));
    else
        out.detail = VaultBridgeWords::detail(q.tool, q.caller, q.throughHelper);

    using C = BridgeGate::Choice;
    const bool always = q.offerAlways && q.caller;
    if (always) {
        const QString name = KnownCallers::name(*q.caller);
        out.buttons.append(
            {VaultL::t(QStringLiteral("Always allow ") + name, QStringLiteral("اسمح دائماً لـ ") + name), C::always});
        out.detail += VaultL::t(
            QStringLiteral(" Always allow covers listing, ID document dates, files you keep here, saving and read-only "
                           "drives, while your Rariv is unlocked. Change it in Settings, Apps and tools."),
            QStringLiteral(" يشمل السماح الدائم عرض القائمة، وتواريخ وثائق الهوية، والملفات التي تحفظها هنا، والحفظ، "
                           "والأقراص للقراءة فقط، ما دامت خزنتك مفتوحة. غيّره من الإعدادات، التطبيقات والأدوات."));
    }
    out.buttons.append({VaultL::t(QStringLiteral("Allow once"), QStringLiteral("اسمح مرة واحدة")), C::once});
    if (BridgeGate::takesAllowance(q.command) && !q.stranger)
        out.buttons.append(
            {VaultL::t(QStringLiteral("Allow for 10 minutes"), QStringLiteral("اسمح لمدة 10 دقائق")), C::tenMinutes});
    out.buttons.append({VaultL::t(QStringLiteral("Don't allow"), QStringLiteral("لا تسمح")), C::no});
    return out;
}

QNAlertDialog* make(const Question& question, QWidget* parent)
{
    const Texts t = texts(question);
    auto* alert = new QNAlertDialog(t.title, t.detail, parent);
    alert->setStyle(QNAlertDialog::Style::warning);
    for (const auto& [title, choice] : t.buttons) {
        QNButton* button = alert->addButton(title);
        if (choice == BridgeGate::Choice::no)
            alert->setKey(button, QKeySequence(Qt::Key_Escape));
    }
    if (!alert->buttons().isEmpty())
        alert->setKey(alert->buttons().first(), QKeySequence(Qt::Key_Return));
    // Up to four buttons in one row: the panel is as wide as they need, and as tall as its
    // wrapped texts are at that width, so no button or line is cut.
    const int width = qMax(560, alert->layout()->minimumSize().width());
    alert->setMinimumWidth(width);
    alert->resize(width, alert->heightForWidth(width));
    return alert;
}

namespace {

// A program waits on the panel, so the person must see it: it comes in front of whatever they
// are using, and when the window manager keeps it back, a desktop notice says who is waiting.
QCoro::Task<void> comeForward(QPointer<QNAlertDialog> alert, QString who)
{
    const bool forward = co_await WindowForward::bring(QPointer<QWidget>(alert.data()));
    if (forward || !alert || !alert->isVisible())
        co_return;
    const QString name = VaultL::isolated(who);
    DesktopNotice::post(VaultL::t(QStringLiteral("Quenor Rariv is asking you something"),
                            QStringLiteral("يسألك \u2068Quenor Rariv\u2069 عن أمر")),
        VaultL::t(name + QStringLiteral(" is waiting for your answer. Open Quenor Rariv to answer it."),
            name + QStringLiteral(" ينتظر جوابك. افتح \u2068Quenor Rariv\u2069 لتجيب.")));
}

} // namespace

QCoro::Task<BridgeGate::Choice> ask(Question question, QWidget* window)
{
    const Texts t = texts(question);
    if (question.cancel && question.cancel->cancelled)
        co_return BridgeGate::Choice::no;
    QPointer<QNAlertDialog> alert = make(question, window);
    // The answer arrives from the alert's own answering, which ends in its deletion: the waiting
    // coroutine resumes afterwards, from the event loop.
    auto response = std::make_shared<int>(0);
    QTimer answered;
    answered.setSingleShot(true);
    // Above other programs' windows while it waits, as a floating panel is.
    alert->setWindowFlag(Qt::WindowStaysOnTopHint);
    alert->begin(window, [response, &answered](int r) {
        *response = r;
        answered.start(0);
    });
    if (!OffScreen::on()) {
        auto forward = comeForward(alert, question.browser ? *question.browser : question.name);
        Q_UNUSED(forward);
    }
    if (question.cancel) {
        question.cancel->close = [alert] {
            if (alert)
                alert->answer(0);
        };
    }
    co_await nextTimeout(&answered);
    if (question.cancel)
        question.cancel->close = nullptr;
    const qsizetype index = *response - QNAlertDialog::firstButton;
    if (index < 0 || index >= t.buttons.size())
        co_return BridgeGate::Choice::no;
    co_return t.buttons.at(index).second;
}

} // namespace AskPanel
