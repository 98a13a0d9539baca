#pragma once
// The address of one call on a server whose address may carry a path of its own (a server behind a
// proxy at https://host/quenor/): the call's path goes below it, with one slash between them.
#include <QString>
#include <QUrl>

inline QUrl addressBelow(QUrl server, const QString& tail)
{
    QString path = server.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    server.setPath(path + tail);
    return server;
}
