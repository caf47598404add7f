#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace corvane::theme {

// One vector icon of the theme's assets, e.g. "assets/visual/icons/exit.svg".
class AppIcon {
public:
    static constexpr int defaultSize = 24;

    explicit AppIcon(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }
    // Where the asset lives among the compiled-in resources.
    QString resourcePath() const;

    // The icon fitted inside a square of `size` device pixels; with a colour, painted in that colour
    // only (its shape kept). A null image when the asset is missing or not valid SVG.
    QImage render(std::optional<QColor> color = std::nullopt, int size = defaultSize) const;

    bool operator==(const AppIcon &) const = default;

private:
    QString m_path;
};

// Serves "image://appicon/<asset path>[?color=aarrggbb]" at the size the Image asks for.
class AppIconImageProvider final : public QQuickImageProvider {
public:
    static inline const QString providerId = QStringLiteral("appicon");

    AppIconImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // Installs the provider on an engine once.
    static void installOn(QQmlEngine &engine);
};

// The URL an Image needs to show an icon, and the engine hook that installs the provider.
class AppIconSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Not default-constructible, so that QML builds it through create() and the provider gets installed.
    explicit AppIconSource(QQmlEngine *engine, QObject *parent = nullptr);
    static AppIconSource *create(QQmlEngine *engine, QJSEngine *);

    // `color` is optional: an undefined or invalid value keeps the icon's own colours.
    Q_INVOKABLE QUrl url(const QString &path, const QVariant &color = {}) const;
    Q_INVOKABLE bool exists(const QString &path) const;
};

} // namespace corvane::theme
