#include "health/TwoStep.h"

#include <QFile>
#include <algorithm>
#include <nlohmann/json.hpp>

bool TwoStep::codes() const
{
    return m.contains(QStringLiteral("totp"));
}

std::optional<QUrl> TwoStep::guide() const
{
    if (d.isEmpty())
        return std::nullopt;
    const QUrl url(d, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

TwoStep::Directory TwoStep::decode(const QByteArray& json)
{
    const nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return {};
    Directory out;
    out.reserve(qsizetype(doc.size()));
    for (const auto& [domain, value] : doc.items()) {
        if (!value.is_object())
            return {};
        const auto n = value.find("n");
        const auto m = value.find("m");
        const auto d = value.find("d");
        if (n == value.end() || !n->is_string() || m == value.end() || !m->is_array() || d == value.end()
            || !d->is_string())
            return {};
        TwoStep entry;
        entry.n = QString::fromStdString(n->get<std::string>());
        entry.d = QString::fromStdString(d->get<std::string>());
        for (const auto& method : *m) {
            if (!method.is_string())
                return {};
            entry.m << QString::fromStdString(method.get<std::string>());
        }
        out.insert(QString::fromStdString(domain), std::move(entry));
    }
    return out;
}

TwoStep::Directory TwoStep::load(const std::optional<QString>& path)
{
    if (!path)
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll());
}

const TwoStep::Directory& TwoStep::shipped()
{
    static const Directory directory = load(resource);
    return directory;
}

namespace {

struct Shape {
    bool www = false; // "www." stands somewhere
    bool emptyLabel = false; // empty, or a "." at either end or twice in a row
};

// Both in one walk over the name: searching for each pattern through QString converted the
// pattern on every call, which cost the health check more than the lookups themselves.
Shape shapeOf(QStringView name)
{
    Shape shape;
    shape.emptyLabel = name.isEmpty() || name.front() == u'.' || name.back() == u'.';
    for (qsizetype i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == u'.' && name[i + 1] == u'.')
            shape.emptyLabel = true;
        else if (name[i] == u'w' && i + 3 < name.size() && name[i + 1] == u'w' && name[i + 2] == u'w'
            && name[i + 3] == u'.')
            shape.www = true;
    }
    return shape;
}

} // namespace

std::optional<TwoStep> TwoStep::find(const QString& host, const Directory& directory)
{
    if (directory.isEmpty())
        return std::nullopt;
    // Hosts mostly come lower case already (VaultSites::host gives them so): those are looked up
    // as they are, without a lowered copy.
    const bool lowerAlready = std::none_of(host.cbegin(), host.cend(),
        [](QChar c) { return c.unicode() >= 0x80 || (c.unicode() >= u'A' && c.unicode() <= u'Z'); });
    QString name = lowerAlready ? host : host.toLower();
    Shape shape = shapeOf(name);
    if (shape.www) {
        name.remove(QLatin1String("www."));
        shape = shapeOf(name);
    }
    // Each tail of two labels or more, longest first. A name without empty labels has them as
    // plain tails of its text, looked up in place; others are split and rejoined.
    if (!shape.emptyLabel) {
        const QStringView whole(name);
        for (qsizetype at = 0;;) {
            const qsizetype dot = whole.indexOf(u'.', at);
            if (dot < 0)
                return std::nullopt;
            const QStringView tail = whole.sliced(at);
            // fromRawData wraps the characters without copying them.
            const auto found = directory.constFind(QString::fromRawData(tail.data(), tail.size()));
            if (found != directory.constEnd())
                return *found;
            at = dot + 1;
        }
    }
    QStringList labels = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    while (labels.size() >= 2) {
        const auto found = directory.constFind(labels.join(QLatin1Char('.')));
        if (found != directory.constEnd())
            return *found;
        labels.removeFirst();
    }
    return std::nullopt;
}
