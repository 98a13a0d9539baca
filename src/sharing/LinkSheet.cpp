/*
 * Builds a sheet that turns a vault entry into a web link, with a PIN if one was chosen, and hands
 * the link to the clipboard, a mail program or WhatsApp. The main button starts make(), a
 * coroutine that draws the PIN, asks the account for the link, reloads the session and then calls
 * showResult(), which puts the link, the PIN and the sending buttons into m_result. The buttons
 * read m_link and m_pin again when clicked, so both must stay set until dismiss() clears them.
 * note() writes the message for both mail and WhatsApp.
 */
#include "sharing/LinkSheet.h"

#include "app/launch/AppConfig.h"
#include "app/session/LinkRecords.h"
#include "app/session/SafeClipboard.h"
#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "design/display/DigitTiles.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/tokens/QNColor.h"
#include "design/surfaces/QNSurface.h"
#include "design/messages/QNToast.h"
#include "platform/SharedSettings.h"
#include "platform/crypto/Random.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// WhatsApp's click-to-chat address, with no phone number in it; the setting replaces it where a
// deployment needs another.
const QString whatsAppSetting = QStringLiteral("links.whatsApp");
const QString whatsAppDefault = QStringLiteral("https://wa.me/");

// Overwrites the characters of a buffer this string alone holds before calling clear(), which by
// itself would let go of the buffer with the old digits in it. An empty text passes through
// unchanged.
void wipe(QString& text)
{
    text.fill(QLatin1Char('0'));
    text.clear();
}

} // namespace

LinkSheet::LinkSheet(VaultEntry entry)
    : Sheet(560, VaultL::t(QStringLiteral("Send a one-time link"), QStringLiteral("أرسل رابطًا لمرة واحدة")),
        VaultL::t(QStringLiteral("Seen once, then gone. You'll see when it's opened."),
            QStringLiteral("يُرى مرة واحدة ثم يختفي. سترى متى فُتح.")))
    , m_entry(std::move(entry))
{
    m_who = UI::field(VaultL::t(QStringLiteral("Who it's for"), QStringLiteral("لمن هو")));
    m_pinChoice = new QNSegmented({VaultL::t(QStringLiteral("No PIN"), QStringLiteral("بلا رمز")),
                                      VaultL::t(QStringLiteral("4-digit PIN"), QStringLiteral("رمز من 4 أرقام")),
                                      VaultL::t(QStringLiteral("6-digit PIN"), QStringLiteral("رمز من 6 أرقام"))},
        {}, 1);
    m_result = new QWidget;
    auto* column = new QVBoxLayout(m_result);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QNSpace::m);
    add(m_who, std::nullopt, true);
    add(m_pinChoice);
    add(m_result, std::nullopt, true);

    QNButton* close = cancelButton(VaultL::t(QStringLiteral("Close"), QStringLiteral("إغلاق")));
    m_mainButton = UI::button(VaultL::t(QStringLiteral("Make the link"), QStringLiteral("أنشئ الرابط")), true,
        QNButton::Size::regular, [this] { make(); });
    addButtons({close, m_mainButton});
    fit();
}

LinkSheet::~LinkSheet()
{
    wipe(m_pin);
}

LinkSheet* LinkSheet::present(const VaultEntry& entry, QWidget* over)
{
    auto* sheet = new LinkSheet(entry);
    // The base class is named because the static present() of this class hides Sheet::present().
    sheet->Sheet::present(over);
    return sheet;
}

std::function<void(const QUrl&)>& LinkSheet::opener()
{
    static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}

// The numbers follow the order of the labels given to m_pinChoice: 0 is no PIN, 1 is four digits,
// 2 is six, so reorder them together. Another value, such as -1, gives 0.
int LinkSheet::pinLength(int segment)
{
    return segment == 1 ? 4 : segment == 2 ? 6 : 0;
}

QString LinkSheet::drawPin(int length)
{
    return Crypto::randomDigits(length);
}

QString LinkSheet::note() const
{
    const QString title = m_entry.record.title;
    const QString link = m_link ? m_link->toString(QUrl::FullyEncoded) : QString();
    // Both values go into one arg() call, which replaces the markers in a single pass. With two
    // chained calls, a title such as "Plan %2" would have its own %2 taken for the link's marker.
    QString text = VaultL::t(QStringLiteral("I've sent you %1 with Quenor Rariv. You can open it one time: %2"),
        QStringLiteral("أرسلت إليك %1 عبر Quenor Rariv. يمكنك فتحه مرة واحدة: %2"))
                       .arg(title, link);
    if (!m_pin.isEmpty())
        text += VaultL::t(QStringLiteral("\nI'll give you the PIN separately."),
            QStringLiteral("\nسأعطيك الرمز بطريقة أخرى."));
    return text;
}

QUrl LinkSheet::mailAddress() const
{
    QUrlQuery query;
    const QString subject = VaultL::t(QStringLiteral("%1, to see once"), QStringLiteral("%1، ليُرى مرة واحدة"))
                                .arg(m_entry.record.title);
    // QUrlQuery takes a value as already percent-encoded and leaves a + as it is, so subject and
    // body are encoded first. "C++ key" goes in as C%2B%2B%20key, and a %2F inside the link
    // becomes %252F, which decodes back to %2F instead of a slash.
    query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(note())));
    QUrl url(QStringLiteral("mailto:"));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

QCoro::Task<void> LinkSheet::make()
{
    // The sheet can be closed and deleted while a co_await waits, so self is tested after both
    // awaits, on success and on failure, before a member is touched again.
    QPointer<LinkSheet> self(this);
    wipe(m_pin);
    m_pin = drawPin(pinLength(m_pinChoice->selected()));
    const QString label = m_who->text();
    const VaultSession::Account account = VaultSession::shared().account();
    if (!account) {
        fail(VaultError::locked());
        co_return;
    }
    QUrl url;
    try {
        url = co_await account->makeLink(m_entry.record, m_pin, label);
    } catch (const std::exception& error) {
        if (self)
            fail(error);
        co_return;
    }
    if (!self)
        co_return; // closed meanwhile: the link exists and is listed, but nothing here shows it
    m_link = url;
    // Pairs the last path part of the link with the entry: a path ending in /s/abc123 is stored as
    // abc123. Done before the reload, so the pairing is kept even if the reload fails or the sheet
    // closes meanwhile.
    LinkRecords::remember(url.fileName(), m_entry.id);
    // Holds the reload error until showResult() has run; calling fail() from the catch blocks
    // would put the error up before the link.
    std::optional<VaultError> refreshFailed;
    try {
        co_await VaultSession::shared().refresh();
    } catch (const VaultError& error) {
        refreshFailed = error;
    } catch (const std::exception& error) {
        refreshFailed = VaultError::unreachable(QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    // The link exists and works whether or not the list could be reloaded: it is shown either way,
    // so it is never live and lost; a failed reload is said under it.
    showResult();
    if (refreshFailed)
        fail(*refreshFailed);
}

void LinkSheet::showResult()
{
    QLayout* column = m_result->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* card = QNCard::glass(QNRadius::small);
    card->setTone(QNCard::Tone::sunken);
    QList<QWidget*> inside {UI::overline(VaultL::t(QStringLiteral("The link"), QStringLiteral("الرابط")))};
    auto* text = UI::label(m_link ? m_link->toString(QUrl::FullyEncoded) : QString(), QNType::Role::footnote,
        QFont::Normal, QN::text2(), 2);
    UI::wrap(text, true);
    inside << text;
    if (!m_pin.isEmpty()) {
        inside << UI::label(VaultL::t(QStringLiteral("THE PIN · SEND IT ANOTHER WAY"),
                                QStringLiteral("الرمز، أرسله بطريقة أخرى")),
            QNType::Role::caption, QFont::DemiBold, QN::text3());
        inside << new DigitTiles(m_pin, 22);
    }
    UI::pin(UI::stack(inside, 6), card, QNSpace::m);
    column->addWidget(card);

    // Linux has no system service to compose a message, so there is no "Messages" way here.
    auto* copy = new QNButton(VaultL::t(QStringLiteral("Copy link"), QStringLiteral("انسخ الرابط")));
    auto* mail = new QNButton(VaultL::t(QStringLiteral("Email"), QStringLiteral("بريد إلكتروني")));
    auto* whats = new QNButton(QStringLiteral("WhatsApp"));
    connect(copy, &QAbstractButton::clicked, this, &LinkSheet::copyLink);
    connect(mail, &QAbstractButton::clicked, this, &LinkSheet::email);
    connect(whats, &QAbstractButton::clicked, this, &LinkSheet::whatsApp);
    column->addWidget(UI::stack({copy, mail, whats}, QNSpace::s, false));
    m_mainButton->hide();
    // The new rows are measured once their layouts have taken them in.
    m_result->layout()->invalidate();
    fit();
    // Fits once more after control has returned to the event loop. With this as the context, the
    // call is dropped if the sheet is gone by then.
    QTimer::singleShot(0, this, &Sheet::fit);
}

void LinkSheet::copyLink()
{
    if (!m_link)
        return;
    // Straight onto the clipboard with the manager hint, and not cleared after a minute: the link
    // works once, and the person may paste it a while later.
    SafeClipboard::shared().keep(m_link->toString(QUrl::FullyEncoded), SafeClipboard::Hint::secret);
    Toast::show(VaultL::t(QStringLiteral("Link copied. It works once."), QStringLiteral("نُسخ الرابط. يعمل مرة واحدة.")),
        QStringLiteral("link"), this);
}

void LinkSheet::email()
{
    const QUrl url = mailAddress();
    if (url.isValid())
        opener()(url);
}

void LinkSheet::whatsApp()
{
    QUrl url(AppConfig::defaults().value(whatsAppSetting).toString());
    // A missing setting gives an empty scheme and so the default; a value starting with http is
    // turned down the same way, while an https address is used as it stands.
    if (url.scheme() != QLatin1String("https"))
        url = QUrl(whatsAppDefault);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("text"), QString::fromLatin1(QUrl::toPercentEncoding(note())));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (url.isValid())
        opener()(url);
}

void LinkSheet::dismiss()
{
    // The link and the PIN go with the sheet.
    wipe(m_pin);
    m_link.reset();
    Sheet::dismiss();
}

RARIV_LONE_SLOT(LinkSheet::opener)
