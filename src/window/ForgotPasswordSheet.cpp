/*
 * Shows a sheet that explains what can be done without the password and turns the person's answer
 * into an awaited bool. ask builds the sheet and waits on Choice, which hands the sheet a callback
 * and also watches for its destruction. The button for a new Rariv leads through makeNew to true;
 * a sheet that goes away unanswered gives false.
 */
#include "window/ForgotPasswordSheet.h"

#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "design/controls/QNButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <memory>

ForgotPasswordSheet::ForgotPasswordSheet()
    : Sheet(560, VaultL::t(QStringLiteral("Forgot your password?"), QStringLiteral("نسيت كلمة السر؟")),
        VaultL::t(
            QStringLiteral("Nobody can reset it: not Quenor, not anyone. Your Rariv is locked on your computer with your "
                           "password and your Secret Key, and only the two together open it. That's what keeps "
                           "it yours."),
            QStringLiteral("لا أحد يستطيع إعادة تعيينها: لا Quenor ولا غيرها. خزنتك مقفلة على حاسوبك بكلمة سرك "
                           "ومفتاحك السري، ولا يفتحها إلا الاثنان معًا. وهذا ما يجعلها لك وحدك.")))
{
    add(point(QStringLiteral("person.badge.shield.checkmark"),
            VaultL::t(QStringLiteral("If you set up emergency access"), QStringLiteral("إن كنت أعددت وصول الطوارئ")),
            VaultL::t(
                QStringLiteral("Ask the person you trust to ask for your Rariv in their own Quenor Rariv. Once the "
                               "waiting days you chose have passed, they can open it and pass on what you need."),
                QStringLiteral("اطلب من الشخص الذي تثق به أن يطلب خزنتك من تطبيق Quenor Rariv لديه. بعد مرور أيام "
                               "الانتظار التي اخترتها، يستطيع فتحها وإيصال ما تحتاج إليه."))),
        std::nullopt, true);
    add(point(QStringLiteral("plus.circle"), VaultL::t(QStringLiteral("If you didn't"), QStringLiteral("إن لم تفعل")),
            VaultL::t(QStringLiteral("Make a new Rariv. This one stays locked, and nothing in it can be read."),
                QStringLiteral("أنشئ خزنة جديدة. تبقى هذه مقفلة، ولا يمكن قراءة شيء مما فيها."))),
        std::nullopt, true);

    QNButton* again
        = UI::button(VaultL::t(QStringLiteral("Make a new Rariv"), QStringLiteral("إنشاء خزنة جديدة")), false);
    again->setToolTip(
        VaultL::t(QStringLiteral("Start again with a new Rariv"), QStringLiteral("ابدأ من جديد بخزنة جديدة")));
    connect(again, &QPushButton::clicked, this, &ForgotPasswordSheet::makeNew);
    QNButton* ok = UI::button(VaultL::t(QStringLiteral("OK"), QStringLiteral("حسنًا")), true);
    ok->setToolTip(VaultL::t(QStringLiteral("Close"), QStringLiteral("إغلاق")));
    // Closing has no callback of its own: ask learns of it from the sheet's destruction.
    connect(ok, &QPushButton::clicked, this, &Sheet::dismiss);
    markCancel(ok);
    addButtons({again, ok});
}

namespace {

// The awaiter behind ask. It lives in the waiting coroutine's frame, so it can be gone as soon as
// that coroutine has been resumed and has run on.
struct Choice {
    ForgotPasswordSheet* sheet;
    QWidget* over;
    bool chosen = false;
    // The answer can only come from the sheet, so the coroutine always suspends.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Whichever comes first answers: the press, or the sheet going away without it.
        auto answered = std::make_shared<bool>(false);
        // Both signals hold a copy of this lambda and share one flag, as a coroutine may be
        // resumed only once per wait. The flag lives outside Choice and is read first: after a
        // press, the sheet's later destruction comes here when `this` may no longer exist.
        auto finish = [this, waiting, answered](bool made) {
            if (*answered)
                return;
            *answered = true;
            // Stored before resuming, because await_resume reads it at once.
            chosen = made;
            waiting.resume();
        };
        sheet->onNew = [finish] { finish(true); };
        // Connected before the sheet is presented, so its going away is noticed from the start.
        QObject::connect(sheet, &QObject::destroyed, [finish] { finish(false); });
        sheet->Sheet::present(over);
    }
    bool await_resume() const noexcept { return chosen; }
};

} // namespace

QCoro::Task<bool> ForgotPasswordSheet::ask(QWidget* over)
{
    auto* sheet = new ForgotPasswordSheet;
    // The sheet hangs from the window, not from the door it is asked over: it takes the door's
    // appearance and reading direction itself.
    if (over) {
        QN::setLook(sheet, QN::effectiveLook(over));
        sheet->setLayoutDirection(over->layoutDirection());
    }
    co_return co_await Choice {sheet, over};
}

void ForgotPasswordSheet::makeNew()
{
    // Taken before dismissing: the sheet lets itself go when it ends.
    std::function<void()> callback = std::move(onNew);
    // A moved-from std::function may still hold something. Cleared, a second press finds no
    // callback to run.
    onNew = nullptr;
    dismiss();
    // From here on only the local copy is used, as the sheet's members may be gone after dismiss.
    if (callback)
        callback();
}

QWidget* ForgotPasswordSheet::point(const QString& symbol, const QString& title, const QString& text)
{
    auto* row = new QWidget;
    auto* across = new QHBoxLayout(row);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(12);
    auto* mark = UI::symbol(symbol, 16, QN::accentText());
    // A fixed width for the symbol makes the texts of both points start at the same place, 22 + 12
    // = 34 pixels in, however wide the symbols are.
    mark->setFixedWidth(22);
    mark->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    across->addWidget(mark, 0, Qt::AlignTop);
    auto* lines = new QWidget;
    auto* down = new QVBoxLayout(lines);
    down->setContentsMargins(0, 0, 0, 0);
    down->setSpacing(2);
    down->addWidget(UI::label(title, QNType::Role::body, QFont::DemiBold, QN::text()));
    down->addWidget(UI::label(text, QNType::Role::footnote, QFont::Normal, QN::text2(), 3));
    across->addWidget(lines, 1, Qt::AlignTop);
    return row;
}
