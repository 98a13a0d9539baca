// The readers of the bridge's arguments, as any caller may send them: the first byte picks the
// reader, the rest is the argument. An assistant's action (read the same way each time, cleaned),
// an inline edit applied to a login, a screen rectangle, and the dates, sites and addresses the
// commands take. Each reads, refuses with its own Problem, or gives none; what reads keeps to
// its rules.
#include "bridge/commands/BridgeShares.h"
#include "bridge/commands/agent/VaultAction.h"
#include "bridge/commands/inline/VaultInline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace fuzz_bridge_args {

bool hasControl(const std::optional<QString>& text)
{
    return text && std::any_of(text->begin(), text->end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

void action(const QString& text)
{
    VaultAction read;
    try {
        read = VaultAction::fromJson(text);
    } catch (const VaultAction::Problem&) {
        return;
    }
    if (!(VaultAction::fromJson(text) == read) || read.site.isEmpty() || read.site != read.site.toLower())
        std::abort();
    const QString fingerprint = read.fingerprint();
    if (fingerprint.size() != 64 || fingerprint != fingerprint.toLower())
        std::abort();
    if (read.currency && (read.currency->size() != 3 || *read.currency != read.currency->toUpper()))
        std::abort();
    if (hasControl(read.payee) || hasControl(read.account) || hasControl(read.note))
        std::abort();
    read.question();
    read.details();
}

void edit(const QString& text)
{
    static const VaultRecord login(VaultRecord::Kind::login, QStringLiteral("Bank"),
        QList<VaultRecord::Field> {{QStringLiteral("Username"), QStringLiteral("ada")},
            {QStringLiteral("Password"), QStringLiteral("hunter2"), true},
            {QStringLiteral("Website"), QStringLiteral("https://bank.example.com")}},
        QStringLiteral("notes"));
    try {
        VaultInline::apply(VaultInline::Edit::fromJson(text), login);
    } catch (const VaultInline::Problem&) {
    }
}

void rect(const QString& text)
{
    const std::optional<QRectF> read = VaultInline::rect(text);
    if (!read)
        return;
    for (const qreal value : {read->x(), read->y(), read->width(), read->height()})
        if (!std::isfinite(value) || std::abs(value) >= 100000)
            std::abort();
    if (read->width() <= 0 || read->height() <= 0)
        std::abort();
}

void words(const QString& text)
{
    VaultInline::date(text);
    if (const std::optional<QString> site = VaultAction::siteOf(text); site && site->isEmpty())
        std::abort();
    if (const std::optional<QString> address = BridgeShares::cleanAddress(text))
        if (!address->contains(u'@') || address->size() > 254 || *address != address->toLower())
            std::abort();
}

} // namespace fuzz_bridge_args

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_bridge_args;
    if (size < 1)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0:
        action(text);
        break;
    case 1:
        edit(text);
        break;
    case 2:
        rect(text);
        break;
    default:
        words(text);
        break;
    }
    return 0;
}
