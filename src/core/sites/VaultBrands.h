#pragma once
// The company or service behind a login ("GitHub", "Barclays", "Google"): by the labels of its
// host, a few full domains, the site-key families, words of its title, or else a name made from
// the site's host.
#include "core/records/VaultRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace VaultBrands {

struct Brand {
    QString name;
    // Match words (no ".") stand for a label of the host or a word of the title; full domains
    // (with a ".") match that domain and every host under it.
    QStringList needles;
};

// In order: the first brand with a matching needle wins.
const QList<Brand>& known();
// Site key ("=google") to brand name.
const QHash<QString, QString>& groups();
// Labels that never make a brand name on their own ("com", "co", "io"…).
const QSet<QString>& commonLabels();

// The brand of a login; none for other kinds.
std::optional<QString> brand(const VaultRecord& record);

} // namespace VaultBrands
