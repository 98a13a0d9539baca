#pragma once
// qv's side of the bridge: one request over the socket, one reply back. Blocking, with a time
// limit: qv is a short-lived command, and the person may take a while to answer the Rariv's panel.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace QvClient {

// $QUENOR_RARIV_SOCKET when set, else the application's own socket path.
QString socketPath();

struct Result {
    enum class Case { reply, noSocket, failed };
    Case kind = Case::failed;
    QByteArray reply; // the reply's bytes when kind is reply
};

// The reply is waited for as long as the Rariv keeps the connection open: it does while its
// panel waits for the person, who may be slow to answer; `waitSeconds` sets a limit of its own.
Result send(const QString& path, const QString& command, const QStringList& args,
    std::optional<int> waitSeconds = std::nullopt);

// The assignments of a .env text, in order; none for a line that does not read.
std::optional<QList<std::pair<QString, QString>>> parseDotenv(const QString& text);

// Why a key's name must not go into the environment of a program `qv run` starts, or none when
// it may. A project's keys can come from an imported .env file nobody checked, and some names
// decide which program runs, what it loads, what its interpreter runs first or where it reads
// its set-up: the loader's LD_* and its kin, PATH and the helpers programs start, interpreters'
// options and module paths, HOME and the XDG folders, and the names shells read at start.
std::optional<QString> refusedName(const QString& name);

} // namespace QvClient
