#pragma once
// The appearance choice the maker's apps offer (same as the desktop, light, dark) and the version
// texts of an about line or a settings footer. Main thread only.
#include "text/RawEnum.h"

#include <QString>
#include <optional>

class QWidget;

namespace QN {

enum class Look { system, light, dark }; // raw values "system", "light", "dark"

// "Same as my computer", "Light", "Dark", in the interface language (looked up at each call).
QString title(Look look);
// Sets the whole application's appearance; system follows the desktop again.
void apply(Look look);
// Whether a view (or, without one, the application) paints dark.
bool isDark(const QWidget* view = nullptr);

// The application's version ("–" when it has none) and its line: "Version 1.2" with " (build)"
// when a build number is known and differs from the version.
QString appVersion();
QString appVersionLine();
// The line for given texts (pure).
QString versionLine(const QString& version, const std::optional<QString>& build);
// The application's build number: the application object's "build" property, when set.
std::optional<QString> appBuild();

} // namespace QN

template <> struct RawCases<QN::Look> {
    using L = QN::Look;
    static constexpr std::array cases {
        RawCase<L> {L::system, u"system"}, RawCase<L> {L::light, u"light"}, RawCase<L> {L::dark, u"dark"}};
};
