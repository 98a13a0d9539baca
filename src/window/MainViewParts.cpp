#include "window/MainViewParts.h"

#include "design/tokens/QNColor.h"
#include "design/tokens/QNSymbol.h"

#include <QLayout>
#include <QWidget>

namespace MainViewParts {

QIcon symbolIcon(const QString& name)
{
    if (const auto image = QNSymbol::image(name, 16))
        return QIcon(image->pixmap(QN::text().resolve(QNLook::dark), 2));
    return {};
}

void clearLater(QLayout* box)
{
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* gone = item->widget()) {
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
}

} // namespace MainViewParts
