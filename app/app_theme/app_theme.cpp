/*
 * Registers the bundled fonts, maps CSS weights to Qt weights and builds the two process-wide
 * ThemeData objects that the AppTheme singleton exposes to QML. ensureFontsLoaded runs its loading
 * only once, and both AppTheme and AppIconSource call it on construction, so fonts are available
 * before any view reads a QFont. Each ThemeData owns its palette through QObject parenting.
 */
#include "app_theme/app_theme.h"

#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QResource>
#include <QUrl>

namespace corvane::theme {

// Thresholds go downward, so any value falls into the first band it reaches: 550 gives Medium, 750
// gives Bold, 900 gives ExtraBold, and anything under 400 (including 0 or negatives) gives Light.
QFont::Weight fontWeight(int cssWeight) {
    if (cssWeight >= 800)
        return QFont::ExtraBold;
    if (cssWeight >= 700)
        return QFont::Bold;
    if (cssWeight >= 600)
        return QFont::DemiBold;
    if (cssWeight >= 500)
        return QFont::Medium;
    if (cssWeight >= 400)
        return QFont::Normal;
    return QFont::Light;
}

QFont manrope(int pixelSize, int weight) {
    QFont font(QStringLiteral("Manrope"));
    font.setPixelSize(pixelSize);
    font.setWeight(fontWeight(weight));
    return font;
}

QStringList ensureFontsLoaded() {
    // A function-local static is initialised once, even under concurrent first calls, so repeated
    // calls return the same list without registering the fonts again.
    static const QStringList families = [] {
        static const char *const files[] = {
            ":/app_theme/assets/fonts/Manrope-Regular.ttf",
            ":/app_theme/assets/fonts/Manrope-Medium.ttf",
            ":/app_theme/assets/fonts/Manrope-SemiBold.ttf",
            ":/app_theme/assets/fonts/Manrope-Bold.ttf",
            ":/app_theme/assets/fonts/montserrat-latin-700-normal.woff",
            ":/app_theme/assets/fonts/Roboto-Regular.ttf",
        };
        QStringList loaded;
        for (const char *file : files) {
            // An uncompressed resource is read in place; anything else is loaded (and copied) by name.
            const QResource resource(QString::fromLatin1(file));
            // fromRawData wraps the compiled-in bytes without copying, which only works when they
            // are stored uncompressed; compressed or missing resources go through the by-name
            // loader instead.
            const int id = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
                               ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                                     reinterpret_cast<const char *>(resource.data()), resource.size()))
                               : QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            // A font that fails is reported and skipped; the rest still load, and the returned
            // list simply lacks its families.
            if (id < 0) {
                qWarning("Font %s could not be loaded", file);
                continue;
            }
            // Several files share a family (the four Manrope weights), so each family name is
            // added only once.
            for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
                if (!loaded.contains(family))
                    loaded.append(family);
            }
        }
        return loaded;
    }();
    return families;
}

ThemeData::ThemeData(bool dark, AppColorsTheme *colors, QObject *parent)
    : QObject(parent), m_dark(dark), m_colors(colors) {
    Q_ASSERT_X(colors, "ThemeData", "a theme needs its palette");
    // Parenting the palette to the theme means it is deleted together with the theme.
    colors->setParent(this);
}

QColor ThemeData::schemePrimary() const {
    // The colour scheme keeps the base's primary; on this light base that is the dark text grey.
    return m_dark ? QColor(Qt::white) : AppColorsTheme::argb(0xFF353535);
}

AppTheme::AppTheme(QObject *parent) : QObject(parent) {
    ensureFontsLoaded();
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *) {
    return new AppTheme;
}

ThemeData *AppTheme::sharedLightTheme() {
    static ThemeData *const theme = new ThemeData(false, new AppLightColors);
    return theme;
}

ThemeData *AppTheme::sharedDarkTheme() {
    static ThemeData *const theme = new ThemeData(true, new AppDarkColors);
    return theme;
}

QFont AppTheme::headingFont(int pixelSize, int weight) const {
    QFont font(headingFontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(fontWeight(weight));
    return font;
}

QUrl AppTheme::flagUrl(const QString &countryCode) const {
    // Two-letter countries, and the few regional flags of the set ("eu", "gb-sct", "asean").
    static const QRegularExpression code(QStringLiteral("^[a-z]{2,5}(-[a-z]{2,3})?$"));
    const QString lower = countryCode.trimmed().toLower();
    if (!code.match(lower).hasMatch())
        return {};
    const QString path = QStringLiteral(":/app_theme/assets/flags/%1.svg").arg(lower);
    // A well-formed code with no bundled flag still yields an empty URL rather than a broken
    // image.
    if (!QFile::exists(path))
        return {};
    // Prefixing "qrc" to ":/app_theme/assets/flags/de.svg" gives
    // "qrc:/app_theme/assets/flags/de.svg", the URL form QML uses for resources.
    return QUrl(QStringLiteral("qrc") + path);
}

} // namespace corvane::theme
