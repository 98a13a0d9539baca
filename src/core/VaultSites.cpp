#include "core/VaultSites.h"

#include "core/VaultDomains.h"

namespace VaultSites {

namespace {

QStringView trimSpacesAndTabs(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

} // namespace

std::optional<QUrl> url(QStringView website)
{
    const QStringView text = trimSpacesAndTabs(website);
    if (text.isEmpty() || text.contains(u' '))
        return std::nullopt;
    QString full = text.contains(QLatin1String("://")) ? text.toString() : QLatin1String("https://") + text.toString();
    QUrl address(full, QUrl::StrictMode);
    if (!address.isValid() || address.isRelative())
        return std::nullopt;
    const QString hostName = address.host();
    if (hostName.isEmpty() || !hostName.contains(u'.'))
        return std::nullopt;
    return address;
}

std::optional<QString> host(QStringView website)
{
    const std::optional<QUrl> address = url(website);
    if (!address)
        return std::nullopt;
    QString name = address->host().toLower();
    if (name.startsWith(QLatin1String("www.")))
        name.remove(0, 4);
    return name;
}

std::optional<QString> site(QStringView website)
{
    const std::optional<QString> name = host(website);
    if (!name)
        return std::nullopt;
    const QStringList labels = name->split(u'.', Qt::SkipEmptyParts);
    if (labels.size() <= 2)
        return name;
    const qsizetype n = labels.size();
    if (labels[n - 1].size() == 2 && VaultDomains::commonSecondLevels().contains(labels[n - 2]))
        return labels.sliced(n - 3).join(u'.');
    return labels.sliced(n - 2).join(u'.');
}

} // namespace VaultSites
