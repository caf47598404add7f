/*
 * Replaces whatever looks like a credential with "[redacted]". Known secret values go first, then
 * a fixed chain of regex passes, each working on the output of the one before. The order matters:
 * addresses are cut down before the name=value pass runs, and later passes must step around the
 * "[redacted]" text that earlier passes produced.
 */
#include "core/logging/secret_redaction.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <functional>

namespace corvane {

namespace {

const QString kRedacted = QStringLiteral("[redacted]");

// Copies the text between matches unchanged and appends the replacement for each match; a pattern
// with no matches returns the whole text.
QString replaceAll(const QString &text, const QRegularExpression &pattern,
                   const std::function<QString(const QRegularExpressionMatch &)> &replacement) {
    QString result;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(last, match.capturedStart() - last);
        result += replacement(match);
        last = match.capturedEnd();
    }
    result += text.mid(last);
    return result;
}

QString withoutCredentials(const QString &address) {
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return kRedacted;
    QString text = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    if (!url.userInfo().isEmpty()) {
        const qsizetype authority = text.indexOf(QStringLiteral("://"));
        if (authority >= 0)
            text.insert(authority + 3, kRedacted + QLatin1Char('@'));
    }
    if (url.hasQuery() || url.hasFragment())
        text += QStringLiteral("?") + kRedacted;
    return text;
}

} // namespace

QString redactSecrets(const QString &text, const QStringList &knownSecrets) {
    QString known = text;
    for (const QString &secret : knownSecrets) {
        // A value that short would take ordinary words with it; the patterns below still apply.
        if (secret.size() >= kShortestKnownSecret)
            known.replace(secret, kRedacted);
    }

    static const QRegularExpression address(QStringLiteral(R"(\b[a-zA-Z][a-zA-Z0-9+.-]*://[^\s"'<>]+)"));
    static const QRegularExpression jwt(QStringLiteral(R"(eyJ[A-Za-z0-9_-]*(\.[A-Za-z0-9_-]*){1,2})"));
    static const QRegularExpression googleToken(QStringLiteral(R"(\bya29\.[A-Za-z0-9_.~+/=-]+)"));
    static const QRegularExpression scheme(QStringLiteral(R"(\b(Bearer|Basic)\s+[^\s"',;]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression named(
        QStringLiteral(R"(\b([A-Za-z_-]*(?:token|secret|password|passwd|code|verifier|state|nonce|key|)"
                       R"(credential|session|cookie|authorization)[A-Za-z_-]*)(["']?\s*[:=]\s*["']?))"
                       R"(([^\s"'&,;}\]]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Runs of 24 or more characters that are only letters, such as long words, or only digits are
    // kept; only mixed runs are redacted.
    static const QRegularExpression opaque(QStringLiteral(R"([A-Za-z0-9_~+=.-]{24,})"));

    QString result = replaceAll(known, address, [](const QRegularExpressionMatch &m) -> QString {
        return withoutCredentials(m.captured(0));
    });
    result = replaceAll(result, jwt, [](const QRegularExpressionMatch &) -> QString { return kRedacted; });
    result =
        replaceAll(result, googleToken, [](const QRegularExpressionMatch &) -> QString { return kRedacted; });
    result = replaceAll(result, scheme, [](const QRegularExpressionMatch &m) -> QString {
        return m.captured(1) + QStringLiteral(" ") + kRedacted;
    });
    // The value class stops at ']', so a value that is already "[redacted]" is captured as
    // "[redacted" and left alone instead of being redacted twice. "password=abc123" becomes
    // "password=[redacted]", while "status code: 500" is kept.
    result = replaceAll(result, named, [](const QRegularExpressionMatch &m) -> QString {
        // "status code: 500" says which failure it was; a credential is never a number that short.
        static const QRegularExpression shortNumber(QStringLiteral(R"(^\d{1,4}$)"));
        if (m.captured(3).startsWith(QStringLiteral("[redacted")) ||
            shortNumber.match(m.captured(3)).hasMatch())
            return m.captured(0);
        return m.captured(1) + m.captured(2) + kRedacted;
    });
    result = replaceAll(result, opaque, [](const QRegularExpressionMatch &m) -> QString {
        const QString run = m.captured(0);
        const bool letters = std::any_of(run.begin(), run.end(), [](QChar c) { return c.isLetter(); });
        const bool digits = std::any_of(run.begin(), run.end(), [](QChar c) { return c.isDigit(); });
        return letters && digits ? kRedacted : run;
    });
    return result;
}

} // namespace corvane
