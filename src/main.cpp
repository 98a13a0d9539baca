#include "app/account/AccountSignIn.h"
#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/launch/Application.h"
#include "app/session/VaultSession.h"
#include "bridge/BridgeLaunch.h"
#include "demo/VaultDemo.h"
#include "bridge/commands/BrowserFamilies.h"
#include "bridge/commands/agent/AgentBridge.h"
#include "detail/DetailSeams.h"
#include "bridge/commands/inline/InlineBridge.h"
#include "detail/ItemEditor.h"
#include "detail/Logo.h"
#include "fill/FillLaunch.h"
#include "fill/reach/FillReach.h"
#include "fill/engine/FillHelper.h"
#include "fill/card/FillPill.h"
#include "health/VaultHealth.h"
#include "health/VaultTidy.h"
#include "healthviews/CheckAllSheet.h"
#include "healthviews/CloseAccountsSheet.h"
#include "healthviews/FixRunSheet.h"
#include "healthviews/TidySheet.h"
#include "import/ImportLaunch.h"
#include "import/KeysSheet.h"
#include "import/sheets/ImportSheet.h"
#include "import/daily/DailyScan.h"
#include "import/sheets/NextSteps.h"
#include "import/sheets/NotesImportSheet.h"
#include "settings/PlansSheet.h"
#include "settings/SettingsLaunch.h"
#include "settings/SettingsPages.h"
#include "sharing/EmergencySheet.h"
#include "sharing/Family.h"
#include "sharing/PhoneLinkSheet.h"
#include "sharing/ProjectsSheet.h"
#include "sharing/RequestSheets.h"
#include "sharing/SharingLaunch.h"
#include "siblings/QuenorTavioLink.h"
#include "siblings/SiblingsLaunch.h"
#include "trash/TrashLaunch.h"
#include "trash/views/MacTrashView.h"
#include "update/QuenorUpdate.h"
#include "wallet/WalletLaunch.h"
#include "window/EmergencyKit.h"
#include "window/MainSeams.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

namespace {

// The health sheets and rules behind the main view's tidy-up, check, fix and close commands.
void plugHealth(MainSeams& seams)
{
    seams.tidyUp = [](QWidget* over) { TidySheet::openOver(over); };
    seams.checkAll = [](QWidget* over) { CheckAllSheet::openOver(over); };
    seams.fixOneByOne = [](QWidget* over) { FixRunSheet::openOver(over); };
    seams.closeUnused = [](QWidget* over) { CloseAccountsSheet::openOver(over); };
    seams.duplicates = [](const QList<VaultEntry>& entries) { return VaultTidy::duplicates(entries); };
    seams.merge = [](const QList<VaultEntry>& group) {
        const VaultTidy::Merged merged = VaultTidy::merge(group);
        return std::pair {merged.keep, merged.record};
    };
    seams.score = [](const QList<VaultEntry>& entries, const QList<VaultHealth::Finding>& findings) {
        return VaultHealth::score(entries, findings);
    };
    // The fix run reads the findings the session keeps, so it counts over the session.
    seams.fixable = [](const QList<VaultEntry>&) { return int(FixRunSheet::fixable(VaultSession::shared()).size()); };
    // A login's last use is where the browser bridge records it (seconds since 1970 there).
    constexpr double since1970 = 978307200;
    CloseAccountsSheet::seams().lastUsed = [](const VaultEntry& entry) -> std::optional<double> {
        const std::optional<double> at = PasswordSaving::lastUsed(AppConfig::defaults(), entry);
        return at ? std::optional<double>(*at - since1970) : std::nullopt;
    };
    CloseAccountsSheet::seams().noteUsed = [](const VaultEntry& entry) {
        BrowserHooks hooks;
        hooks.settings = [] () -> SettingsStore& { return AppConfig::defaults(); };
        PasswordSaving(hooks).noteUsed(entry);
    };
}

} // namespace

int main(int argc, char** argv)
{
    WelcomeView::makerEmail() = [] { return AccountSignIn::shared().email(); };
    AppShell::installShell();
    SiblingsLaunch::install();
    TrashLaunch::install();
    mainSeams().makeTrashBackup = [](QWidget* parent) -> QWidget* { return new MacTrashView(parent); };
    mainSeams().reloadTrashBackup = [](QWidget* view) {
        if (auto* trash = qobject_cast<MacTrashView*>(view))
            trash->reload();
    };
    BridgeLaunch::install();
    FillLaunch::install();
    // The floating button docks into the side-column app through its link.
    FillReach::liveServices().dock = FillReach::Dock {
        [](QPointF centre) { return QuenorTavioLink::shouldDock(centre); },
        [] { QuenorTavioLink::dock(); },
        [](std::function<void(bool docked, std::optional<QPointF> at)> changed) {
            QuenorTavioLink::start(
                [changed = std::move(changed)](bool hide, std::optional<QPointF> centre) { changed(hide, centre); });
        },
    };
    AgentBridge::appHooks().typeCode = [](QString code, QString site) { return FillHelper::shared().typeCode(code, site); };
    InlineHooks inlineHooks = InlineBridge::appHooks();
    inlineHooks.accessibilityTrusted = FillLaunch::desktopReady;
    inlineHooks.openAndSignIn = FillLaunch::openAndSignIn;
    InlineBridge::install(std::move(inlineHooks));
    FillHelper::adoptUnlocked() = [](bool loaded) {
        if (auto* window = dynamic_cast<VaultWindowController*>(AppDelegate::shared() ? AppDelegate::shared()->controller() : nullptr))
            window->adoptUnlocked(loaded);
    };
    QuenorUpdate::plugIn();
    PhoneLinkSheet::install();
    KeysSheet::install();
    mainSeams().bringInKeys = [](QWidget* over) { KeysSheet::openOver(over); };
    mainSeams().logo = detailSeams().logo = [](const VaultRecord& record) { return Logo::picture(record, 48); };
    KeysSheet::seams().serviceLogo = [](const QString& provider, int side) -> std::optional<QPixmap> {
        return Logo::service(provider, side);
    };
    FillPill::logos().site = [](const QString& host, qreal side) { return Logo::siteMark(host, side); };
    FillPill::logos().login = [](const VaultRecord& record, qreal side) { return Logo::picture(record, side); };
    ImportLaunch::install();
    WalletLaunch::install();
    mainSeams().bringIn = [](QWidget* over) { ImportSheet::openOver(over); };
    ImportSheet::seams().sourceLogo = [](ImportSheet::Source source, int side) -> std::optional<QPixmap> {
        return Logo::source(source, side);
    };
    NextSteps::seams().canSortProjects = [] { return bool(mainSeams().sortProjects); };
    mainSeams().bringInNotes = [](QWidget* over) { NotesImportSheet::openOver(over); };
    mainSeams().scanComputer = [](QWidget* over) { NotesImportSheet::openOver(over, true); };
    SettingsPages::seams().startDailyScan = [] { DailyScan::shared().start(); };
    mainSeams().provider = [](const VaultRecord& record) { return record.provider(); };
    mainSeams().editRecord = [](const VaultRecord& record, QWidget* over, MainSeams::Saved done) {
        EditorSheet::present(record, std::nullopt, over, std::move(done));
    };
    SettingsLaunch::install();
    PlansSheet::seams().saveKit
        = [](const QString& email, const SecretKey& key, QWidget* over) { EmergencyKit::save(email, key, over); };
    mainSeams().settings = [](QWidget* over) { PlansSheet::openOver(over); };
    mainSeams().plans = [](QWidget* over) { PlansSheet::openOver(over); };
    plugHealth(mainSeams());
    SharingLaunch::install();
    mainSeams().familyEmails = [] { return Family::emails(); };
    mainSeams().sortProjects = [](QWidget* over) { ProjectsSheet::openOver(over); };
    mainSeams().askSomeone = [](QWidget* over) { AskSheet::present(over); };
    PlansSheet::seams().emergency = [](QWidget* over) { EmergencySheet::openOver(over); };
    SettingsPages::seams().family = [](QWidget* over) { FamilySheet::openOver(over); };
    AppDelegate::launchSteps().runDemoIfAsked = &VaultDemo::runIfAsked;
    AppDelegate::setMainWindowFactory([] { return std::make_unique<VaultWindowController>(VaultSession::shared()); });
    return Application::run(argc, argv);
}
