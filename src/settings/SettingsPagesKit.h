#pragma once
// The small views the Passwords, Codes and Apps pages share: setting cards, rows with a trailing
// button, quiet small buttons and switches that report their state.
#include "text/VaultL.h"
#include "design/controls/QNButton.h"

#include <QList>
#include <QString>
#include <functional>

class QNSwitch;
class QPixmap;
class QWidget;
class SettingsWindow;

namespace SettingsPagesKit {

using VaultL::lt;

// A card in the fill colour: a 34-point tile, the title over the detail, and the control last.
QWidget* card(const QString& symbol, const QString& title, const QString& detail, QWidget* control, int detailLines,
    Qt::Alignment align = Qt::AlignVCenter);
// The same card around any column of texts.
QWidget* card(const QString& symbol, QWidget* texts, QWidget* control, Qt::Alignment align);
QNSwitch* toggle(bool on, const QString& tip, const QString& name, std::function<void(bool)> changed);
QNButton* quietButton(const QString& title, const QString& tip);
// A 22-point logo picture with its name as tooltip and accessible name.
QWidget* logoView(const QPixmap& picture, const QString& name);
// The views 10 apart, a flexible space, then `trailing` when given.
QWidget* line(const QList<QWidget*>& views, QWidget* trailing = nullptr);
// A stored boolean: `fallback` when absent or not readable as one; INI files give "true"/"false".
bool storedBool(const QString& key, bool fallback);

} // namespace SettingsPagesKit

namespace SettingsPages {
void passwordsSection(SettingsWindow& sheet);
void codesSection(SettingsWindow& sheet);
void appsSection(SettingsWindow& sheet);
void drivesSection(SettingsWindow& sheet);
} // namespace SettingsPages
