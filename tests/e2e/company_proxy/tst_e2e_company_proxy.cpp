// The client behind a company proxy, end to end: the real Dev_Corvane signs in and streams through a real
// tinyproxy on 127.0.0.1, set once by the environment alone and once by a PAC file. The stand-ins are
// reached over https (socat in front of corvane-devstack, with a certificate authority made here) by a
// name that resolves only inside the proxy's own mount namespace: whatever went around the proxy would
// not arrive. The client trusts the authority through its own mount namespace, so nothing of the
// computer's changes. A proxy that is gone, or asks for credentials, is named on the General tab.
#include "e2e_sign_in.h"

#include <QHostInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace corvane::e2e;

namespace {

const QString kName = QStringLiteral("corvane-proxied.test");
const QByteArray kWhy = "General tab, why offline: ";
const QByteArray kStreamUp = "Streaming connection is up";
const QByteArray kConnected = "General tab: generalScreen.connectedToTheServer";
constexpr int kRouteTimeoutMs = 30000;
// A few attempts of the back-off (5 s, 10 s, 20 s) after the proxy changed.
constexpr int kRetryTimeoutMs = 90000;

QByteArray why(const char *reason) {
    return kWhy + (qstrcmp(reason, "none") == 0 ? QByteArray("none")
                                                : QByteArray("generalScreen.whyOffline.") + reason);
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A port of 127.0.0.1 that was free a moment ago, for the programs that cannot take port 0 and say
// which one they got.
quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool listensSoon(quint16 port, const QProcess &process) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000 && process.state() != QProcess::NotRunning) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(500))
            return true;
        QTest::qWait(100);
    }
    return false;
}

// The lines of a client's log that tell what happened, for a failure's message.
QByteArray story(const QByteArray &output) {
    QByteArray lines;
    for (const QByteArray &line : output.split('\n')) {
        if (line.contains("Streaming") || line.contains("General tab") || line.contains("Page stack") ||
            line.contains("proxy") || line.contains("Proxy") || line.contains("TLS") ||
            line.contains("failed"))
            lines += line + '\n';
    }
    return lines.right(6000);
}

// What the proxy was asked to reach: its "Request" lines.
QByteArray requestLines(const QByteArray &log) {
    QByteArray lines;
    for (const QByteArray &line : log.split('\n')) {
        if (line.contains("]: Request ("))
            lines += line + '\n';
    }
    return lines;
}

} // namespace

class TestE2ECompanyProxy : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    Devstack m_devstack;
    std::vector<std::unique_ptr<QProcess>> m_fronts;
    QProcess m_proxy;
    quint16 m_proxyPort = 0;
    quint16 m_identityFront = 0;
    quint16 m_backendFront = 0;
    quint16 m_feedFront = 0;

    QString file(const QString &name) const { return m_dir.filePath(name); }
    QString front(quint16 port) const { return QStringLiteral("https://%1:%2/").arg(kName).arg(port); }
    // The usual company setting: the proxy in https_proxy, nothing else.
    QProcessEnvironment httpsProxyOnly() const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("https_proxy"),
                           QStringLiteral("http://127.0.0.1:%1").arg(m_proxyPort));
        return environment;
    }
    QByteArray proxyLog() const { return readFile(file(QStringLiteral("proxy.log"))); }

    // tinyproxy on its port, logging each request, in a mount namespace whose /etc/hosts knows the name.
    void startProxy(bool askForCredentials) {
        QByteArray config = "Port " + QByteArray::number(m_proxyPort) +
                            "\nListen 127.0.0.1\nTimeout 600\nLogFile \"" +
                            file(QStringLiteral("proxy.log")).toUtf8() +
                            "\"\nLogLevel Info\nMaxClients 100\nAllow 127.0.0.1\n";
        if (askForCredentials)
            config += "BasicAuth employee never-given\n";
        QVERIFY(writeFile(file(QStringLiteral("tinyproxy.conf")), config));
        m_proxy.setProcessChannelMode(QProcess::MergedChannels);
        m_proxy.start(QStringLiteral("unshare"),
                      {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("mount --bind \"$1\" /etc/hosts && exec tinyproxy -d -c \"$2\""),
                       QStringLiteral("sh"), file(QStringLiteral("hosts")),
                       file(QStringLiteral("tinyproxy.conf"))});
        QVERIFY2(listensSoon(m_proxyPort, m_proxy), m_proxy.readAll().constData());
    }

    // A TLS front with the test's certificate before one of the devstack's ports.
    void startFront(quint16 port, int target) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(
            QStringLiteral("socat"),
            {QStringLiteral("OPENSSL-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,cert=%2,key=%3,verify=0")
                 .arg(port)
                 .arg(file(QStringLiteral("server.pem")), file(QStringLiteral("server.key"))),
             QStringLiteral("TCP:127.0.0.1:%1").arg(target)});
        QVERIFY2(listensSoon(port, *process), process->readAll().constData());
        m_fronts.push_back(std::move(process));
    }

    void makeCertificates() {
        const auto openssl = [](const QStringList &arguments) {
            const ToolRun run = runTool(QStringLiteral("openssl"), arguments);
            if (run.exitCode != 0)
                qWarning().noquote() << "openssl" << arguments.join(QLatin1Char(' ')) << run.output;
            return run;
        };
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        QCOMPARE(openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")}
                         << ec
                         << QStringList{QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                        QStringLiteral("/CN=Corvane proxy suite authority"),
                                        QStringLiteral("-keyout"), file(QStringLiteral("ca.key")),
                                        QStringLiteral("-out"), file(QStringLiteral("ca.pem"))})
                     .exitCode,
                 0);
        QCOMPARE(openssl(QStringList{QStringLiteral("req")}
                         << ec
                         << QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=") + kName,
                                        QStringLiteral("-keyout"), file(QStringLiteral("server.key")),
                                        QStringLiteral("-out"), file(QStringLiteral("server.csr"))})
                     .exitCode,
                 0);
        QVERIFY(writeFile(file(QStringLiteral("server.ext")),
                          "subjectAltName=DNS:" + kName.toUtf8() +
                              "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"));
        QCOMPARE(
            openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     file(QStringLiteral("server.csr")), QStringLiteral("-CA"),
                     file(QStringLiteral("ca.pem")), QStringLiteral("-CAkey"), file(QStringLiteral("ca.key")),
                     QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-extfile"), file(QStringLiteral("server.ext")), QStringLiteral("-out"),
                     file(QStringLiteral("server.pem"))})
                .exitCode,
            0);
        // The client's /etc/ssl/certs holds this authority alone, under the name OpenSSL looks it up by.
        const ToolRun hash =
            openssl({QStringLiteral("x509"), QStringLiteral("-hash"), QStringLiteral("-noout"),
                     QStringLiteral("-in"), file(QStringLiteral("ca.pem"))});
        QCOMPARE(hash.exitCode, 0);
        QVERIFY(QDir().mkpath(file(QStringLiteral("certs"))));
        QVERIFY(
            QFile::copy(file(QStringLiteral("ca.pem")),
                        file(QStringLiteral("certs/%1.0").arg(QString::fromLatin1(hash.output.trimmed())))));
    }

    // A fresh home whose client signs in with the proxy settings of `proxyEnvironment` and reaches the
    // home page, connected with the device's status.
    void signIn(ClientHome &home, QProcess &client, QByteArray &output,
                const QProcessEnvironment &proxyEnvironment) {
        pressSignInWith(home, client, output, proxyEnvironment);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(waitForOutput(client, output, kHomePage, kSignInTimeoutMs), story(output).constData());
        QVERIFY2(awaitFrom(client, output, kStreamUp, 0, kRouteTimeoutMs) >= 0, story(output).constData());
        QVERIFY2(awaitFrom(client, output, kConnected, output.indexOf(kStreamUp), kRouteTimeoutMs) >= 0,
                 story(output).constData());
    }

    // A fresh home's client, started with the proxy settings of `proxyEnvironment`, with its sign-in
    // button pressed.
    void pressSignInWith(ClientHome &home, QProcess &client, QByteArray &output,
                         const QProcessEnvironment &proxyEnvironment) {
        QVERIFY(home.isValid());
        QJsonObject config = m_devstack.clientConfig();
        config.insert(QStringLiteral("backendHostUrl"), front(m_backendFront));
        config.insert(QStringLiteral("apiBaseUrl"), QString(front(m_backendFront) + QStringLiteral("api/")));
        config.insert(QStringLiteral("identityServerUrl"), front(m_identityFront));
        config.insert(QStringLiteral("updateFeedUrl"),
                      QString(front(m_feedFront) + QStringLiteral("updates/appcast.xml")));
        config.insert(QStringLiteral("developmentSerialNumber"), QStringLiteral("CVDEV-COMPANY-PROXY"));
        QVERIFY(home.writeConfig(config));
        QVERIFY(installBrowser(home));
        QVERIFY(writeFile(home.path(QStringLiteral("network")), "ethernet\n"));

        QProcessEnvironment env = home.environment(true);
        for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY", "_PX_DEBUG_PACURL"})
            env.remove(QLatin1String(name));
        for (const QString &name : proxyEnvironment.keys())
            env.insert(name, proxyEnvironment.value(name));
        env.insert(QStringLiteral("BROWSER"), home.path(QStringLiteral("browser.sh")));
        env.insert(QStringLiteral("CORVANE_CONNECTIVITY_FILE"), home.path(QStringLiteral("network")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("corvane.bloc.debug=true\ncorvane.popups.debug=true"));
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral("unshare"),
                     {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("mount --bind \"$1\" /etc/ssl/certs && exec \"$2\""),
                      QStringLiteral("sh"), file(QStringLiteral("certs")),
                      QStringLiteral(CORVANE_CLIENT_BINARY)});
        QVERIFY(client.waitForStarted(10000));
        QVERIFY2(waitForOutput(client, output, kSignInPage, kRouteTimeoutMs), output.constData());
        QVERIFY2(pressSignIn(client, output), output.constData());
    }

    // Reads the client's output until `needle` occurs at or after `from`; its index, or -1.
    static qsizetype awaitFrom(QProcess &client, QByteArray &output, const QByteArray &needle, qsizetype from,
                               int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (output.indexOf(needle, from) < 0 && timer.elapsed() < timeoutMs &&
               client.state() == QProcess::Running) {
            client.waitForReadyRead(200);
            output += client.readAll();
        }
        return output.indexOf(needle, from);
    }

    // Each request arrived, every one by the name at the front given: through the proxy, since nothing
    // else can resolve the name.
    static void cameThrough(const QJsonArray &list, quint16 front, const char *what) {
        QVERIFY2(!list.isEmpty(), qPrintable(QStringLiteral("%1 never arrived").arg(QLatin1String(what))));
        const QString expected = QStringLiteral("%1:%2").arg(kName).arg(front);
        for (const QJsonValue &entry : list) {
            const QString host = entry.toObject()
                                     .value(QStringLiteral("headers"))
                                     .toObject()
                                     .value(QStringLiteral("host"))
                                     .toString();
            QVERIFY2(host == expected,
                     qPrintable(QStringLiteral("%1 came for %2").arg(QLatin1String(what), host)));
        }
    }

private Q_SLOTS:
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("needs root: the proxy and the client each run in a mount namespace of their own");
        const QString missing = missingForTheBrowser();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        for (const char *tool : {"tinyproxy", "socat", "openssl", "unshare"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
        if (runTool(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}).exitCode != 0)
            QSKIP("this system refuses a mount namespace (a container without CAP_SYS_ADMIN)");
        // The proof that nothing goes around the proxy rests on this.
        QVERIFY2(QHostInfo::fromName(kName).addresses().isEmpty(),
                 "the test's name resolves on this computer");
        QVERIFY(m_dir.isValid());

        makeCertificates();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(writeFile(file(QStringLiteral("hosts")),
                          readFile(QStringLiteral("/etc/hosts")) + "\n127.0.0.1 " + kName.toUtf8() + '\n'));

        QString error;
        QVERIFY2(m_devstack.start(QStringLiteral(CORVANE_DEVSTACK_BINARY), &error), qPrintable(error));
        m_devstack.control("POST", QStringLiteral("reset"));
        m_devstack.control("POST", QStringLiteral("google/auto-choose"),
                           {{QStringLiteral("account"), kDevelopmentAccount}});

        m_proxyPort = freePort();
        m_identityFront = freePort();
        m_backendFront = freePort();
        m_feedFront = freePort();
        QVERIFY(m_proxyPort && m_identityFront && m_backendFront && m_feedFront);
        startFront(m_identityFront, m_devstack.port("identity"));
        startFront(m_backendFront, m_devstack.port("backend"));
        // The feed has a front of its own, so that the proxy's log tells it from the backend's calls.
        startFront(m_feedFront, m_devstack.port("backend"));
    }

    void cleanupTestCase() {
        stop(m_proxy);
        for (const auto &process : m_fronts)
            stop(*process);
        m_devstack.stopAll();
    }

    void everyConnectionGoesThroughTheProxy_data() {
        QTest::addColumn<QString>("settings");
        // The usual company setting, which a stream asked about as tcp://host:port would miss.
        QTest::newRow("https_proxy alone") << QStringLiteral("environment");
        QTest::newRow("PAC file") << QStringLiteral("pac");
    }
    void everyConnectionGoesThroughTheProxy() {
        QFETCH(QString, settings);
        m_devstack.control("DELETE", QStringLiteral("requests"));
        // The pictures the backend hands out are fetched from where its links point: the front.
        m_devstack.control("PUT", QStringLiteral("link-base"),
                           {{QStringLiteral("url"), front(m_backendFront)}});
        startProxy(false);
        if (QTest::currentTestFailed())
            return;
        ClientHome home;
        QProcess client;
        QByteArray output;
        const auto cleanup = qScopeGuard([&] {
            stop(client);
            stopBrowser(home);
            stop(m_proxy);
            m_devstack.control("DELETE", QStringLiteral("link-base"));
        });
        const qsizetype logFrom = proxyLog().size();

        QProcessEnvironment proxyEnvironment;
        if (settings == QLatin1String("environment")) {
            proxyEnvironment = httpsProxyOnly();
        } else {
            // Only the company's servers go through the proxy; the rest (the browser's stand-in, the
            // sign-in listener) direct.
            const QString pac = QStringLiteral("function FindProxyForURL(url, host) {\n"
                                               "    if (host == \"%1\") return \"PROXY 127.0.0.1:%2\";\n"
                                               "    return \"DIRECT\";\n}\n")
                                    .arg(kName)
                                    .arg(m_proxyPort);
            QVERIFY(writeFile(file(QStringLiteral("proxy.pac")), pac.toUtf8()));
            proxyEnvironment.insert(QStringLiteral("_PX_DEBUG_PACURL"),
                                    QUrl::fromLocalFile(file(QStringLiteral("proxy.pac"))).toString());
        }
        signIn(home, client, output, proxyEnvironment);
        if (QTest::currentTestFailed())
            return;
        // The feed is read at start.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_devstack.requests(QStringLiteral("backend"), QStringLiteral("/updates/appcast.xml")).isEmpty(),
            kRouteTimeoutMs);

        cameThrough(m_devstack.requests(QStringLiteral("identity")), m_identityFront,
                    "the identity exchange");
        cameThrough(m_devstack.requests(QStringLiteral("backend"), QStringLiteral("/authorization.login")),
                    m_backendFront, "the backend's login");
        cameThrough(m_devstack.requests(QStringLiteral("backend"), QStringLiteral("/websocket")),
                    m_backendFront, "the stream");
        cameThrough(m_devstack.requests(QStringLiteral("backend"), QStringLiteral("/updates/appcast.xml")),
                    m_feedFront, "the update feed");
        // The header shows the employee's picture from the backend's link.
        QTRY_VERIFY_WITH_TIMEOUT(!pictures().isEmpty(), kRouteTimeoutMs);
        cameThrough(pictures(), m_backendFront, "the pictures");

        const QByteArray asked = requestLines(proxyLog().mid(logFrom));
        for (const quint16 port : {m_identityFront, m_backendFront, m_feedFront}) {
            const QByteArray connect = "CONNECT " + kName.toUtf8() + ':' + QByteArray::number(port) + ' ';
            QVERIFY2(asked.contains(connect),
                     QByteArray(connect + "is not in the proxy's log:\n" + asked).constData());
        }
        // This computer is never proxied: the Google stand-in and the sign-in listener are on loopback.
        QVERIFY2(!asked.contains("127.0.0.1") && !asked.contains("localhost"), asked.constData());
    }

    // The backend's pictures fetched so far.
    QJsonArray pictures() {
        QJsonArray found;
        for (const QJsonValue &request : m_devstack.requests(QStringLiteral("backend")))
            if (request.toObject()
                    .value(QStringLiteral("path"))
                    .toString()
                    .startsWith(QStringLiteral("/pictures/")))
                found.append(request);
        return found;
    }

    // A proxy that is gone, then one that asks for credentials: each named under the status, tried again
    // on the usual schedule, and all well once the proxy lets the client through again.
    void aRefusingProxyIsNamed() {
        startProxy(false);
        if (QTest::currentTestFailed())
            return;
        ClientHome home;
        QProcess client;
        QByteArray output;
        const auto cleanup = qScopeGuard([&] {
            stop(client);
            stopBrowser(home);
            stop(m_proxy);
        });
        const QProcessEnvironment proxyEnvironment = httpsProxyOnly();
        signIn(home, client, output, proxyEnvironment);
        if (QTest::currentTestFailed())
            return;

        qsizetype from = output.size();
        stop(m_proxy);
        qsizetype at = awaitFrom(client, output, why("proxyFailed"), from, kRetryTimeoutMs);
        QVERIFY2(at >= 0, story(output.mid(from)).constData());

        from = at;
        const qsizetype logFrom = proxyLog().size();
        startProxy(true);
        if (QTest::currentTestFailed())
            return;
        at = awaitFrom(client, output, why("proxyAuthenticationRequired"), from, kRetryTimeoutMs);
        QVERIFY2(at >= 0, story(output.mid(from)).constData());
        // Asked, and refused: the client has no credentials to offer and asks nobody for any.
        QVERIFY2(requestLines(proxyLog().mid(logFrom)).contains(QByteArray("CONNECT " + kName.toUtf8())),
                 proxyLog().mid(logFrom).constData());
        QVERIFY(!output.contains("never-given"));

        from = at;
        stop(m_proxy);
        startProxy(false);
        if (QTest::currentTestFailed())
            return;
        const qsizetype up = awaitFrom(client, output, kStreamUp, from, kRetryTimeoutMs);
        QVERIFY2(up >= 0, story(output.mid(from)).constData());
        QVERIFY2(awaitFrom(client, output, why("none"), up, kRouteTimeoutMs) >= 0,
                 story(output.mid(from)).constData());
        QVERIFY2(awaitFrom(client, output, kConnected, up, kRouteTimeoutMs) >= 0,
                 story(output.mid(from)).constData());
    }

    // The first sign-in, stopped by a proxy that is gone or asks for credentials: the employee's pop-up
    // says it is the proxy (the identity exchange is the first call that goes through it), and the
    // sign-in page stays.
    void aSignInStoppedByTheProxyNamesIt_data() {
        QTest::addColumn<bool>("proxyUp");
        QTest::addColumn<QByteArray>("told");
        QTest::newRow("the proxy is gone")
            << false << QByteArray("The proxy server set on this computer cannot be reached");
        QTest::newRow("the proxy asks for credentials")
            << true << QByteArray("The network's proxy server asks for a user name and password");
    }
    void aSignInStoppedByTheProxyNamesIt() {
        QFETCH(bool, proxyUp);
        QFETCH(QByteArray, told);
        stop(m_proxy);
        if (proxyUp) {
            startProxy(true);
            if (QTest::currentTestFailed())
                return;
        }
        ClientHome home;
        QProcess client;
        QByteArray output;
        const auto cleanup = qScopeGuard([&] {
            stop(client);
            stopBrowser(home);
            stop(m_proxy);
        });
        const QProcessEnvironment proxyEnvironment = httpsProxyOnly();
        pressSignInWith(home, client, output, proxyEnvironment);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(waitForOutput(client, output, "Sign-in failed", kSignInTimeoutMs),
                 story(output).constData());
        QVERIFY2(waitForOutput(client, output, "Pop-up message: " + told, kRouteTimeoutMs),
                 story(output).constData());
        QVERIFY(!output.contains(kHomePage));
    }
};

QTEST_MAIN(TestE2ECompanyProxy)
#include "tst_e2e_company_proxy.moc"
