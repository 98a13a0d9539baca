#pragma once
// What stands for a record in its tile where it has a picture: a brand's logo or badge, drawn to
// fill the tile, or its website's icon, drawn smaller on the tile's own ground; with the brand's
// name when a brand stands for it.
#include <QPixmap>
#include <QString>
#include <optional>

struct TilePicture {
    QPixmap image;
    bool filled = true;
    std::optional<QString> name;
};
