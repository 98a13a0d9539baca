/*
 * Fills the hooks through which the main window and the detail view reach the wallet's editor,
 * import sheet and card faces, so those callers need only the hook signatures. It also ties the
 * reader helper's life to the session, through a launch step that runs after any step set earlier.
 */
#include "wallet/WalletLaunch.h"

#include "app/launch/AppDelegate.h"
#include "app/main/MainSeams.h"
#include "app/session/VaultSession.h"
#include "detail/DetailSeams.h"
#include "wallet/BankImportSheet.h"
#include "wallet/CardEditorSheet.h"
#include "wallet/CardFace.h"
#include "wallet/CardReader.h"

#include <QCoreApplication>

namespace {

void endReaderWithSession()
{
    // The reader helper serves one session: locking (quitting locks too) ends it.
    QObject::connect(&VaultSession::shared(), &VaultSession::VaultSessionChanged, qApp, [] {
        // The signal is taken as a change of any kind, so the state is read here and an unlock
        // leaves the helper alone.
        if (!VaultSession::shared().isUnlocked())
            CardReader::stop();
    });
    // A second stop after the one at locking does no harm: with no process or socket left there is
    // nothing to end.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { CardReader::stop(); });
}

} // namespace

void WalletLaunch::install()
{
    // The reader helper's ending is tied to the session once the application is there.
    auto& banks = AppDelegate::launchSteps().loadBanks;
    // `banks` is a reference to the launch step itself, so the earlier step is copied into the
    // closure before it is replaced; without that copy it would be lost.
    banks = [earlier = banks] {
        if (earlier)
            earlier();
        endReaderWithSession();
    };
    MainSeams& main = mainSeams();
    main.editCard = [](VaultCardKind kind, QWidget* over, MainSeams::Saved done) {
        CardEditorSheet::present(kind, over, std::move(done));
    };
    main.bankImport = [](QWidget* over, std::function<void(std::optional<QUuid>)> done) {
        BankImportSheet::present(over, std::move(done));
    };
    // The wallet's tiles mask numbers: only the editor shows them in full.
    main.cardFace = [](const VaultRecord& record, qreal width, QWidget* parent) -> QWidget* {
        auto* face = new CardFace(record, width, parent);
        // Only the vertical policy changes: a layout may not stretch or shrink the face in height.
        face->setSizePolicy(face->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        return face;
    };
    main.showCard = [](QWidget* face, const VaultRecord& record) {
        // The hook hands over a plain widget; one that is not a card face gives null and is left
        // as it is.
        if (auto* card = qobject_cast<CardFace*>(face))
            card->update(record);
    };
    DetailSeams& detail = detailSeams();
    detail.cardEditorHandles = [](const VaultRecord& record) { return CardEditorSheet::handles(record); };
    detail.cardEditor = [](const VaultEntry& entry, QWidget* over, std::function<void(const VaultEntry&)> done) {
        CardEditorSheet::present(entry, over, std::move(done));
    };
}
