#pragma once
// Before the Rariv hands one of the maker's apps a grant to a space of its own, it checks which
// application would receive the answer: the grant goes out as a link of the asking app's reply
// scheme, so whoever the desktop picks to open that link receives it. The receiver must be one of
// the maker's apps by its desktop id ("com.quenor.…") and be installed by the system (see
// AppHandlers). Test builds pass only against the local test store and with --allow-test-apps.
#include "platform/apps/AppHandlers.h"

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace AppSigner {

struct Check {
    bool ok = false; // the app may connect
    QString detail; // one sentence for the person, in the interface's language
    std::optional<QUrl> app; // the receiving application's .desktop file; none when no app answers
    bool operator==(const Check&) const = default;
};

// Never throws; every failure is a Check with ok false and a sentence that says why. `app` is the
// asking app's tag, used only for its display name.
Check check(const QString& replyScheme, const QString& app);
// The detail of a passed check: "Checked: <file name> is installed by the system."
QString signedDetail(const QString& fileName);

// Whether the application behind the .desktop file is installed by the system.
bool signedByQuenor(const QUrl& app);

// The desktop's answers: the real one unless a test or the demonstration run set another.
AppHandlers& handlers();
void setHandlers(std::shared_ptr<AppHandlers> handlers);

} // namespace AppSigner
