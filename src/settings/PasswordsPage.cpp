// The Passwords page: offering to save passwords in browsers, the sites where it never offers, and
// the daily look for passwords that are not in the Rariv yet.
#include "app/launch/AppConfig.h"
#include "app/views/Card.h"
#include "app/views/IconTile.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "bridge/commands/BrowserFamilies.h"
#include "detail/Logo.h"
#include "text/VaultL.h"
#include "core/logins/VaultSaveLogin.h"
#include "design/controls/QNSettingRow.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsPages.h"
#include "settings/SettingsPagesKit.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace SettingsPagesKit;

namespace {

// Keys in AppConfig::defaults(): the first holds the switch, the second the time of the last look,
// read below as seconds since the epoch.
const QString dailyKey = QStringLiteral("scan.daily");
const QString lastKey = QStringLiteral("scan.last");

// Declared early because the two functions need each other: a row's Remove button calls
// removeNever(), which fills the list again with new rows and new buttons.
void fillNeverList(QWidget* list);

void removeNever(QWidget* list, const QString& host)
{
    PasswordSaving* saving = SettingsPages::seams().passwordSaving();
    if (!saving || host.isEmpty())
        return;
    // The list is changed as a local copy and then stored whole. Without setNever() the removal
    // would not reach the saved settings.
    VaultNeverSave never = saving->never();
    never.remove(host);
    saving->setNever(never);
    // This rebuild also discards the row whose button is being clicked right now, which works
    // because fillNeverList() deletes rows later, not at once.
    fillNeverList(list);
}

// Empties the list and builds it again from the stored sites, so it serves both the first fill and
// each refresh. The list must already have a QVBoxLayout, as passwordsSection() gives it, because
// the cast below doesn't check.
void fillNeverList(QWidget* list)
{
    auto* layout = static_cast<QVBoxLayout*>(list->layout());
    // takeAt() hands over the layout item but frees neither it nor its widget, so both are dealt
    // with here. The widget waits for the event loop, since its button's click handler may still
    // be running; the item can go at once.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* view = item->widget())
            view->deleteLater();
        delete item;
    }
    PasswordSaving* saving = SettingsPages::seams().passwordSaving();
    // With no PasswordSaving the list counts as empty, so the hint below is shown instead of rows.
    const QStringList hosts = saving ? saving->never().sites : QStringList();
    if (hosts.isEmpty()) {
        WrapLabel* none = UI::label(lt("No sites. Choose Never for this site on the bubble, and the site shows here.",
                                        "لا مواقع. اختر «أبداً لهذا الموقع» في الفقاعة، فيظهر الموقع هنا."),
            QNType::Role::footnote, QFont::Normal, QN::text3(), 2);
        none->setObjectName(QStringLiteral("neverNone"));
        layout->addWidget(none);
        return;
    }
    QPointer<QWidget> guard(list);
    for (const QString& host : hosts) {
        // The site's logo as a login of it would show it, else its letters.
        QWidget* logo = logoView(Logo::forSite(host, 22), host);
        QNButton* remove = quietButton(lt("Remove", "أزِل"),
            lt("Offer to save passwords on ", "اعرض حفظ كلمات المرور في ") + host + lt(" again", " مجدداً"));
        remove->setObjectName(QStringLiteral("neverRemove"));
        remove->setProperty("host", host);
        // The list is the context, so the connection also ends with it. The host is captured by
        // value because hosts is gone once this function returns.
        QObject::connect(remove, &QAbstractButton::clicked, list, [guard, host] {
            if (guard)
                removeNever(guard, host);
        });
        QWidget* row = line({logo, UI::label(host, QNType::Role::body, QFont::Medium, QN::text(), 2)}, remove);
        row->setObjectName(QStringLiteral("neverRow"));
        layout->addWidget(row);
    }
}

} // namespace

namespace SettingsPages {

// The true is the fallback for when no choice has been stored, so the daily look starts out
// switched on.
bool dailyScanOn()
{
    return storedBool(dailyKey, true);
}

// The choice is stored before the scan is started, so whatever the seam starts can already read
// the new value. Switching off just stores false; no seam is called for it.
void setDailyScanOn(bool on)
{
    AppConfig::defaults().setValue(dailyKey, on);
    if (on && seams().startDailyScan)
        seams().startDailyScan();
}

// Gives no date when the value is absent, isn't a number, or is zero or less; the page then says
// "Not looked yet."
std::optional<QDateTime> dailyScanLast()
{
    bool ok = false;
    const double seconds = AppConfig::defaults().value(lastKey).toDouble(&ok);
    if (!ok || seconds <= 0)
        return std::nullopt;
    // Multiplied before the cast so that part seconds survive: 1700000000.5 becomes 1700000000500
    // ms. Casting first would drop the half second.
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000));
}

void passwordsSection(SettingsWindow& sheet)
{
    // Null when saving isn't available; the switch is then shown off and disabled, not left out.
    PasswordSaving* saving = seams().passwordSaving();
    QNSwitch* offer = toggle(saving && saving->isOn(),
        lt("Offer to save passwords when you sign in or sign up in Chrome, Brave, Edge or Firefox",
            "اعرض حفظ كلمات المرور عند تسجيل الدخول أو إنشاء حساب في Chrome أو Brave أو Edge أو Firefox"),
        lt("Offer to save passwords", "اعرض حفظ كلمات المرور"), [](bool on) {
            // Asks for the object again at each change instead of keeping the pointer from when
            // the page was built, so a null by then is simply ignored.
            if (PasswordSaving* current = seams().passwordSaving())
                current->setOn(on);
        });
    offer->setObjectName(QStringLiteral("offerToSave"));
    offer->setEnabled(saving != nullptr);
    sheet.add(card(QStringLiteral("key.viewfinder"), lt("Offer to save passwords", "اعرض حفظ كلمات المرور"),
                  lt("After you sign in or make an account in Chrome, Brave, Edge or Firefox, Rariv asks to save the "
                     "password, or to update it when it changed. New-password boxes get a strong password from Rariv.",
                      "بعد تسجيل الدخول أو إنشاء حساب في Chrome أو Brave أو Edge أو Firefox، تسألك الخزنة إن كنت تريد "
                      "حفظ كلمة المرور، أو تحديثها إن تغيّرت. وتضع الخزنة كلمة مرور قوية في خانات كلمة المرور الجديدة."),
                  offer, 3, Qt::AlignTop),
        QNSpace::l, true);

    sheet.add(UI::overline(lt("Never saved on", "لا يُحفظ أبداً في")), 6, true);
    // This container keeps its place on the page while fillNeverList() swaps its children. That is
    // why removing a site needs no rebuild of the whole sheet.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("neverList"));
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(6);
    sheet.add(list, QNSpace::m, true);
    // Has to follow the creation of listLayout, which it takes from the widget.
    fillNeverList(list);

    sheet.add(UI::label(lt("In other browsers and in apps, save a new login right on the fill card.",
                            "في المتصفحات الأخرى وفي التطبيقات، احفظ تسجيل الدخول الجديد مباشرة من بطاقة الملء."),
                  QNType::Role::footnote, QFont::Normal, QN::text2(), 2),
        QNSpace::l, true);

    // Read once as the page is built, so a look that ends while the page is open doesn't change
    // the text.
    const std::optional<QDateTime> last = dailyScanLast();
    const QString lastText = last ? lt("Last looked ", "آخر بحث ") + UI::when(*last) + QStringLiteral(".")
                                  : lt("Not looked yet.", "لم يُبحث بعد.");
    QNSwitch* daily = toggle(dailyScanOn(),
        lt("Look in your files once a day for passwords that aren't in your Rariv yet",
            "ابحث في ملفاتك مرة يومياً عن كلمات مرور ليست في خزنتك بعد"),
        lt("Look for new passwords every day", "ابحث عن كلمات مرور جديدة كل يوم"), [](bool on) { setDailyScanOn(on); });
    daily->setObjectName(QStringLiteral("dailyScan"));
    // The description ends in a space in both languages because lastText is joined straight onto
    // it.
    QWidget* scanCard = card(QStringLiteral("sparkle.magnifyingglass"),
        lt("Look for new passwords every day", "ابحث عن كلمات مرور جديدة كل يوم"),
        lt("Once a day, Rariv reads the files on your Desktop, in Documents and in Downloads on this "
           "computer, and tells you about passwords and keys that aren't in your Rariv yet. Nothing is saved until "
           "you tick it. ",
            "مرة يومياً، تقرأ الخزنة الملفات في سطح المكتب والمستندات والتنزيلات على هذا الحاسوب، وتخبرك "
            "بكلمات المرور والمفاتيح التي ليست في خزنتك بعد. لا يُحفظ شيء حتى تضع علامة عليه. ")
            + lastText,
        daily, 4, Qt::AlignTop);
    scanCard->setObjectName(QStringLiteral("dailyCard"));
    sheet.add(scanCard, std::nullopt, true);
}

} // namespace SettingsPages
