#include "app/session/SafeClipboard.h"

#include "app/launch/AppConfig.h"
#include "text/VaultL.h"
#include "design/messages/QNToast.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <cmath>

SafeClipboard::SafeClipboard(QClipboard* clipboard, QObject* parent)
    : QObject(parent)
    , m_clipboard(clipboard)
{
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++m_changes;
    });
    // X11 hands the clipboard of a quitting application to a clipboard manager, which would keep
    // the secret: take it off first.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &SafeClipboard::clearNow);
    m_schedule = [this](double seconds, std::function<void()> block) {
        QTimer::singleShot(std::chrono::milliseconds(std::llround(seconds * 1000)), this, std::move(block));
    };
    // Every copy of a secret says so, and says that it will not stay.
    m_notify = [](const QString& message, QWidget* over) {
        Toast::show(message, QStringLiteral("doc.on.doc.fill"), over);
    };
}

SafeClipboard& SafeClipboard::shared()
{
    static auto* made = new SafeClipboard(QGuiApplication::clipboard(), QCoreApplication::instance());
    return *made;
}

void SafeClipboard::copy(const QString& text, const QString& what, QWidget* over)
{
    auto* data = marked(text);
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
    m_ours = data;
    // Read after the write: only a clear that still sees this count may act, so an earlier copy's
    // pending clear never takes a later copy off.
    const quint64 count = m_changes;
    if (m_notify)
        m_notify(message(what), over);
    m_schedule(AppConfig::clearClipboardAfter, [this, count] {
        if (stillOurs(count))
            m_clipboard->clear(QClipboard::Clipboard);
    });
}

void SafeClipboard::keep(const QString& text, Hint hint)
{
    if (hint == Hint::secret) {
        m_clipboard->setMimeData(marked(text), QClipboard::Clipboard);
        return;
    }
    m_clipboard->clear(QClipboard::Clipboard);
    m_clipboard->setText(text, QClipboard::Clipboard);
}

const QMimeData* SafeClipboard::contents() const
{
    return m_clipboard ? m_clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

void SafeClipboard::clearNow()
{
    if (stillOurs(m_changes))
        m_clipboard->clear(QClipboard::Clipboard);
}

bool SafeClipboard::stillOurs(quint64 changeCount) const
{
    // The clipboard deletes our data once anything replaces it, which empties the pointer.
    return m_ours && changeCount == m_changes && m_clipboard->mimeData(QClipboard::Clipboard) == m_ours.data();
}

QString SafeClipboard::message(const QString& what)
{
    return VaultL::t(what + QStringLiteral(" copied. It clears from the clipboard in a minute."),
        QStringLiteral("تم نسخ ") + what + QStringLiteral(". سيُمسح من الحافظة خلال دقيقة."));
}

QMimeData* SafeClipboard::marked(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(hintType), QByteArray(hintValue));
    return data;
}
