// The drive sign-ins block of the Apps and tools page: one group per drive provider, the
// read-only sign-ins kept for Quenor Ostrim under it, with adding and signing out.
#include "app/main/MainViewHost.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "detail/Logo.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsPages.h"
#include "settings/SettingsPagesKit.h"

#include <QPointer>

using namespace SettingsPagesKit;

namespace {

// Hands the provider's id to the signIn seam. Without that seam it returns before touching the
// sheet, so the settings stay open instead of closing for nothing.
void signInDrive(SettingsWindow* sheet, const QString& provider)
{
    const auto signIn = SettingsPages::seams().signIn;
    if (!signIn)
        return;
    // The owner is read while the sheet is still up, since the sheet isn't used again after
    // dismiss(). The QPointer turns null if the owner is destroyed in between.
    QPointer<QWidget> parent = sheet->owner();
    sheet->dismiss();
    signIn(provider, parent);
}

// The signOut seam gives back the sign-in it removed, and that value is what the undo later
// restores. An empty key, an unset seam or an empty result ends here with the sheet still open and
// no message.
void signOutDrive(SettingsWindow* sheet, const QString& key, const QString& name)
{
    const SettingsPages::Seams& seams = SettingsPages::seams();
    if (key.isEmpty() || !seams.signOut)
        return;
    const std::optional<SettingsPages::DriveSignIn> removed = seams.signOut(key);
    if (!removed)
        return;
    sheet->dismiss();
    // The sign-out has already happened by now. Without a main view just the undo offer is lost.
    MainViewHost* main = SettingsWindow::services().mainView ? SettingsWindow::services().mainView() : nullptr;
    if (!main)
        return;
    // A copy of its own for the undo, which can run long after this function and its optional are
    // gone.
    const SettingsPages::DriveSignIn back = *removed;
    // Both values go into one arg() call, which fills the places in a single pass, so a label that
    // itself contains "%1" is left as it is. Numbered places also let the Arabic text put %2
    // before %1 with the same argument order.
    main->offerUndo(
        VaultL::t(QStringLiteral("Signed out of %1 as %2 on this computer. Nothing changed in the account.")
                      .arg(name, back.label),
            QStringLiteral("سُجّل خروج %2 من %1 على هذا الحاسوب. لم يتغيّر شيء في الحساب.").arg(name, back.label)),
        [back]() -> QCoro::Task<void> {
            // The seam is looked up when the undo runs, not when it is offered. If it is unset
            // then, the undo does nothing.
            if (SettingsPages::seams().putBack)
                SettingsPages::seams().putBack(back);
            co_return;
        });
}

} // namespace

namespace SettingsPages {

// Each entry holds the id passed to the seams, the name people see and the brand used for the
// logo. They can differ: "microsoft" is shown as OneDrive with the Microsoft logo. The list order
// is the order of the groups on the page.
QList<DriveProvider> driveProviders()
{
    return {{QStringLiteral("google"), QStringLiteral("Google Drive"), QStringLiteral("Google")},
        {QStringLiteral("microsoft"), QStringLiteral("OneDrive"), QStringLiteral("Microsoft")},
        {QStringLiteral("dropbox"), QStringLiteral("Dropbox"), QStringLiteral("Dropbox")}};
}

// Rows are built once from what the seams report at that moment, and nothing here refreshes them.
// A sign-in or sign-out that goes ahead dismisses the sheet, so it doesn't stay up with old rows.
void drivesSection(SettingsWindow& sheet)
{
    sheet.add(UI::overline(lt("Drives for Quenor Ostrim", "مساحات التخزين لـ Quenor Ostrim")), 6, true);
    sheet.add(
        UI::label(lt("Read-only, so Quenor Ostrim can open a drive link you send it. To tidy a drive, use Quenor "
                     "Morrel. It has its own sign-in.",
                      "للقراءة فقط، ليتمكن Quenor Ostrim من فتح رابط تخزين ترسله إليه. لترتيب مساحة تخزين، استخدم "
                      "Quenor Morrel. له تسجيل دخول خاص به."),
            QNType::Role::footnote, QFont::Normal, QN::text2(), 2),
        QNSpace::s, true);
    QPointer<SettingsWindow> guard(&sheet);
    for (const DriveProvider& provider : driveProviders()) {
        const QList<DriveSignIn> signIns = seams().signIns ? seams().signIns(provider.rawValue) : QList<DriveSignIn>();
        // Needs both the seam that starts a sign-in and a yes for this provider. The order
        // matters: an unset canSignIn stops the test before it would be called.
        const bool can = seams().canSignIn && seams().signIn && seams().canSignIn(provider.rawValue);
        const int n = int(signIns.size());
        // Kept accounts come before ability: two accounts show as a count even when can is false.
        // With none, can decides between "Not signed in" and "Not in this build". Arabic needs
        // separate noun forms for one, two, a few and many, hence the four strings.
        const QString status = n > 0 ? VaultL::count(n, QStringLiteral("account"), QStringLiteral("accounts"),
                                   {QStringLiteral("حساب واحد"), QStringLiteral("حسابان"), QStringLiteral("حسابات"),
                                       QStringLiteral("حساباً")})
            : can                    ? lt("Not signed in", "لم يُسجَّل الدخول")
                                     : lt("Not in this build", "ليس في هذا الإصدار");
        // The title follows the number of accounts, the longer text follows can, so a disabled
        // button still says why.
        QNButton* add
            = quietButton(n == 0 ? lt("Add account", "أضف حساباً") : lt("Add another account", "أضف حساباً آخر"),
                can ? VaultL::t(
                    QStringLiteral("Sign in to %1 in your browser, read-only, for Quenor Ostrim. Each account is "
                                   "kept on this computer")
                        .arg(provider.name),
                    QStringLiteral("سجّل الدخول إلى %1 في متصفحك، للقراءة فقط، لـ Quenor Ostrim. يُحفظ كل حساب على "
                                   "هذا الحاسوب")
                        .arg(provider.name))
                    : VaultL::t(QStringLiteral("This copy of Rariv can't sign in to %1 yet").arg(provider.name),
                        QStringLiteral("لا تستطيع هذه النسخة من الخزنة تسجيل الدخول إلى %1 بعد").arg(provider.name)));
        add->setObjectName(QStringLiteral("addDrive"));
        add->setProperty("provider", provider.rawValue);
        add->setEnabled(can);
        // The provider belongs to a list that is gone after the loop, while the click comes later,
        // so the handler captures its own copy.
        const QString raw = provider.rawValue;
        QObject::connect(add, &QAbstractButton::clicked, add, [guard, raw] {
            if (guard)
                signInDrive(guard, raw);
        });
        QWidget* logo = logoView(Logo::brand(provider.brand, 22), provider.name);
        WrapLabel* statusLabel = UI::label(status, QNType::Role::footnote, QFont::Normal, QN::text3());
        statusLabel->setObjectName(QStringLiteral("driveStatus"));
        sheet.add(line({logo, UI::label(provider.name, QNType::Role::body, QFont::Medium), statusLabel}, add),
            std::nullopt, true);
        // Runs whatever can says, so accounts already kept can be signed out even where a new
        // sign-in isn't possible.
        for (const DriveSignIn& signIn : signIns) {
            // As wide as the 22 asked for the provider's logo, so the account label starts below
            // the provider's name.
            auto* gap = new QWidget;
            gap->setFixedWidth(22);
            QNButton* out = quietButton(lt("Sign out", "تسجيل الخروج"),
                VaultL::t(QStringLiteral("Sign out of %1 as %2 on this computer. Nothing changes in the account")
                              .arg(provider.name, signIn.label),
                    QStringLiteral("سجّل خروج %2 من %1 على هذا الحاسوب. لا يتغيّر شيء في الحساب")
                        .arg(provider.name, signIn.label)));
            out->setObjectName(QStringLiteral("signOutDrive"));
            // Copied for the same reason as the id above: signIns ends with this turn of the outer
            // loop.
            const QString key = signIn.key;
            const QString name = provider.name;
            QObject::connect(out, &QAbstractButton::clicked, out, [guard, key, name] {
                if (guard)
                    signOutDrive(guard, key, name);
            });
            sheet.add(line({gap, UI::label(signIn.label, QNType::Role::body, QFont::Normal, QN::text2(), 2),
                               UI::label(lt("since ", "منذ ") + UI::when(signIn.since), QNType::Role::footnote,
                                   QFont::Normal, QN::text3())},
                          out),
                std::nullopt, true);
        }
    }
}

} // namespace SettingsPages
