/*
 * Builds the small widgets the settings pages are made of and reads stored on/off choices. The
 * factories return widgets without a parent, so the caller must put each one into a layout or
 * delete it. The text version of card() only stacks its title and detail and passes them to the
 * general one, which does the layout for both.
 */
#include "settings/SettingsPagesKit.h"

#include "app/launch/AppConfig.h"
#include "app/views/Card.h"
#include "app/views/IconTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "design/controls/QNSettingRow.h"
#include "platform/SharedSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

namespace SettingsPagesKit {

QWidget* card(const QString& symbol, const QString& title, const QString& detail, QWidget* control, int detailLines,
    Qt::Alignment align)
{
    return card(symbol,
        UI::stack({UI::label(title, QNType::Role::body, QFont::DemiBold),
                      UI::label(detail, QNType::Role::caption, QFont::Normal, QN::text3(), detailLines)},
            2),
        control, align);
}

// The texts take all spare width, which pushes the control to the trailing edge. A null control is
// allowed and leaves the texts as the last item.
QWidget* card(const QString& symbol, QWidget* texts, QWidget* control, Qt::Alignment align)
{
    auto* frame = new Card(QN::fill(), QNRadius::card);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(QNSpace::m));
    layout->addWidget(new IconTile(symbol, 34), 0, align);
    layout->addWidget(texts, 1, align);
    if (control)
        layout->addWidget(control, 0, align);
    UI::pin(row, frame, QNSpace::l);
    return frame;
}

// The first state is set before the connection is made, so it isn't reported. Later changes are,
// including those made in code with setChecked().
QNSwitch* toggle(bool on, const QString& tip, const QString& name, std::function<void(bool)> changed)
{
    auto* view = new QNSwitch(on);
    view->setToolTip(tip);
    view->setAccessibleName(name);
    QObject::connect(view, &QAbstractButton::toggled, view, [changed](bool state) { changed(state); });
    return view;
}

QNButton* quietButton(const QString& title, const QString& tip)
{
    auto* button = new QNButton(title, QNButton::Kind::quiet, QNButton::Size::small);
    button->setToolTip(tip);
    return button;
}

QWidget* logoView(const QPixmap& picture, const QString& name)
{
    auto* view = new QLabel;
    view->setPixmap(picture);
    // The picture is stretched to the fixed 22 by 22, whatever its own size, so one that isn't
    // square would be distorted.
    view->setScaledContents(true);
    view->setFixedSize(22, 22);
    view->setToolTip(name);
    view->setAccessibleName(name);
    return view;
}

QWidget* line(const QList<QWidget*>& views, QWidget* trailing)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget* view : views)
        layout->addWidget(view, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

// A real boolean is returned as it is; anything else is compared as lower-case text. "TRUE" gives
// true, while "1", "yes" or a missing key, which reads as empty text, give the fallback.
bool storedBool(const QString& key, bool fallback)
{
    const QVariant stored = AppConfig::defaults().value(key);
    if (stored.metaType().id() == QMetaType::Bool)
        return stored.toBool();
    const QString text = stored.toString().toLower();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return fallback;
}

} // namespace SettingsPagesKit
