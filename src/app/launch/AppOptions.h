#pragma once
// The command-line options of the application, read once into one value.
#include <QStringList>
#include <QUrl>
#include <optional>

struct AppOptions {
    bool demo = false;
    bool quit = false;
    std::optional<QString> shots;
    std::optional<QUrl> server; // absent: the built-in server
    std::optional<QUrl> accountServer; // absent: the built-in account site
    bool allowTestApps = false;
    bool light = false;
    bool dark = false;
    QStringList warnings; // values that were refused, as one line each for standard error

    // Reads the arguments (without the program name). An option counts only as a whole argument;
    // for options with a value, the first occurrence wins and a later repeat is ignored.
    static AppOptions parse(const QStringList& arguments);

    // A server address is used only when it is https, or http to a loopback address: anything else
    // would send the sign-in proof and tokens in the clear across a network.
    static bool acceptableServer(const QUrl& url);

    bool operator==(const AppOptions&) const = default;
};
