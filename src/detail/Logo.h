#pragma once
// The small square pictures that stand for things in lists, cards and sheets: a brand's logo on a
// light plate, a bank's or card network's coloured badge, a symbol or letters on a tile, or a
// site's own icon. Which brand stands for an item is VaultLogos's decision; this draws it.
//
// Pictures are drawn at once for the current appearance at twice their side in pixels. Brand
// logos (their plate stays light in both appearances) and letter tiles (keyed by appearance too,
// since a drawn tile cannot follow a later change) are kept for the life of the process. Main
// thread only.
#include "app/views/TilePicture.h"
#include "core/banks/VaultBanks.h"
#include "core/import/VaultImport.h"
#include "core/records/VaultRecord.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <optional>

namespace Logo {

// Corner radius of a plate, tile or badge of width w.
qreal radius(qreal width);
// The point size of a badge's short text at a side.
qreal badgeTextSize(const QString& text, qreal side);
// Black on light badge colours, else white.
QColor badgeTextColour(quint32 rgb);

QPixmap brand(const QString& name, qreal side);
QPixmap bank(const VaultBanks::Bank& bank, qreal side);
// An API-key provider's picture: its brand, else a key.
QPixmap service(const std::optional<QString>& name, qreal side);
QPixmap source(VaultImport::Source source, qreal side);
QPixmap symbolTile(const QString& symbol, qreal side);
// A letter tile; `already` says the text is the letters, else its initials are taken.
QPixmap letters(const QString& text, qreal side, bool already);

// The logo or badge a record's content names.
std::optional<QPixmap> mark(const VaultRecord& record, qreal side);
// The mark, else the site's icon on a plate: what item tiles show before falling back to letters.
std::optional<QPixmap> picture(const VaultRecord& record, qreal side);
// What a record's tile shows where it has a picture: the mark filled, named by its brand, else
// the site's own icon, smaller on the tile's ground.
std::optional<TilePicture> tile(const VaultRecord& record, qreal side);
// The mark, else the site's icon, else the title's letters.
std::optional<QPixmap> forRecord(const VaultRecord& record, qreal side);
// The logo or site icon of a bare site, as for a login of that site; none when it has neither.
std::optional<QPixmap> siteMark(const QString& host, qreal side);
// The best picture for a bare site: as for a login of that site, else the host's letters.
QPixmap forSite(const QString& host, qreal side);
// The site's own icon for a login without a known logo; none while it is still being fetched.
std::optional<QPixmap> siteIcon(const VaultRecord& record);

// Whether a brand logo or letter tile of this key ("Visa@26.0", "letters:AB@26.0:light") is kept.
bool isCachedForTesting(const QString& key);

} // namespace Logo
