/*
 * Reduces what waits for the person to a single Report, turns a report into JSON text, and passes
 * reports to a function plugged in from outside. decide() returns at the first kind of thing it
 * finds, so one report never combines two kinds. The slot behind writer() is the only shared
 * state: report() looks at it on each call and does nothing while it is empty.
 */
#include "app/session/TavioStatus.h"

#include "platform/SeamSlots.h"
#include "text/VaultL.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace TavioStatus {

Report decide(const QList<VaultTrust>& trustsMine, const QList<VaultRequest>& asked,
    const QList<OnceShare>& once)
{
    const auto open = std::count_if(asked.cbegin(), asked.cend(), [](const auto& r) { return r.isOpen(); });
    const auto unseen = std::count_if(once.cbegin(), once.cend(), [](const auto& o) { return !o.opened; });
    for (const VaultTrust& trust : trustsMine) {
        if (trust.state != VaultTrust::State::asked)
            continue;
        const QString email = trust.person.email;
        // Names the first asker in list order; others are not mentioned while this one's state
        // stays `asked`.
        return {State::attention,
            VaultL::t(email + QStringLiteral(" asked for your Rariv"),
                QStringLiteral("طلب ") + email + QStringLiteral(" الوصول إلى خزنتك")),
            std::nullopt};
    }
    // Things waiting: the words for one, else the count after the English words and after the
    // Arabic ones. The count goes in with Western digits; in Arabic the text helper shapes them.
    auto waiting = [](qsizetype count, const QString& one, const QString& oneAr, const QString& many,
                       const QString& manyAr) -> std::optional<Report> {
        // A count of 3 gives "3 requests to answer": the space that opens the English words, like
        // the one that closes the Arabic, parts them from the number.
        const QString n = QString::number(count);
        if (count == 1)
            return Report {State::attention, VaultL::t(one, oneAr), std::nullopt};
        if (count > 1)
            return Report {State::attention, VaultL::t(n + many, manyAr + n), std::nullopt};
        return std::nullopt;
    };
    if (auto report = waiting(open, QStringLiteral("1 request to answer"), QStringLiteral("طلب واحد بانتظار ردّك"),
            QStringLiteral(" requests to answer"), QStringLiteral("طلبات بانتظار ردّك: ")))
        return *report;
    if (auto report = waiting(unseen, QStringLiteral("Something to see once"), QStringLiteral("شيء يُعرض مرة واحدة"),
            QStringLiteral(" things to see once"), QStringLiteral("أشياء تُعرض مرة واحدة: ")))
        return *report;
    return {};
}

QString encode(const Report& report, qint64 pid, double at)
{
    // The ordered kind writes keys in the order they are added here, where plain json would sort
    // them.
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    value["state"] = rawValue(report.state).toStdString();
    value["pid"] = pid;
    value["at"] = at;
    if (report.text)
        value["text"] = report.text->toStdString();
    // NaN is tested first because std::clamp's comparisons are false for it and would let it
    // through, and JSON has no such number.
    if (report.progress)
        value["progress"] = std::isnan(*report.progress) ? 0.0 : std::clamp(*report.progress, 0.0, 1.0);
    return QString::fromStdString(value.dump());
}

void report(const Report& report, double now)
{
    if (const auto& write = writer())
        write(report, now);
}

std::function<void(const Report&, double now)>& writer()
{
    // Built on the first call, so code that runs during static initialisation can already plug a
    // writer in. Returning a reference lets an assignment to writer() change this one slot.
    static std::function<void(const Report&, double)> write;
    return write;
}

} // namespace TavioStatus

RARIV_LONE_SLOT(TavioStatus::writer)
