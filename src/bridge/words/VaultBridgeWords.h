#pragma once
// The words of the ask panel: what a request asks for (the part after "wants") and the line that
// says who asks and what to check. English or Arabic by the interface language; arguments go in
// unchanged.
#include "bridge/KnownCaller.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace VaultBridgeWords {

QString describe(const QString& tool, const QStringList& args, std::optional<KnownCaller> caller);
// `tool` is the route's tool text: the program's path, or the browser with the path in brackets;
// `throughHelper`, whether the program asked through qv rather than on the socket itself.
QString detail(const QString& tool, std::optional<KnownCaller> caller, bool throughHelper = true);

} // namespace VaultBridgeWords
