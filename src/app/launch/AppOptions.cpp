/*
 * Turns the argument list into one AppOptions value without ever stopping the launch. A refused or
 * missing value leaves its option absent and adds a line to warnings, which the caller prints.
 * Both server options pass through acceptableServer(), so one rule decides which addresses are
 * used.
 */
#include "AppOptions.h"

#include <QHostAddress>

namespace {

// The value after the first occurrence of `name`, when one follows it.
std::optional<QString> valueAfter(const QStringList& arguments, const QString& name)
{
    const qsizetype at = arguments.indexOf(name);
    // The name may be the last argument: in "--demo --shots" it sits at 1, and 1 + 1 reaches the
    // size of 2, so there is no value.
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

std::optional<QUrl> serverAfter(const QStringList& arguments, const QString& name, QStringList& warnings)
{
    const auto value = valueAfter(arguments, name);
    if (!value) {
        // An option that was not given is silent; one given without a value earns a warning.
        if (arguments.contains(name))
            warnings << QStringLiteral("%1 needs a URL; using the built-in address.").arg(name);
        return std::nullopt;
    }
    // Strict parsing does not repair a malformed address, so it comes out invalid and is refused
    // below.
    const QUrl url(*value, QUrl::StrictMode);
    if (AppOptions::acceptableServer(url))
        return url;
    warnings << QStringLiteral("%1 %2 is not an https address or a loopback http address; using the built-in address.")
                    .arg(name, *value);
    return std::nullopt;
}

} // namespace

bool AppOptions::acceptableServer(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    // Parses numeric addresses without any name lookup, so every host name other than localhost
    // gives a null address and is refused over http.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

AppOptions AppOptions::parse(const QStringList& arguments)
{
    AppOptions options;
    options.demo = arguments.contains(QStringLiteral("--demo"));
    options.quit = arguments.contains(QStringLiteral("--quit"));
    options.allowTestApps = arguments.contains(QStringLiteral("--allow-test-apps"));
    options.light = arguments.contains(QStringLiteral("--light"));
    // Light wins when both are given, so the two are not set together; this needs light read
    // first.
    options.dark = arguments.contains(QStringLiteral("--dark")) && !options.light;
    options.shots = valueAfter(arguments, QStringLiteral("--shots"));
    if (!options.shots && arguments.contains(QStringLiteral("--shots")))
        options.warnings << QStringLiteral("--shots needs a folder; using the temporary folder.");
    options.server = serverAfter(arguments, QStringLiteral("--server"), options.warnings);
    options.accountServer = serverAfter(arguments, QStringLiteral("--account-server"), options.warnings);
    return options;
}
