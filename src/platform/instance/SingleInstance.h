#pragma once
// One running application per user: a second start hands its quenor-vault: link (or nothing,
// which means "show the main window") to the first over a private local socket and exits.
//
// The first instance holds a lock file for its lifetime and listens on a socket next to it, both
// in a 0700 folder of ours; the socket is 0600 and each side checks that the other runs as the
// same user, so no other account on the machine can send us links or pose as us.
#include <QCoroTask>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` is made 0700 if needed; `name` tells separate kinds of runs apart (a demonstration
    // run must not hand its links to the person's own application).
    explicit SingleInstance(QString folder, QString name = QStringLiteral("instance"), QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/quenor-rariv, or a folder in the application's data folder without one.
    static QString defaultFolder();

    // The first argument that is a quenor-vault: link, as the desktop passes it (Exec=… %u).
    static std::optional<QString> linkFromArguments(const QStringList& arguments);

    // True: this is the first instance; it now listens and emits activated() for later starts.
    // False: `link` went to the running instance and this process should exit. Throws
    // std::runtime_error when neither is possible (the folder or socket cannot be made, or the
    // running instance does not answer).
    QCoro::Task<bool> claim(std::optional<QString> link);

    QString socketPath() const;

Q_SIGNALS:
    // A later start asked for `link`; none means it only wants the main window shown.
    void activated(const std::optional<QString>& link);

private:
    QCoro::Task<bool> handOver(const std::optional<QString>& link);
    void listen();
    void accept();
    void finish(QLocalSocket* socket);

    QString m_folder;
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
