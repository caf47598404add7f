/*
 * Lists what a help desk needs to see of the merged configuration, without showing secrets. The
 * sources are read in turn, and each name keeps the value from the last source that names it.
 * shownValue() masks secret-named settings and text that looks like a credential. The result
 * follows the order of kKnownSettings, with unknown names after it in the order first seen.
 */
#include "core/config/config_description.h"

#include "core/logging/secret_redaction.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>

namespace corvane {

namespace {

// This list fixes the display order, and membership in it decides whether a name is marked as not
// a setting of this client.
const QStringList kKnownSettings{
    QStringLiteral("backendHostUrl"),
    QStringLiteral("apiBaseUrl"),
    QStringLiteral("identityServerUrl"),
    QStringLiteral("identityRealm"),
    QStringLiteral("identityClientId"),
    QStringLiteral("identityClientSecret"),
    QStringLiteral("identityServerTimeoutSeconds"),
    QStringLiteral("googleClientId"),
    QStringLiteral("googleAuthorizationUrl"),
    QStringLiteral("googleUserInfoUrl"),
    QStringLiteral("googleSignInTimeoutSeconds"),
    QStringLiteral("updateFeedUrl"),
    QStringLiteral("updateCheckIntervalSeconds"),
    QStringLiteral("developmentSerialNumber"),
};

bool isSecretName(const QString &name) {
    // This is a case-insensitive substring match, so "identityClientSecret" matches through
    // "Secret".
    static const QRegularExpression secretName(QStringLiteral("secret|password|passwd|token|credential"),
                                               QRegularExpression::CaseInsensitiveOption);
    return secretName.match(name).hasMatch();
}

QString presence(bool set) {
    return set ? QStringLiteral("(set)") : QStringLiteral("(not set)");
}

QString shownValue(const QString &name, const QJsonValue &value) {
    if (isSecretName(name))
        return presence(!value.isNull() && !(value.isString() && value.toString().isEmpty()));
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    if (!value.isString())
        return QStringLiteral("(not a text)");
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return QStringLiteral("(empty)");
    const QUrl url(text, QUrl::StrictMode);
    const bool address = url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
    const QString redacted = redactSecrets(text);
    if (address)
        return redacted;
    // Something that looks like a credential is only said to be there.
    return redacted == text ? text : presence(true);
}

} // namespace

QList<SettingDescription> describeSettings(const AppConfig::Source &defaults,
                                           const QList<AppConfig::Source> &overrides) {
    QStringList order = kKnownSettings;
    QMap<QString, SettingDescription> found;
    QList<AppConfig::Source> sources{defaults};
    sources.append(overrides);
    for (const AppConfig::Source &source : sources) {
        const QJsonDocument document = QJsonDocument::fromJson(source.json);
        // Invalid JSON gives a null document, so a broken source is skipped silently here rather
        // than failing as it does in AppConfig.
        if (!document.isObject())
            continue;
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const bool known = kKnownSettings.contains(it.key());
            // A name typed by hand could itself be something pasted by mistake.
            const QString name = known ? it.key() : redactSecrets(it.key());
            // Known names are already in the order, so only new unknown names are appended, once
            // each.
            if (!order.contains(name))
                order.append(name);
            QString shown = shownValue(name, it.value());
            if (!known)
                shown += QStringLiteral(" (not a setting of this client)");
            // insert() replaces any earlier entry, so the last source naming a setting decides
            // both the value and the source shown.
            found.insert(name, {.name = name, .shown = shown, .source = source.name});
        }
    }
    QList<SettingDescription> result;
    for (const QString &name : order) {
        // Known settings that no source names are left out.
        if (const auto it = found.constFind(name); it != found.cend())
            result.append(*it);
    }
    return result;
}

} // namespace corvane
