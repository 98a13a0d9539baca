#include "wallet/WalletLaunch.h"

#include "detail/DetailSeams.h"
#include "wallet/BankImportSheet.h"
#include "wallet/CardEditorSheet.h"
#include "wallet/CardFace.h"
#include "app/main/MainSeams.h"

void WalletLaunch::install()
{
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
        face->setSizePolicy(face->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        return face;
    };
    DetailSeams& detail = detailSeams();
    detail.cardEditorHandles = [](const VaultRecord& record) { return CardEditorSheet::handles(record); };
    detail.cardEditor = [](const VaultEntry& entry, QWidget* over, std::function<void(const VaultEntry&)> done) {
        CardEditorSheet::present(entry, over, std::move(done));
    };
}
