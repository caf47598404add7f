#pragma once

#include "core/exceptions/corvane_error.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace corvane {

class LocalizationError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// Texts of dotted localization keys ("sideBar.general") from JSON language files. Installed as a
// translator, it also answers qsTrId() in QML. Lookup: current language, then the fallback language,
// then the key itself.
class AppLocalization : public QTranslator {
    Q_OBJECT

public:
    struct Settings {
        QList<QLocale> supportedLocales;
        QLocale fallbackLocale;
        QString assetFolder;
    };

    static Settings defaultSettings();
    static QList<QLocale> supportedLocales() { return defaultSettings().supportedLocales; }

    explicit AppLocalization(Settings settings = defaultSettings(), QObject *parent = nullptr);

    // Matches the device locale against the supported ones (the fallback when none matches) and loads
    // the language files. Raises LocalizationError when a file is missing or malformed.
    void load(const QLocale &deviceLocale);

    QLocale currentLocale() const { return m_current; }
    QString translate(const QString &key) const;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return m_currentTexts.isEmpty() && m_fallbackTexts.isEmpty(); }

    static QLocale matchLocale(const QLocale &deviceLocale, const QList<QLocale> &supported,
                               const QLocale &fallback);
    // Flattens a language file into dotted keys.
    static QHash<QString, QString> parseLanguageFile(const QByteArray &json, const QString &fileName);

private:
    QHash<QString, QString> loadLanguage(const QLocale &locale) const;

    Settings m_settings;
    QLocale m_current;
    QHash<QString, QString> m_currentTexts;
    QHash<QString, QString> m_fallbackTexts;
};

} // namespace corvane
