#pragma once
// Reads the QR codes on the screen and returns the one-time-code setup links ("otpauth://", any
// case) among them, in monitor order and, within a monitor, in the order the reader finds them.
// Nothing of the screen leaves this computer.
//
// On X11 the root window is read with xcb, one picture per RandR monitor in the server's order.
// X11 keeps nothing of what lies under a window, so our own windows are left out by filling their
// frames before reading. X11 has no permission to ask for: `notAllowed` means no picture could be
// taken at all (no X11 display, as in a Wayland session). The codes are read by the reader helper
// (rariv-reader --codes), so no decoder of what a window shows runs in the vault's process; waiting
// for it runs on the thread pool, the rest on the main thread.
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace ScreenQR {

enum class Problem { notAllowed, nothingFound };

struct Failure : std::exception {
    explicit Failure(Problem problem)
        : problem(problem)
    {
    }
    const char* what() const noexcept override { return "screen QR"; }
    Problem problem;
};

// The monitors' pictures with their places on the screen (in pixels).
struct Shot {
    QImage picture;
    QPoint origin;
};

// The setup links on the screen, `leaveOut` (our windows' frames in screen pixels) blanked
// first. Throws Failure.
QCoro::Task<QStringList> otpLinks(QList<QRect> leaveOut);

// The texts of every QR code in a picture, in the order found, as the helper reads them; none
// when it can't be run or gives no whole answer. Blocking.
QStringList codes(const QImage& picture);
// The reader helper to run (empty: rariv-reader beside the application); tests name the built one.
void setHelper(const QString& path);

// The links kept from a picture's codes: those beginning with "otpauth://" in any case, unchanged.
QStringList setupLinks(const QStringList& codes);

// X11 keeps no settings page for this; nothing to open.
void openSettings();

// The monitors' pictures, none when the screen can't be read. Tests give pictures of their own
// (nullopt restores the screen); the given function's none stands for an unreadable screen.
std::optional<QList<Shot>> shots();
using Shots = std::function<std::optional<QList<Shot>>()>;
void setShotsForTesting(std::optional<Shots> shots);

} // namespace ScreenQR
