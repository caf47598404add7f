/*
 * Loads JSON language files into flat tables of dotted keys and answers lookups from them, both
 * directly and as a QTranslator for text ids. load() picks the supported locale that best matches
 * the device, then fills the current table and, unless the current locale is the fallback, a
 * fallback table. A lookup tries the current table, then the fallback table. Until load() succeeds
 * both tables are empty, so translate(key) returns the key itself. Any unreadable or malformed
 * file raises LocalizationError.
 */
#include "app_localization.h"

#include "core/logging/log_categories.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvane {

namespace {

// Recurses into nested objects and joins their keys with dots, so {"sideBar": {"general":
// "General"}} yields "sideBar.general" → "General". Numbers, booleans, arrays and null are
// rejected. When two paths flatten to the same key, the later insert replaces the earlier one.
void flatten(const QJsonObject &object, const QString &prefix, const QString &fileName,
             QHash<QString, QString> &out) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it->isObject()) {
            flatten(it->toObject(), key, fileName, out);
        } else if (it->isString()) {
            out.insert(key, it->toString());
        } else {
            throw LocalizationError(
                QStringLiteral("Language file %1: the value of \"%2\" must be a text or an object").arg(fileName, key));
        }
    }
}

} // namespace

// Only en_US is supported, and it is also the fallback; the files are read from the Qt resource
// system (the ":/" prefix).
AppLocalization::Settings AppLocalization::defaultSettings() {
    const QLocale englishUs(QLocale::English, QLocale::UnitedStates);
    return {{englishUs}, englishUs, QStringLiteral(":/packages/core/localization")};
}

AppLocalization::AppLocalization(Settings settings, QObject *parent)
    : QTranslator(parent), m_settings(std::move(settings)), m_current(m_settings.fallbackLocale) {}

// A device locale of de_AT against {de_DE, en_US} finds no exact match in the first pass, so the
// language-only pass returns de_DE. When several entries share a language, their order in the list
// decides which one wins.
QLocale AppLocalization::matchLocale(const QLocale &deviceLocale, const QList<QLocale> &supported,
                                     const QLocale &fallback) {
    for (const QLocale &locale : supported) {
        if (locale.language() == deviceLocale.language() && locale.territory() == deviceLocale.territory())
            return locale;
    }
    for (const QLocale &locale : supported) {
        if (locale.language() == deviceLocale.language())
            return locale;
    }
    return fallback;
}

// A parse error reports Qt's message and the byte offset. A valid document whose top level is an
// array or a scalar is rejected as well.
QHash<QString, QString> AppLocalization::parseLanguageFile(const QByteArray &json, const QString &fileName) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        throw LocalizationError(QStringLiteral("Language file %1 is not valid JSON: %2 at offset %3")
                                    .arg(fileName, error.errorString())
                                    .arg(error.offset));
    }
    if (!document.isObject())
        throw LocalizationError(QStringLiteral("Language file %1 must hold a JSON object").arg(fileName));
    QHash<QString, QString> texts;
    flatten(document.object(), QString(), fileName, texts);
    return texts;
}

QHash<QString, QString> AppLocalization::loadLanguage(const QLocale &locale) const {
    // One file per language: the country does not take part in the name.
    const QString language = locale.name().section(QLatin1Char('_'), 0, 0);
    // For pt_BR the section before '_' is "pt", so the file read is "<assetFolder>/pt.json".
    const QString path = QDir(m_settings.assetFolder).filePath(language + QStringLiteral(".json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LocalizationError(QStringLiteral("Language file %1 cannot be read").arg(path));
    return parseLanguageFile(file.readAll(), path);
}

// m_current is assigned before the files are read. If a read throws, m_current already holds the
// new locale while both tables keep their earlier contents.
void AppLocalization::load(const QLocale &deviceLocale) {
    m_current = matchLocale(deviceLocale, m_settings.supportedLocales, m_settings.fallbackLocale);
    m_currentTexts = loadLanguage(m_current);
    m_fallbackTexts = m_current == m_settings.fallbackLocale ? QHash<QString, QString>()
                                                             : loadLanguage(m_settings.fallbackLocale);
    qCDebug(lcLocalization, "Device locale %s, showing %s", qUtf8Printable(deviceLocale.name()),
            qUtf8Printable(m_current.name()));
}

// A key missing from both tables comes back unchanged, so a missing text shows its id in the
// interface instead of an empty string.
QString AppLocalization::translate(const QString &key) const {
    if (auto it = m_currentTexts.constFind(key); it != m_currentTexts.constEnd())
        return *it;
    if (auto it = m_fallbackTexts.constFind(key); it != m_fallbackTexts.constEnd())
        return *it;
    return key;
}

// Returning a null QString tells Qt that this translator has no text, so it asks the other
// installed translators or falls back to the id.
QString AppLocalization::translate(const char *context, const char *sourceText, const char *, int) const {
    // Only text ids (qsTrId) are ours; classic context-based translations belong to other translators.
    if ((context && *context) || !sourceText)
        return {};
    const QString key = QString::fromUtf8(sourceText);
    const QString text = translate(key);
    // A text that is identical to its key cannot be told apart from a miss, so it is also reported
    // as not found.
    return text == key ? QString() : text;
}

} // namespace corvane
