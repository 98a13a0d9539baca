#pragma once
// Copies a secret to the clipboard marked so that clipboard managers leave it out of their history,
// tells the person, and takes it off again after AppConfig::clearClipboardAfter seconds, when the
// vault locks and when the application quits, but only while our copy is still what the clipboard
// holds: something copied since, here or in another application, is never touched.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QClipboard;
class QMimeData;
class QWidget;

class SafeClipboard : public QObject {
    Q_OBJECT
public:
    // The MIME type and value by which clipboard managers (KDE's and others that follow it) know
    // not to record an item.
    static constexpr char hintType[] = "x-kde-passwordManagerHint";
    static constexpr char hintValue[] = "secret";

    // Runs `block` once after `seconds`; tests put a recorder in place of the real timer.
    using Scheduler = std::function<void(double seconds, std::function<void()> block)>;
    // Shows the confirmation over a window (or where the toasts go when there is none).
    using Notifier = std::function<void(const QString& message, QWidget* over)>;

    explicit SafeClipboard(QClipboard* clipboard, QObject* parent = nullptr);

    static SafeClipboard& shared();

    void setScheduler(Scheduler scheduler) { m_schedule = std::move(scheduler); }
    void setNotifier(Notifier notifier) { m_notify = std::move(notifier); }

    // Puts `text` on the clipboard as the only content, with the manager hint, and confirms it with
    // `what` ("A strong new password") at the start of the message.
    void copy(const QString& text, const QString& what, QWidget* over = nullptr);

    // Puts `text` on the clipboard to stay until something else replaces it: a plain value as it
    // is, or with the manager hint when it still should not enter a history (a link that works once).
    enum class Hint { none, secret };
    void keep(const QString& text, Hint hint = Hint::none);

    // What the clipboard holds now, for pasting; none without a clipboard.
    const QMimeData* contents() const;

    // Takes our copy off the clipboard now, if it is still there. Called when the vault locks; the
    // application's quit calls it on its own.
    void clearNow();

    // The confirmation for `what`.
    static QString message(const QString& what);

private:
    // Clipboard content of `text` alone, with the manager hint.
    static QMimeData* marked(const QString& text);
    bool stillOurs(quint64 changeCount) const;

    QClipboard* m_clipboard;
    QPointer<QMimeData> m_ours;
    quint64 m_changes = 0; // counts every change of the clipboard, ours and others'
    Scheduler m_schedule;
    Notifier m_notify;
};
