#pragma once
// A JSON call to one of our servers: the call's address below the server's, a time limit, the
// body's type (without one Qt sends a body as a form, and warns) and, when there is one, the
// bearer token.
#include "platform/network/ServerAddress.h"

#include <QNetworkRequest>
#include <optional>

inline QNetworkRequest jsonRequest(
    const QUrl& server, const QString& call, int timeoutMs, const std::optional<QString>& token = std::nullopt)
{
    QNetworkRequest request(addressBelow(server, call));
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}
