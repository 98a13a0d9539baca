#pragma once
// What the two connect sheets share: where they reach the open vault, the reply links and the
// toast (replaceable for tests), the row that shows an app's check, and the allow itself, which
// grants each request in order, refreshes the vault and only then hands out the reply links.
#include "core/account/VaultConnectRequest.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <Qt>
#include <QUrl>
#include <functional>
#include <memory>

class QNButton;
class QWidget;
class Sheet;
class VaultAccount;
class QNColor;

namespace ConnectParts {

struct Hooks {
    std::function<std::shared_ptr<VaultAccount>()> account; // none while locked
    std::function<QCoro::Task<void>()> refresh;
    // Hands a reply link to the app the desktop registers for its scheme.
    std::function<void(const QUrl&)> openReply;
    // A toast over the application's main window.
    std::function<void(const QString& text, const QString& symbol)> toast;
    RARIV_SLOTS(account, refresh, openReply, toast)
};
// The session's account and refresh, the desktop's link opener and the application's toasts,
// unless a test set others.
Hooks& hooks();

// The display name of an app id.
QString appName(const QString& app);

// The check's symbol ("checkmark.seal.fill" in the ok colour, or the warning triangle) at 15.
QWidget* statusSymbol(bool ok);
// The colour of a check's detail text.
const QNColor& detailColor(bool ok);
// A row `width` wide: the views before, `middle` taking the free width (its texts on the leading
// edge), the views after, aligned by `align`; as tall as its wrapped texts need.
QWidget* row(const QList<QWidget*>& before, QWidget* middle, const QList<QWidget*>& after, qreal spacing,
    Qt::Alignment align, int width);

// Grants each request in order, refreshes the open vault, closes the sheet, opens every reply
// link in order and toasts. The locked vault, a failed grant or a failed refresh show in the
// sheet's message line and open nothing; grants made before a failure stay on the server. The
// sheet's `allow` button is off while it runs. A sheet the person closed meanwhile opens nothing.
QCoro::Task<void> allow(QPointer<Sheet> sheet, QPointer<QNButton> button, QList<VaultConnectRequest> requests);

} // namespace ConnectParts
