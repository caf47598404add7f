/*
 * Serves images compiled into the Qt resources by plain file name, with a content type taken from
 * the extension and a one-hour cache header, and builds the matching "/pictures/<name>" address on
 * a given server.
 */
#include "pictures.h"

#include <QFile>

namespace devstack {

// Names like "../seed.json", "a/b.png" or ".hidden" are refused before any resource is opened.
Reply pictureReply(const QString &fileName) {
    // Plain names only: a path must not reach outside the picture folder.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.startsWith(QLatin1Char('.')))
        return Reply::text(QStringLiteral("Not found"), 404);
    QFile file(QStringLiteral(":/devstack/pictures/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Reply::text(QStringLiteral("Not found"), 404);
    QByteArray type;
    if (fileName.endsWith(QLatin1String(".png")))
        type = QByteArrayLiteral("image/png");
    else if (fileName.endsWith(QLatin1String(".svg")))
        type = QByteArrayLiteral("image/svg+xml");
    else
        type = QByteArrayLiteral("application/octet-stream");
    // Unknown extensions are still served, as application/octet-stream.
    Reply reply{200, type, file.readAll(), {}};
    reply.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=3600")});
    return reply;
}

QUrl pictureUrl(const QUrl &serverBase, const QString &fileName) {
    QUrl url = serverBase;
    url.setPath(QStringLiteral("/pictures/") + fileName);
    return url;
}

} // namespace devstack
