#pragma once
// Makes a child process see one folder as a file system without renames that refuse to replace
// and without hard links (see plain_fs_shim.cpp), by preloading the stand-in built beside the tests.
#include <QProcessEnvironment>
#include <QtGlobal>
#include <QString>

namespace test {

inline void usePlainFileSystem(QProcessEnvironment& env, const QString& folder)
{
    env.insert(QStringLiteral("LD_PRELOAD"), qEnvironmentVariable("RARIV_PLAIN_FS_SHIM"));
    env.insert(QStringLiteral("RARIV_PLAIN_FS"), folder);
    // Under AddressSanitizer its runtime must otherwise come first among the preloaded libraries.
    const QString sanitizer = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
        (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
}

} // namespace test
