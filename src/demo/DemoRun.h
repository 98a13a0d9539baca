#pragma once
// What the stretches of the demonstration share: the run's state, its output lines, its pauses and
// waits, and the small helpers of the tour. Everything here runs on the main thread, inside the
// run's one task; a stretch that fails throws DemoError (or lets the vault's own error through),
// which ends the tour with "DEMO failed: ".
#include "core/account/VaultAccount.h"
#include "core/account/VaultSpace.h"
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QWidget;
class MainView;
class VaultSession;
class VaultWindowController;
class WelcomeView;

namespace VaultDemo {

struct DemoError : std::runtime_error {
    explicit DemoError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The controls found without a tooltip so far in this process.
inline qint64 missingTooltips = 0;

// Output. `say` is a buffered line; `flush` sends what is buffered.
void say(const QString& line);
void flush();
// A report that may span lines, as one line: trimmed, line breaks replaced by " | ".
QString oneLine(const QString& text);

// The capture folder: the argument after the first --shots as given, else the temporary folder.
QString shots();
// The person's own "account.vault" in the suite shared with the maker's apps, read from its file
// (nothing when there is no file or no text under the key). Under --demo the application keeps its
// view of that suite in memory, so this is how the run shows the real value was left alone.
std::optional<QString> realSharedSignIn();
// The demo's own temporary folder ("quenor-vault-demo" in the temporary folder).
QString temporaryFolder();

QCoro::Task<void> pause(double seconds);
// Checks `state` every 0.2 s until it holds. A state that does not come within `seconds` ends the
// run with "<what> did not come".
QCoro::Task<void> waitUntil(std::function<bool()> state, QString what, double seconds = 120);

// How long the run holds still after a capture request when the driver leaves no mark, in seconds.
inline constexpr double unmarkedCapture = 1.4;

// Capture of the main window (1.1 s before, 1.4 s after), with its tooltip audit.
QCoro::Task<void> shot(QString name, VaultWindowController* controller);
// Capture of several windows, each with its own frame; 1.4 s after.
QCoro::Task<void> picture(QList<QWidget*> windows, QString name);
// The tooltip audit of a capture: NOTOOLTIP lines, then one flush.
void checkTooltips(const QString& name, const QList<QWidget*>& windows);

// The code the test store e-mailed to `email` ("" when its answer holds none).
QCoro::Task<QString> code(QString email);
// A dummy file in the demo's temporary folder: byte i is (31 × i) mod 256.
QString temporaryFile(const QString& name, qint64 bytes);

// The first view below `from` (never `from` itself) that passes `test`, depth first.
QWidget* firstDescendant(QWidget* from, const std::function<bool(QWidget*)>& test);

// The run's state, handed from stretch to stretch.
struct Run {
    VaultWindowController* controller = nullptr;
    VaultSession* session = nullptr;

    // The main window, the door and the open view as they are now.
    QWidget* window() const;
    WelcomeView* welcome() const;
    MainView* main() const;

    // The person's shared sign-in value (realSharedSignIn) noted at the start.
    std::optional<QString> sharedSignIn;
    // The first test account and its "vault" space, from the opening on.
    std::shared_ptr<VaultAccount> account;
    std::optional<VaultSpace> space;
    // The second test account, made by the seeding; lives until the run ends.
    std::shared_ptr<VaultAccount> second;

    // Saves one item made from a home or office template into `space` (nothing when the template
    // is unknown).
    QCoro::Task<void> place(QString templateId, QString title, QStringList values);

    // Look-ups over the open session's snapshot of `space`.
    std::optional<VaultEntry> entryTitled(const QString& title, bool skipTrashed = false) const;
    std::optional<VaultEntry> firstCard() const;
    // The date 40 days after now, "yyyy-MM-dd".
    static QString dateIn40Days();
};

// The stretches of the tour, in order.
QCoro::Task<void> opening(Run& run);        // sign-up at the door, the empty overview
QCoro::Task<void> seed(Run& run);           // the seeded items, files, shares and second account
QCoro::Task<void> deliverSiblingFiles(Run& run); // part of the seeding: two sibling apps' files
QCoro::Task<void> screensA(Run& run);       // screens 4 to 14
QCoro::Task<void> screensB(Run& run);       // screens 15 to 23, 27 and 28
QCoro::Task<void> notesAndLinks(Run& run);  // notes, codes, quick find, bridge self-test, links
QCoro::Task<void> ending(Run& run);         // settings, sibling-app checks, lock, front door

} // namespace VaultDemo
