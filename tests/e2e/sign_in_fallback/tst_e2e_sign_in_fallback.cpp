// The way out of the complete-in-browser page, end to end: with the account chooser waiting for a click
// that never comes, Cancel ends the flow at once (the loopback listener turns away what comes late but
// keeps its port, no pop-up) and the page is back at its button; a sign-in after that still reaches the
// home page.
#include "e2e_sign_in.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

using namespace corvane::e2e;

namespace {

const QByteArray kPopup = "Pop-up shown";
const QByteArray kFlowStarted = "Google sign-in: opening the authorization page in the browser";
const QByteArray kCancelled = "Sign-in cancelled";
constexpr int kRouteTimeoutMs = 30000;

// Keys typed into the client's window, one after another.
bool typeKeys(const QStringList &keys) {
    QProcess xdotool;
    xdotool.start(
        QStringLiteral("xdotool"),
        QStringList{QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral("^Corvane$"), QStringLiteral("windowfocus"),
                    QStringLiteral("--sync"), QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                    QStringLiteral("--delay"), QStringLiteral("150")} +
            keys);
    return xdotool.waitForFinished(20000) && xdotool.exitCode() == 0;
}

bool acceptsConnections(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

// An ended sign-in keeps its port, so no one else can take it, and turns away a browser that comes late.
bool lateAnswerIsTurnedAway(quint16 port) {
    QTcpServer other;
    if (other.listen(QHostAddress::LocalHost, port))
        return false;
    const QByteArray form = "access_token=late&id_token=late&state=late";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return false;
    socket.write("POST /response HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                 QByteArray::number(form.size()) + "\r\n\r\n" + form);
    QByteArray answer;
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return answer.startsWith("HTTP/1.1 503 ");
}

// What the X display's clipboard holds; empty when nothing does.
QByteArray clipboardText() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForFinished(5000)) {
        xclip.kill();
        xclip.waitForFinished();
        return {};
    }
    return xclip.exitCode() == 0 ? xclip.readAllStandardOutput() : QByteArray();
}

} // namespace

class TestE2ESignInFallback : public QObject {
    Q_OBJECT

    Devstack m_devstack;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty(),
                 "xclip is not installed (scripts/deps/e2e.apt)");
        const QString failure = openBrowserSuite(m_devstack);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_devstack.control("POST", QStringLiteral("reset"));
    }

    void cleanupTestCase() { m_devstack.stopAll(); }

    void cancelGoesBackQuietlyAndTheNextSignInWorks() {
        // The account chooser waits for a click: the browser never answers by itself.
        m_devstack.control("DELETE", QStringLiteral("google/auto-choose"));

        ClientHome home;
        QVERIFY(home.isValid());
        QJsonObject config = m_devstack.clientConfig();
        config.insert(QStringLiteral("developmentSerialNumber"), QStringLiteral("CVDEV-FALLBACK"));
        QVERIFY(home.writeConfig(config));
        QVERIFY(installBrowser(home));
        QProcess client;
        QByteArray output;
        const auto cleanup = qScopeGuard([&] {
            stop(client);
            stopBrowser(home);
        });
        startClient(client, home);
        QVERIFY2(waitForOutput(client, output, kSignInPage, kRouteTimeoutMs), output.constData());
        QVERIFY2(pressSignIn(client, output), output.constData());

        // The browser has the chooser open and the client's listener waits.
        QTRY_VERIFY_WITH_TIMEOUT(openedAuthorizationAddresses(home).size() == 1, 20000);
        const QUrl opened = openedAuthorizationAddresses(home).first();
        const QUrlQuery query(opened);
        const quint16 port =
            quint16(QUrl(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port());
        QVERIFY(port > 0);
        QVERIFY(acceptsConnections(port));
        QTest::qWait(1000);
        output += client.readAll();
        QVERIFY2(!output.contains(kCancelled), output.constData());

        // Tab leads from the page to "Copy sign-in link", then to "Cancel". The link is on the clipboard
        // while the flow waits, and leaves it with the flow.
        QVERIFY(typeKeys({QStringLiteral("Tab"), QStringLiteral("Return")}));
        QVERIFY2(waitForOutput(client, output, "Sign-in link copied to the clipboard", 10000),
                 output.constData());
        QTRY_COMPARE_WITH_TIMEOUT(QUrl(QString::fromUtf8(clipboardText())), opened, 5000);
        QVERIFY(typeKeys({QStringLiteral("Tab"), QStringLiteral("Return")}));
        QVERIFY2(waitForOutput(client, output, kCancelled, 10000), output.constData());
        QVERIFY(output.contains("Google sign-in: cancelled while waiting for the browser"));
        QVERIFY(lateAnswerIsTurnedAway(port));
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), QByteArray(), 5000);
        QTest::qWait(1500); // a pop-up would be shown by now
        output += client.readAll();
        QVERIFY2(!output.contains(kPopup), output.constData());
        QVERIFY(!output.contains(kHomePage));
        // The state and nonce of the flow reached the browser only.
        for (const QString &key : {QStringLiteral("state"), QStringLiteral("nonce")}) {
            const QString value = query.queryItemValue(key, QUrl::FullyDecoded);
            QVERIFY2(value.size() >= 16, qPrintable(key));
            QVERIFY2(!output.contains(value.toUtf8()), qPrintable(key));
        }

        // The headless browser keeps its profile while it runs, and a second one on that profile would
        // not start: the user closes the abandoned page.
        stopBrowser(home);
        QTest::qWait(500);

        // Back at the button, which has the keyboard: Return signs in, this time with the chooser
        // picking the development account.
        m_devstack.control("POST", QStringLiteral("google/auto-choose"),
                           {{QStringLiteral("account"), kDevelopmentAccount}});
        const qsizetype flows = output.count(kFlowStarted);
        QVERIFY(pressReturn());
        QVERIFY2(waitForOutput(client, output, kHomePage, kSignInTimeoutMs), output.constData());
        QCOMPARE(output.count(kFlowStarted), flows + 1);
        QVERIFY2(!output.contains(kPopup), output.constData());
    }
};

QTEST_GUILESS_MAIN(TestE2ESignInFallback)
#include "tst_e2e_sign_in_fallback.moc"
