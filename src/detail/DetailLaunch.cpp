#include "detail/DetailLaunch.h"

#include "app/main/MainSeams.h"
#include "detail/DetailSeams.h"
#include "detail/ItemEditor.h"
#include "detail/Logo.h"
#include "app/views/InitialTile.h"
#include "fill/RecentUse.h"
#include "fill/card/FillPill.h"

namespace DetailLaunch {

void install()
{
    MainSeams& main = mainSeams();
    main.logo = detailSeams().logo = [](const VaultRecord& record) { return Logo::tile(record, 48); };
    // Every item tile (quick find, the tidy-up and import sheets among them) asks here.
    InitialTile::pictures() = [](const VaultRecord& record, qreal side) { return Logo::tile(record, side); };
    main.editRecord = [](const VaultRecord& record, QWidget* over, MainSeams::Saved done) {
        EditorSheet::present(record, std::nullopt, over, std::move(done));
    };
    // A field copied from the pane is a use, as a fill is.
    detailSeams().noteUse = [](const VaultEntry& entry) { RecentUse::note(entry.id); };
    FillPill::logos().site = [](const QString& host, qreal side) { return Logo::siteMark(host, side); };
    FillPill::logos().login = [](const VaultRecord& record, qreal side) { return Logo::tile(record, side); };
}

} // namespace DetailLaunch
