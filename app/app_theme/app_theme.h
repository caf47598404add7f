#pragma once

#include "app_theme/app_colors_theme.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace corvane::theme {

// Text style helper: Manrope at a pixel size and CSS-like weight (400, 500, 600, 700).
QFont manrope(int pixelSize, int weight);
// Maps a CSS-like weight to Qt's scale (400 -> Normal, 600 -> DemiBold, ...).
QFont::Weight fontWeight(int cssWeight);

// Registers the bundled fonts with the font database; safe to call any number of times.
// Returns the families that were loaded, for diagnostics.
QStringList ensureFontsLoaded();

// One of the two themes: its palette plus the settings views take from it.
class ThemeData : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Themes are built by AppTheme")
    Q_PROPERTY(bool dark READ isDark CONSTANT FINAL)
    Q_PROPERTY(corvane::theme::AppColorsTheme *colors READ colors CONSTANT FINAL)
    Q_PROPERTY(QColor pageBackground READ pageBackground CONSTANT FINAL)
    Q_PROPERTY(QColor shadowColor READ shadowColor CONSTANT FINAL)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT FINAL)
    Q_PROPERTY(QColor schemePrimary READ schemePrimary CONSTANT FINAL)
    Q_PROPERTY(QColor mainTextColor READ mainTextColor CONSTANT FINAL)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor CONSTANT FINAL)
    Q_PROPERTY(QColor dividerColor READ dividerColor CONSTANT FINAL)
    Q_PROPERTY(int dividerThickness READ dividerThickness CONSTANT FINAL)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT FINAL)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT FINAL)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT FINAL)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT FINAL)
    Q_PROPERTY(QFont textButton READ textButton CONSTANT FINAL)
    Q_PROPERTY(QFont inputLabel READ inputLabel CONSTANT FINAL)
    Q_PROPERTY(int drawerWidth READ drawerWidth CONSTANT FINAL)

public:
    // Takes ownership of the palette; a theme without one is a programming error.
    ThemeData(bool dark, AppColorsTheme *colors, QObject *parent = nullptr);

    bool isDark() const { return m_dark; }
    AppColorsTheme *colors() const { return m_colors; }
    QColor pageBackground() const { return Qt::white; }
    QColor shadowColor() const { return AppColorsTheme::argb(0x07000000); }
    QColor secondary() const { return Qt::white; }
    QColor schemePrimary() const;
    QColor mainTextColor() const { return AppColorsTheme::argb(0xFF767676); }
    QColor primaryTextColor() const { return AppColorsTheme::argb(0xFF353535); }
    QColor dividerColor() const { return AppColorsTheme::argb(0xFFEBEBEB); }
    int dividerThickness() const { return 1; }
    QFont titleLarge() const { return manrope(16, 400); }
    QFont titleMedium() const { return manrope(16, 400); }
    QFont bodyLarge() const { return manrope(16, 500); }
    QFont bodyMedium() const { return manrope(14, 400); }
    QFont textButton() const { return manrope(16, 600); }
    QFont inputLabel() const { return manrope(16, 500); }
    int drawerWidth() const { return 264; }

private:
    bool m_dark;
    AppColorsTheme *m_colors;
};

// The application's themes. Both exist; the mode is fixed to light, so `theme` is always the light one.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(corvane::theme::ThemeData *lightTheme READ lightTheme CONSTANT FINAL)
    Q_PROPERTY(corvane::theme::ThemeData *darkTheme READ darkTheme CONSTANT FINAL)
    Q_PROPERTY(corvane::theme::ThemeData *theme READ theme CONSTANT FINAL)
    Q_PROPERTY(corvane::theme::AppColorsTheme *colors READ colors CONSTANT FINAL)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT FINAL)
    Q_PROPERTY(QString headingFontFamily READ headingFontFamily CONSTANT FINAL)
    Q_PROPERTY(QString robotoFontFamily READ robotoFontFamily CONSTANT FINAL)

public:
    explicit AppTheme(QObject *parent = nullptr);
    static AppTheme *create(QQmlEngine *, QJSEngine *);

    // Built once, at first use, for the whole process.
    static ThemeData *sharedLightTheme();
    static ThemeData *sharedDarkTheme();
    // The one in use: the mode is fixed to light.
    static ThemeData *sharedThemeInUse() { return sharedLightTheme(); }

    ThemeData *lightTheme() const { return sharedLightTheme(); }
    ThemeData *darkTheme() const { return sharedDarkTheme(); }
    ThemeData *theme() const { return sharedThemeInUse(); }
    // ColorsContextExtension.colors of the theme in use.
    AppColorsTheme *colors() const { return theme()->colors(); }
    QString fontFamily() const { return QStringLiteral("Manrope"); }
    QString headingFontFamily() const { return QStringLiteral("Montserrat"); }
    QString robotoFontFamily() const { return QStringLiteral("Roboto"); }

    // A Manrope font at a pixel size and CSS-like weight, for views with their own text sizes.
    Q_INVOKABLE QFont font(int pixelSize, int weight) const { return manrope(pixelSize, weight); }
    Q_INVOKABLE QFont headingFont(int pixelSize, int weight) const;
    // The 4:3 flag picture of an ISO 3166-1 alpha-2 code or a regional code, in any case; empty when
    // there is none.
    Q_INVOKABLE QUrl flagUrl(const QString &countryCode) const;
};

} // namespace corvane::theme
