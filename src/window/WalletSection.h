#pragma once
// One section of the main window's list: an optional heading, the kind it holds (which decides
// its Add button) and its rows in display order.
#include "app/main/Row.h"

#include <QList>
#include <optional>

struct WalletSection {
    std::optional<QString> title;
    std::optional<VaultRecord::Kind> kind;
    QList<Row> rows;
};
