#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTest>

// Session answers that hold real-looking tokens, and a check that no piece of them reached a text.
namespace token_fixture {

inline const QByteArray kAccess =
    "eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJhbmEiLCJzaWQiOiI4ZjJhIiwiZXhwIjoxNzAwMDAwMDAwfQ."
    "Q2xpZW50U2lnbmF0dXJlT2ZUaGVTZXNzaW9uVG9rZW4";
inline const QByteArray kRefresh = "def50200a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6";

inline QByteArray sessionAnswer() {
    return QByteArray(R"({"access":"@A@","refresh":"@R@"})").replace("@A@", kAccess).replace("@R@", kRefresh);
}

// The first six-character piece of a token that `text` contains, or an empty text.
inline QString leakedPiece(const QString &text) {
    for (const QByteArray &token : {kAccess, kRefresh}) {
        for (qsizetype i = 0; i + 6 <= token.size(); ++i) {
            const QString piece = QString::fromLatin1(token.mid(i, 6));
            if (text.contains(piece))
                return piece;
        }
    }
    return {};
}

inline QString leakedPiece(const QStringList &lines) {
    return leakedPiece(lines.join(QLatin1Char('\n')));
}

// Rows of the column "input": a session answer cut or damaged at places where the parser's last read
// text is a piece of a token.
inline void addDamagedSessionRows() {
    QTest::addColumn<QByteArray>("input");
    const QByteArray whole = sessionAnswer();
    const qsizetype access = whole.indexOf(kAccess);
    const qsizetype refresh = whole.indexOf(kRefresh);
    QTest::newRow("cut early in the access token") << whole.left(access + 8);
    QTest::newRow("cut inside the access token's second part") << whole.left(access + 60);
    QTest::newRow("cut at the end of the access token") << whole.left(access + kAccess.size());
    QTest::newRow("cut inside the refresh token") << whole.left(refresh + 20);
    QTest::newRow("cut before the closing brace") << whole.left(whole.size() - 1);
    QTest::newRow("line break inside the access token") << QByteArray(whole).insert(access + 50, '\n');
    QTest::newRow("bad escape inside the refresh token") << QByteArray(whole).insert(refresh + 30, "\\x");
}

} // namespace token_fixture
