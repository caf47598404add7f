#include "app_theme/app_icon.h"

#include "app_theme/app_theme.h"

#include <QFile>
#include <QPainter>
#include <QQmlEngine>
#include <QSvgRenderer>
#include <QUrlQuery>

namespace corvane::theme {

QString AppIcon::resourcePath() const {
    QString path = m_path;
    // Leading slashes are dropped so that "/icons/x.svg" and "icons/x.svg" both map to
    // ":/app_theme/icons/x.svg" rather than yielding a double slash.
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QStringLiteral(":/app_theme/") + path;
}

QImage AppIcon::render(std::optional<QColor> color, int size) const {
    // A zero or negative side cannot back a QImage, so a null image is returned before any file is
    // touched.
    if (size <= 0) {
        qWarning("Icon %s asked for at size %d", qUtf8Printable(m_path), size);
        return {};
    }
    QSvgRenderer renderer(resourcePath());
    if (!renderer.isValid()) {
        qWarning("Icon %s is missing or not a valid SVG", qUtf8Printable(m_path));
        return {};
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    // The view box gives the aspect ratio; if it is empty the SVG's default size is used, and
    // failing that the square itself, which stretches nothing.
    QSizeF natural = renderer.viewBoxF().size();
    if (natural.isEmpty())
        natural = renderer.defaultSize();
    if (natural.isEmpty())
        natural = QSizeF(size, size);
    // Example: a 48x32 view box at size 24 fits to 24x16, so the target is (0, 4, 24, 16), centred
    // vertically with 4 px above and below.
    const QSizeF fitted = natural.scaled(QSizeF(size, size), Qt::KeepAspectRatio);
    const QRectF target((size - fitted.width()) / 2.0, (size - fitted.height()) / 2.0, fitted.width(),
                        fitted.height());

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    // SourceIn keeps each pixel's alpha from the rendered SVG and takes its colour from the fill,
    // so antialiased edges stay smooth in the new colour.
    if (color && color->isValid()) {
        // Keep the drawn shape's coverage, replace every colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), *color);
    }
    painter.end();
    return image;
}

AppIconImageProvider::AppIconImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage AppIconImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
    // The id is the URL path without the scheme and host, e.g. "assets/x.svg?color=ffc63031";
    // everything before '?' is the path.
    const qsizetype query = id.indexOf(QLatin1Char('?'));
    const QString path = query < 0 ? id : id.left(query);
    std::optional<QColor> color;
    if (query >= 0) {
        const QUrlQuery params(id.mid(query + 1));
        // The query carries the colour without '#' (url() strips it), so it is put back to form
        // "#AARRGGBB"; an absent or malformed value parses as invalid and leaves the icon
        // untinted.
        const QColor parsed =
            QColor::fromString(QLatin1Char('#') + params.queryItemValue(QStringLiteral("color")));
        if (parsed.isValid())
            color = parsed;
    }
    int side = AppIcon::defaultSize;
    // An Image with no sourceSize sends an invalid or empty size, which falls back to 24;
    // otherwise the longer side is used, so 32x16 renders at 32.
    if (requestedSize.isValid() && !requestedSize.isEmpty())
        side = qMax(requestedSize.width(), requestedSize.height());
    // Paths arrive percent-encoded from the URL, so they are decoded before they become resource
    // paths.
    QImage image = AppIcon(QUrl::fromPercentEncoding(path.toUtf8())).render(color, side);
    if (size)
        *size = image.size();
    return image;
}

void AppIconImageProvider::installOn(QQmlEngine &engine) {
    // A second AppIconSource on the same engine finds the provider already registered and does not
    // add another.
    if (!engine.imageProvider(providerId))
        engine.addImageProvider(providerId, new AppIconImageProvider);
}

AppIconSource::AppIconSource(QQmlEngine *engine, QObject *parent) : QObject(parent) {
    ensureFontsLoaded();
    if (engine)
        AppIconImageProvider::installOn(*engine);
}

AppIconSource *AppIconSource::create(QQmlEngine *engine, QJSEngine *) {
    return new AppIconSource(engine);
}

QUrl AppIconSource::url(const QString &path, const QVariant &color) const {
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(AppIconImageProvider::providerId);
    QString cleanPath = path;
    while (cleanPath.startsWith(QLatin1Char('/')))
        cleanPath.remove(0, 1);
    url.setPath(QLatin1Char('/') + cleanPath);
    if (color.isValid() && !color.isNull()) {
        const QColor tint = color.value<QColor>();
        if (tint.isValid())
            url.setQuery(QStringLiteral("color=") + tint.name(QColor::HexArgb).mid(1));
    }
    return url;
}

bool AppIconSource::exists(const QString &path) const {
    return QFile::exists(AppIcon(path).resourcePath());
}

} // namespace corvane::theme
