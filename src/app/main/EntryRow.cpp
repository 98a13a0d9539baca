#include "app/main/EntryRow.h"

#include "app/launch/AppConfig.h"
#include "app/views/UI.h"
#include "text/Isolate.h"
#include "text/ShownText.h"
#include "text/VaultL.h"
#include "core/records/VaultText.h"
#include "text/VaultTime.h"
#include "design/tokens/QNSymbol.h"
#include "design/tokens/QNType.h"

#include <cmath>

namespace {

using VaultL::dot;

// In Arabic a part without Arabic letters (a user name, a network's name) sits in an isolate of
// its own: a Latin name first then neither turns the line left to right nor runs into the next part.
QString joined(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept.append(VaultL::isArabic() && !QNType::isRightToLeft(part) && !part.startsWith(QChar(0x2068))
                    ? VaultL::isolated(part)
                    : part);
    return kept.join(dot());
}

QString field(const VaultRecord& record, const QString& label)
{
    return record.value(label).value_or(QString());
}

// A code or recovery item names what it is for; without a "For" field the first field that is
// not secret stands in, so that a code never shows in the list.
QString forWhat(const VaultRecord& record)
{
    if (const auto value = record.value(QStringLiteral("For")))
        return *value;
    for (const VaultRecord::Field& f : record.fields)
        if (!f.secret)
            return f.value;
    return {};
}

QString mainPart(const VaultEntry& entry)
{
    const VaultRecord& r = entry.record;
    using K = VaultRecord::Kind;
    switch (r.kind) {
    case K::login:
        return field(r, QStringLiteral("Username"));
    case K::card: {
        const QString digits = VaultText::digits(field(r, QStringLiteral("Card number")));
        if (digits.isEmpty())
            return VaultL::t(QStringLiteral("Bank card"), QStringLiteral("بطاقة مصرفية"));
        return VaultL::t(QStringLiteral("Card ending "), QStringLiteral("بطاقة تنتهي بـ ")) + digits.right(4);
    }
    case K::bank:
        return field(r, QStringLiteral("Bank"));
    case K::code:
    case K::recovery:
        return forWhat(r);
    case K::secret:
        return joined({r.project.value_or(QString()), field(r, QStringLiteral("Service")),
            field(r, QStringLiteral("Environment"))});
    case K::identity: {
        const QString expires = field(r, QStringLiteral("Expires"));
        return joined({field(r, QStringLiteral("Type")),
            expires.isEmpty() ? QString() : VaultL::t(QStringLiteral("expires "), QStringLiteral("تنتهي ")) + expires});
    }
    case K::wifi:
        return field(r, QStringLiteral("Network name"));
    case K::ssh:
        return field(r, QStringLiteral("Host"));
    case K::crypto:
        return field(r, QStringLiteral("Wallet"));
    case K::licence:
        return field(r, QStringLiteral("App"));
    case K::note:
        return VaultL::t(QStringLiteral("Secure note"), QStringLiteral("ملاحظة آمنة"));
    case K::file:
        return UI::bytes(r.file ? r.file->size : entry.size);
    case K::membership:
        return joined({field(r, QStringLiteral("Tier")), field(r, QStringLiteral("Number"))});
    case K::appData:
        return VaultL::t(QStringLiteral("App data"), QStringLiteral("بيانات تطبيق"));
    }
    return {};
}

QString origin(const VaultEntry& entry)
{
    if (entry.sharedBy)
        // The address keeps its own direction inside the Arabic phrase.
        return VaultL::t(QStringLiteral("from ") + entry.sharedBy->email,
            QStringLiteral("من ") + QChar(0x2068) + entry.sharedBy->email + QChar(0x2069));
    if (entry.from != QStringLiteral("vault") && !entry.from.isEmpty())
        return AppConfig::appName(entry.from);
    return {};
}

QString trashPart(const VaultEntry& entry, double now)
{
    if (!entry.trashed)
        return {};
    const double days = std::trunc((now - *entry.trashed) / 86400.0);
    const qint64 left = std::max<qint64>(0, 30 - qint64(days));
    return VaultL::t(VaultL::count(left, QStringLiteral("day"), QStringLiteral("days"), {}) + QStringLiteral(" left in the Trash"),
        VaultL::count(left, QString(), QString(),
            {QStringLiteral("يوم واحد"), QStringLiteral("يومان"), QStringLiteral("أيام"), QStringLiteral("يومًا")})
            + QStringLiteral(" متبقية في المهملات"));
}

} // namespace

QString EntryRow::subtitle(const VaultEntry& entry, double now)
{
    // The detail and the address are outside values: a bounded part of each.
    return joined({ShownText::bounded(mainPart(entry)), ShownText::bounded(origin(entry)), trashPart(entry, now)});
}

QString EntryRow::subtitle(const VaultEntry& entry)
{
    return subtitle(entry, VaultTime::now());
}

QString ShelfRow::outline(const QString& name)
{
    static const QString fill = QStringLiteral(".fill");
    if (!name.endsWith(fill))
        return name;
    const QString shorter = name.left(name.size() - fill.size());
    return QNSymbol::file(shorter) ? shorter : name;
}
