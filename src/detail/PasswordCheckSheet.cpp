/*
 * Checks one password for strength, reuse and known leaks and shows the answers in three rows of a
 * sheet. present creates the sheet, shows it and starts run, which works in two passes. The first
 * compares the password with a snapshot of the vault on a pool thread and fills the strength and
 * reuse rows; the second asks the leak service and fills the last row. The person can close the
 * sheet during either wait, so run must test that it still exists after each one before touching a
 * member.
 */
#include "detail/PasswordCheckSheet.h"

#include "app/session/VaultSession.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/tokens/QNType.h"
#include "health/HaveIBeenPwned.h"
#include "health/VaultHealth.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPointer>
#include <QtConcurrent>

namespace {

// Strength and reuse only. Without the leak look-up checkOne never suspends, so the task has
// finished by the time the call returns and this runs whole on the pool thread.
VaultHealth::PasswordReport offline(
    QString password, QList<VaultEntry> entries, std::optional<QUuid> excluding, std::optional<QString> site)
{
    VaultHealth::PasswordReport report;
    auto run = [&]() -> QCoro::Task<void> {
        report = co_await VaultHealth::checkOne(password, entries, excluding, site, false);
    };
    // The returned task can be dropped because QCoro starts a task at once and this one ends
    // before the next line. The lambda writes to a local by reference, so a check that did suspend
    // would give an unfilled report here and later write to a variable that is gone.
    run();
    return report;
}

} // namespace

VaultHealth::RangeFetch& PasswordCheckSheet::fetch()
{
    // One function for the whole process, handed out by reference so that a caller can put another
    // in its place.
    static VaultHealth::RangeFetch range = [](QString prefix) -> QCoro::Task<QString> {
        // Pictures and the demo run without a network: one padding line, so nothing is leaked.
        if (OffScreen::on())
            co_return QStringLiteral("00000000000000000000000000000000000:0");
        co_return co_await HaveIBeenPwned::range(std::move(prefix));
    };
    return range;
}

PasswordCheckSheet::PasswordCheckSheet(VaultSession& session)
    : Sheet(600, VaultL::t(QStringLiteral("Check this password"), QStringLiteral("افحص كلمة المرور هذه")),
        VaultL::t(QStringLiteral("Only 5 characters of the password's fingerprint leave this computer for the leak "
                                 "check. The password itself never does."),
            QStringLiteral("لا يغادر هذا الحاسوب إلا 5 أحرف من بصمة كلمة المرور لفحص التسريبات. أما كلمة المرور "
                           "نفسها فلا تغادره أبداً.")))
    , m_session(session)
{
    m_strength = row(VaultL::t(QStringLiteral("Strength"), QStringLiteral("القوة")), QStringLiteral("lock.fill"));
    m_reuse = row(VaultL::t(QStringLiteral("Used elsewhere"), QStringLiteral("مستخدمة في مكان آخر")),
        QStringLiteral("arrow.triangle.2.circlepath"));
    m_leak = row(VaultL::t(QStringLiteral("Known leaks"), QStringLiteral("التسريبات المعروفة")),
        QStringLiteral("exclamationmark.shield.fill"));
    // The rows go in with their "Checking" text, so the sheet is complete before any result
    // arrives.
    for (const Row* each : {&m_strength, &m_reuse, &m_leak})
        add(each->view, std::nullopt, true);
    QNButton* done = UI::button(VaultL::t(QStringLiteral("Done"), QStringLiteral("تم")), true);
    done->setToolTip(VaultL::t(QStringLiteral("Close"), QStringLiteral("إغلاق")));
    connect(done, &QAbstractButton::clicked, this, &Sheet::dismiss);
    // There is nothing to confirm or undo, so the single button serves as both the cancel and the
    // default button.
    markCancel(done);
    addButtons({done});
    done->setDefault(true);
}

PasswordCheckSheet::Row PasswordCheckSheet::row(const QString& title, const QString& symbol)
{
    // A row is just pointers to widgets. run later changes the answer and the icon in place, so
    // both must stay alive as long as the sheet.
    Row made;
    made.icon = UI::symbol(symbol, 15, QN::text2());
    made.icon->setToolTip(title);
    made.icon->setFixedWidth(22);
    made.answer = UI::label(VaultL::t(QStringLiteral("Checking"), QStringLiteral("جارٍ الفحص")));
    // The answers that replace this word are whole sentences and need to wrap.
    UI::wrap(made.answer);
    QWidget* column = UI::stack({UI::label(title.toUpper(), QNType::Role::caption, QFont::DemiBold, QN::text3()),
                                    made.answer},
        3);
    made.view = UI::stack({made.icon, column}, QNSpace::m, false, Qt::AlignTop);
    // Item 1 is the text column; it takes the spare width while the icon keeps its fixed 22. The
    // cast relies on UI::stack using a box layout.
    static_cast<QBoxLayout*>(made.view->layout())->setStretch(1, 1);
    return made;
}

PasswordCheckSheet* PasswordCheckSheet::present(
    const QString& password, std::optional<QUuid> excluding, std::optional<QString> site, QWidget* over)
{
    return present(password, excluding, std::move(site), over, VaultSession::shared());
}

PasswordCheckSheet* PasswordCheckSheet::present(const QString& password, std::optional<QUuid> excluding,
    std::optional<QString> site, QWidget* over, VaultSession& session)
{
    auto* sheet = new PasswordCheckSheet(session);
    // The base class must be named, because this class's own static present functions hide the one
    // it inherits.
    sheet->Sheet::present(over);
    // Started last and not awaited: run gives control back at its first wait, so the caller
    // receives a sheet that is still checking.
    sheet->run(password, excluding, std::move(site));
    return sheet;
}

QString PasswordCheckSheet::strengthText(int strength, bool weak)
{
    const QString word = VaultHealth::strengthWord(strength);
    // Weakness is tested before the number, so a weak password gets the warning whatever its
    // strength. Otherwise 3 gets the advice to go longer and 4 the closing praise.
    if (weak)
        return word
            + VaultL::t(QStringLiteral(": short or common, easy to guess. Make one with Rariv instead."),
                QStringLiteral(": قصيرة أو شائعة، يسهل تخمينها. أنشئ واحدة بـ Rariv بدلاً منها."));
    if (strength < 4)
        return word
            + VaultL::t(QStringLiteral(": longer is stronger. 20 characters made by Rariv is best."),
                QStringLiteral(": الأطول أقوى. أفضلها 20 حرفاً ينشئها Rariv."));
    return word + VaultL::t(QStringLiteral(": long and varied."), QStringLiteral(": طويلة ومتنوعة."));
}

QString PasswordCheckSheet::reuseText(const QStringList& titles)
{
    if (titles.isEmpty())
        return VaultL::t(QStringLiteral("Not used on any other login in your Rariv."),
            QStringLiteral("غير مستخدمة في أي تسجيل دخول آخر في Rariv الخاص بك."));
    // Titles come from outside: each keeps its own direction inside the sentence.
    QStringList isolated;
    // The first mark lets a title's own letters set its direction and the second ends that. They
    // must stay paired, or the text after a title would be drawn into its direction.
    for (const QString& title : titles)
        isolated.append(QChar(0x2068) + title + QChar(0x2069));
    const QString list = isolated.join(VaultL::t(QStringLiteral(", "), QStringLiteral("، ")));
    return VaultL::t(QStringLiteral("Also used on ") + list + QStringLiteral(". Give each site its own password."),
        QStringLiteral("مستخدمة أيضاً في ") + list + QStringLiteral(". اجعل لكل موقع كلمة مرور خاصة به."));
}

QString PasswordCheckSheet::leakText(std::optional<bool> leaked)
{
    // No value means that no answer came, which must stay apart from false: a failed look-up may
    // not read as a password that wasn't found.
    if (!leaked)
        return VaultL::t(QStringLiteral("Couldn't reach the leak check. Try again when you're online."),
            QStringLiteral("تعذّر الوصول إلى فحص التسريبات. حاول مجدداً عندما تكون متصلاً بالإنترنت."));
    if (*leaked)
        return VaultL::t(QStringLiteral("Found in a known leak. Change it now, on every site that uses it."),
            QStringLiteral("وُجدت في تسريب معروف. غيّرها الآن، في كل موقع يستخدمها."));
    return VaultL::t(QStringLiteral("Not found in known leaks."), QStringLiteral("لم تُوجد في التسريبات المعروفة."));
}

QCoro::Task<void> PasswordCheckSheet::run(QString password, std::optional<QUuid> excluding, std::optional<QString> site)
{
    // Taken before the first wait, while the sheet surely exists; afterwards this pointer is the
    // only way to tell whether the members may be used. The parameters are taken by value because
    // run outlives the call that started it.
    QPointer<PasswordCheckSheet> self(this);
    // Read here, before the work moves to the pool thread, so that thread has its own list and
    // never touches the session.
    const QList<VaultEntry> entries = m_session.snapshot().entries;
    const VaultHealth::PasswordReport report
        = co_await QtConcurrent::run(offline, password, entries, excluding, std::move(site));
    // A sheet closed meanwhile is gone; the check simply ends.
    if (!self)
        co_return;
    m_strength.answer->setText(strengthText(report.strength, report.weak));
    // The colour follows the number alone: 0 to 2 warn, while 3 already counts as good even though
    // its text still suggests a longer password.
    m_strength.icon->setColor(report.strength < 3 ? QN::warn() : QN::ok());
    m_reuse.answer->setText(reuseText(report.reusedOn));
    m_reuse.icon->setColor(report.reusedOn.isEmpty() ? QN::ok() : QN::warn());
    m_leak.answer->setText(VaultL::t(QStringLiteral("Checking known leaks"), QStringLiteral("جارٍ فحص التسريبات المعروفة")));
    m_leak.icon->setColor(QN::text2());

    // Copied, so putting another function in place during the wait doesn't affect a look-up
    // already under way.
    const VaultHealth::RangeFetch ask = fetch();
    // No entries, exclusion or site are passed, because only the leak answer is read from this
    // second report; the first pass has already filled the other two rows.
    const VaultHealth::PasswordReport leaks
        = co_await VaultHealth::checkOne(password, {}, std::nullopt, std::nullopt, true, ask);
    if (!self)
        co_return;
    m_leak.answer->setText(leakText(leaks.leaked));
    // Without an answer the icon keeps the neutral colour set before the look-up, neither good nor
    // bad.
    if (leaks.leaked)
        m_leak.icon->setColor(*leaks.leaked ? QN::warn() : QN::ok());
    // Called once the last answer is in, since the texts now differ in length from the
    // placeholders the sheet opened with.
    fit();
}
