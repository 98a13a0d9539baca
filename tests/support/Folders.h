#pragma once
// The two folders tests are told about: the build folder, where the programs a test starts live
// (`RARIV_BUILD`: the reader helper, qv, the stand-in window manager), and the folder pictures go
// to (`RARIV_PICTURES`, else the build folder, else the folder the test runs in). Pointing the
// pictures elsewhere leaves every program where the build put it.
#include <QDir>
#include <QString>

namespace test {

// A program the build made, by its path below the build folder ("qv", "tests/standin-wm").
inline QString built(const QString& name)
{
    return qEnvironmentVariable("RARIV_BUILD") + QLatin1Char('/') + name;
}

// Whether the tests run from the build (so pictures are kept to be looked at).
inline bool fromTheBuild()
{
    return !qEnvironmentVariable("RARIV_PICTURES").isEmpty() || !qEnvironmentVariable("RARIV_BUILD").isEmpty();
}

// The folder under which tests write their pictures (each in a folder of its own below it).
inline QString picturesRoot()
{
    const QString chosen = qEnvironmentVariable("RARIV_PICTURES");
    if (!chosen.isEmpty())
        return chosen;
    return qEnvironmentVariable("RARIV_BUILD", QDir::currentPath());
}

} // namespace test
