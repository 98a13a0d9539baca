// The devices block of the Security page: every computer and phone the vault is open on, with a
// Remove button for each one but this computer. Removing marks the device's record; the device
// learns it at its next check-in, locks and turns its quick unlock off.
#include "app/session/VaultSession.h"
#include "app/views/Card.h"
#include "app/views/IconTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/account/VaultDevices.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "settings/SettingsWindow.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

using VaultL::lt;

QString idOf(const VaultEntry& entry)
{
    return entry.id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

void SettingsWindow::devicesSection()
{
    const Services& live = services();
    if (!live.session)
        return;
    const QList<SessionTypes::DeviceEntry>& devices = live.session->snapshot().devices;
    if (devices.isEmpty())
        return;
    const QString here = VaultSession::thisComputer().id;
    const double now = live.clock.since2001();

    QList<QWidget*> lines;
    lines.append(UI::label(lt("Your devices", "أجهزتك"), QNType::Role::body, QFont::DemiBold));
    // A computer here unlocks with its fingerprint check or a PIN; there is no face to speak of.
    lines.append(UI::label(lt("Changes on one show on the others within seconds. Removing one locks it and turns off "
                              "its fingerprint unlock and PIN the next time it's online.",
                               "التغييرات على أحدها تظهر على البقية خلال ثوانٍ. إزالة جهاز تقفله وتوقف فيه فتح القفل "
                               "بالبصمة والرقم السري في المرة القادمة التي يتصل فيها."),
        QNType::Role::footnote, QFont::Normal, QN::text2(), 3));
    for (const SessionTypes::DeviceEntry& pair : devices) {
        const SessionTypes::Device& device = pair.device;
        const bool isHere = device.id == here;
        const QString status = isHere
            ? lt("This computer, in use now", "هذا الحاسوب، قيد الاستخدام الآن")
            : VaultL::t(QStringLiteral("Last open ") + VaultTime::relative(device.seen, now, QStringLiteral("en_GB")),
                QStringLiteral("آخر فتح ") + VaultTime::relative(device.seen, now, QStringLiteral("ar")));
        // A device that reports no model shows its status alone, without a dangling separator.
        const QString line = device.model.isEmpty() ? status : status + VaultL::dot() + device.model;
        WrapLabel* statusLine = UI::label(line, QNType::Role::caption, QFont::Normal, QN::text3());
        statusLine->setObjectName(QStringLiteral("deviceStatus"));

        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("deviceRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(int(QNSpace::m));
        layout->addWidget(new IconTile(VaultDevices::symbol(VaultDevices::Kind(int(device.kind))), 28));
        layout->addWidget(UI::stack({UI::label(device.name, QNType::Role::body, QFont::Medium), statusLine}, 1));
        layout->addStretch(1);
        if (!isHere) {
            auto* remove = new QNButton(lt("Remove…", "أزل…"), QNButton::Kind::danger, QNButton::Size::small);
            remove->setObjectName(QStringLiteral("removeDevice"));
            remove->setProperty("device", idOf(pair.entry));
            connect(remove, &QAbstractButton::clicked, this, [this, remove] { removeDevice(remove); });
            layout->addWidget(remove);
        }
        lines.append(row);
    }

    auto* card = new Card(QN::fill(), QNRadius::card);
    card->setObjectName(QStringLiteral("devices"));
    // Every line as wide as the card, so each Remove button stands at the trailing edge.
    auto* stack = new QWidget;
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (QWidget* line : lines)
        column->addWidget(line);
    UI::pin(stack, card, QNSpace::l);
    add(card, QNSpace::m, true);
}

void SettingsWindow::removeDevice(QAbstractButton* button)
{
    const QString id = button ? button->property("device").toString() : QString();
    const Services& live = services();
    if (id.isEmpty() || !live.session)
        return;
    // The list may have changed since the window was built: look the device up afresh.
    std::optional<SessionTypes::DeviceEntry> found;
    for (const SessionTypes::DeviceEntry& pair : live.session->snapshot().devices)
        if (idOf(pair.entry) == id)
            found = pair;
    if (!found)
        return;
    QNAlertDialog* alert = QNAlert::make(VaultL::t(QStringLiteral("Remove ") + found->device.name + QStringLiteral("?"),
                                             QStringLiteral("إزالة ") + found->device.name + QStringLiteral("؟")),
        lt("It locks and needs your Rariv password the next time it's online. For a lost device that may stay "
           "offline, also change your Rariv password.",
            "يُقفل ويحتاج كلمة مرور الخزنة في المرة القادمة التي يتصل فيها. لجهاز مفقود قد يبقى غير متصل، غيّر أيضاً "
            "كلمة مرور الخزنة."),
        lt("Remove", "أزل"), QNWords::cancel(), true, QNTone::danger, this);
    alert->setObjectName(QStringLiteral("removeDeviceAlert"));
    QPointer<SettingsWindow> self(this);
    alert->begin(this, [self, id](int response) {
        if (!self)
            return;
        if (response != QNAlertDialog::firstButton) {
            Q_EMIT self->settled();
            return;
        }
        self->removeDeviceTask(id);
    });
}

QCoro::Task<void> SettingsWindow::removeDeviceTask(QString id)
{
    QPointer<SettingsWindow> self(this);
    VaultSession* session = services().session;
    std::optional<VaultEntry> entry;
    for (const SessionTypes::DeviceEntry& pair : session->snapshot().devices)
        if (idOf(pair.entry) == id)
            entry = pair.entry;
    if (!entry)
        co_return;
    try {
        co_await session->removeDevice(*entry);
        if (self)
            self->show(Section::security);
    } catch (const VaultError& error) {
        Toast::warn(error.shown());
    } catch (const std::exception& error) {
        // A library's own words are English: the Arabic says what failed without them.
        Toast::warn(VaultL::isArabic() ? QStringLiteral("تعذّرت إزالة الجهاز. حاول مجدداً.")
                                       : QString::fromUtf8(error.what()));
    }
    if (self)
        Q_EMIT self->settled();
}
