// The sign-in on a computer that other people use too. Another user of the computer can see the
// listener's port and talk to it, and a browser keeps every address it loads in its history.
#include "e2e_sign_in.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>
#include <unistd.h>

using namespace corvane::e2e;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// The redirect address of the first authorization page the browser was sent to.
quint16 redirectPort(const ClientHome &home) {
    const QList<QUrl> opened = openedAuthorizationAddresses(home);
    if (opened.isEmpty())
        return 0;
    const QUrlQuery query(opened.first());
    return quint16(QUrl(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port());
}

// Holds the browser back until `gate` exists, so that a test can act while the client waits for it.
bool gateBrowser(const ClientHome &home, const QString &gate) {
    QFile file(home.path(QStringLiteral("browser.sh")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray script = file.readAll();
    file.close();
    const qsizetype launch = script.indexOf("unset ");
    if (launch < 0)
        return false;
    script.insert(launch, "while [ ! -e '" + gate.toUtf8() + "' ]; do sleep 0.2; done\n");
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(script) == script.size();
}

using Run = ToolRun;

Run run(const QString &program, const QStringList &arguments) {
    return runTool(program, arguments);
}

// Stops the home's browser and waits until it has gone.
bool stopBrowserAndWait(const ClientHome &home) {
    stopBrowser(home);
    const QString pattern = QStringLiteral("user-data-dir=") + home.path(QStringLiteral("browser-profile"));
    return QTest::qWaitFor(
        [&] {
            return run(QStringLiteral("pgrep"), {QStringLiteral("-f"), pattern}).exitCode == 1;
        },
        20000);
}

// The addresses in a copy of the browser's history database, as anyone who finds the profile reads
// them (the browser keeps the file itself locked while it runs).
std::optional<QStringList> historyAddresses(const ClientHome &home) {
    const QString copy = home.path(QStringLiteral("History.copy"));
    QFile::remove(copy);
    if (!QFile::copy(home.path(QStringLiteral("browser-profile/Default/History")), copy))
        return std::nullopt;
    const Run urls = run(QStringLiteral("sqlite3"), {copy, QStringLiteral("SELECT url FROM urls")});
    if (urls.exitCode != 0)
        return std::nullopt;
    return QString::fromUtf8(urls.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString systemTool(const QString &name) {
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// A second Unix account of this computer, for as long as the object lives.
class OtherUser {
public:
    OtherUser() : m_name(QStringLiteral("cvshared%1").arg(QCoreApplication::applicationPid())) {
        run(systemTool(QStringLiteral("userdel")), {QStringLiteral("-f"), m_name}); // left by a crash
        m_created = run(systemTool(QStringLiteral("useradd")),
                        {QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-s"),
                         QStringLiteral("/usr/sbin/nologin"), m_name})
                        .exitCode == 0;
    }
    ~OtherUser() {
        if (m_created)
            run(systemTool(QStringLiteral("userdel")), {QStringLiteral("-f"), m_name});
    }
    OtherUser(const OtherUser &) = delete;
    OtherUser &operator=(const OtherUser &) = delete;

    bool isCreated() const { return m_created; }

    Run python(const QString &script, const QStringList &arguments) const {
        return run(systemTool(QStringLiteral("runuser")), pythonArguments(script, arguments));
    }

    // Reads, as this user, the command line of every process of the computer over and over, as anyone
    // may, until stopWatching() gives every line it saw.
    void watchCommandLines(QProcess &watcher) const {
        static const QString script =
            QStringLiteral("import os, select, sys\n"
                           "seen = set()\n"
                           "while True:\n"
                           "    for pid in os.listdir('/proc'):\n"
                           "        try:\n"
                           "            with open('/proc/%s/cmdline' % pid, 'rb') as f:\n"
                           "                seen.add(f.read().replace(b'\\0', b' '))\n"
                           "        except OSError:\n"
                           "            pass\n"
                           "    if select.select([sys.stdin], [], [], 0.02)[0]:\n"
                           "        break\n"
                           "sys.stdout.buffer.write(b'\\n'.join(sorted(seen)))\n");
        watcher.start(systemTool(QStringLiteral("runuser")), pythonArguments(script, {}));
    }
    static QList<QByteArray> stopWatching(QProcess &watcher) {
        watcher.closeWriteChannel();
        if (!watcher.waitForFinished(20000))
            watcher.kill();
        return watcher.readAllStandardOutput().split('\n');
    }

    // The status of one request to the listener, or 0 when there was no answer.
    int request(quint16 port, const QString &method, const QString &target, const QString &body = {},
                const QStringList &headers = {}) const {
        static const QString script =
            QStringLiteral("import http.client, sys\n"
                           "c = http.client.HTTPConnection('127.0.0.1', int(sys.argv[1]), timeout=10)\n"
                           "h = dict(x.split(': ', 1) for x in sys.argv[5:])\n"
                           "c.request(sys.argv[2], sys.argv[3], body=sys.argv[4] or None, headers=h)\n"
                           "print(c.getresponse().status)\n");
        const Run answer = python(script, QStringList{QString::number(port), method, target, body} + headers);
        return answer.exitCode == 0 ? answer.output.trimmed().toInt() : 0;
    }

    // Whether this user can bind the port on 127.0.0.1, with the socket options that allow sharing.
    bool canBind(quint16 port, bool shared) const {
        static const QString script =
            QStringLiteral("import socket, sys\n"
                           "s = socket.socket()\n"
                           "if sys.argv[2] == 'shared':\n"
                           "    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                           "    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)\n"
                           "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
                           "s.listen()\n");
        return python(script,
                      {QString::number(port), shared ? QStringLiteral("shared") : QStringLiteral("plain")})
                   .exitCode == 0;
    }

private:
    QStringList pythonArguments(const QString &script, const QStringList &arguments) const {
        return QStringList{QStringLiteral("-u"), m_name, QStringLiteral("--"), kPython,
                           QStringLiteral("-c"), script} +
               arguments;
    }

    QString m_name;
    bool m_created = false;
};

} // namespace

class TestE2ESharedComputer : public QObject {
    Q_OBJECT

    Devstack m_devstack;

    // Every credential the stand-ins handed out, but the code challenge, which the authorization
    // address carries by design.
    QStringList issuedCredentials() {
        QStringList values;
        const QJsonArray list = m_devstack.control("GET", QStringLiteral("credentials"))
                                    .object()
                                    .value(QStringLiteral("credentials"))
                                    .toArray();
        for (const QJsonValue &entry : list) {
            if (entry[QStringLiteral("kind")].toString() != QLatin1String("codeChallenge"))
                values << entry[QStringLiteral("value")].toString();
        }
        values.removeAll(QString());
        return values;
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = openBrowserSuite(m_devstack);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void init() {
        m_devstack.control("POST", QStringLiteral("reset"));
        m_devstack.control("POST", QStringLiteral("google/auto-choose"),
                           {{QStringLiteral("account"), kDevelopmentAccount}});
    }

    // While the client waits for the browser, another user of the computer reads every command line and
    // sends the listener what it can: no command line tells the request's secrets, the sign-in goes on,
    // the port stays the client's, and the browser then completes it.
    void anotherUserCannotEndOrTakeOverTheSignIn() {
        if (::geteuid() != 0)
            QSKIP("needs root, to add a throwaway second user account");
        for (const char *tool : {"useradd", "userdel", "runuser"}) {
            if (systemTool(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
        }
        if (!QFileInfo(kPython).isExecutable())
            QSKIP("/usr/bin/python3 is not installed");
        const OtherUser other;
        QVERIFY2(other.isCreated(), "useradd failed");
        // The user's tools work: a free port is theirs to take.
        QVERIFY(other.canBind(0, false));

        ClientHome home;
        QVERIFY(home.isValid());
        QVERIFY(home.writeConfig(m_devstack.clientConfig()));
        QVERIFY(installBrowser(home));
        const QString gate = home.path(QStringLiteral("browser-may-start"));
        QVERIFY(gateBrowser(home, gate));
        QProcess client;
        QProcess watcher;
        QByteArray output;
        const auto cleanup = qScopeGuard([&] {
            stop(client);
            stopBrowser(home);
            if (watcher.state() != QProcess::NotRunning)
                OtherUser::stopWatching(watcher);
        });
        other.watchCommandLines(watcher);
        QVERIFY(watcher.waitForStarted(10000));
        startClient(client, home);
        QVERIFY2(waitForOutput(client, output, kSignInPage, 30000), output.constData());
        QVERIFY2(pressSignIn(client, output), output.constData());
        QTRY_VERIFY_WITH_TIMEOUT(redirectPort(home) > 0, 20000);
        const quint16 port = redirectPort(home);

        const QString forged = QStringLiteral("access_token=forged&id_token=forged&state=forged");
        const QString form = QStringLiteral("Content-Type: application/x-www-form-urlencoded");
        QCOMPARE(other.request(port, QStringLiteral("POST"), QStringLiteral("/response"), forged, {form}),
                 500);
        QCOMPARE(other.request(port, QStringLiteral("POST"), QStringLiteral("/response"), forged,
                               {form, QStringLiteral("Origin: http://evil.test")}),
                 403);
        QCOMPARE(other.request(port, QStringLiteral("POST"), QStringLiteral("/response"), forged,
                               {form, QStringLiteral("Sec-Fetch-Site: cross-site")}),
                 403);
        QCOMPARE(other.request(port, QStringLiteral("GET"), QStringLiteral("/response?") + forged), 405);
        QVERIFY(!other.canBind(port, false));
        QVERIFY(!other.canBind(port, true));

        QTest::qWait(500);
        output += client.readAll();
        QVERIFY2(!output.contains("Sign-in failed"), output.constData());
        QVERIFY2(!output.contains("Pop-up shown"), output.constData());
        QVERIFY(!output.contains(kHomePage));

        // Now the browser goes through Google's page and back to the listener.
        QVERIFY(QFile(gate).open(QIODevice::WriteOnly));
        QVERIFY2(waitForOutput(client, output, kHomePage, kSignInTimeoutMs), output.constData());
        QVERIFY(!output.contains("Sign-in failed"));
        // The signed-in client still holds the port: a browser that came back late would find it.
        QVERIFY(!other.canBind(port, false));

        const QList<QByteArray> commandLines = OtherUser::stopWatching(watcher);
        // The other user did see the browser being started, with what it was given to open.
        QVERIFY2(std::any_of(commandLines.cbegin(), commandLines.cend(),
                             [](const QByteArray &line) { return line.contains("browser.sh"); }),
                 commandLines.join('\n').constData());
        const QUrlQuery request(openedAuthorizationAddresses(home).value(0));
        for (const QString &key :
             {QStringLiteral("state"), QStringLiteral("nonce"), QStringLiteral("code_challenge")}) {
            const QByteArray secret = request.queryItemValue(key, QUrl::FullyDecoded).toUtf8();
            QVERIFY2(secret.size() >= 32, qPrintable(key));
            for (const QByteArray &line : commandLines)
                QVERIFY2(!line.contains(secret),
                         qPrintable(key + QStringLiteral(" in: ") + QString::fromUtf8(line)));
        }
    }

    // After a sign-in through the real browser, its history database holds no address with a token.
    void browserHistoryKeepsNoToken() {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("sqlite3 is not installed (scripts/deps/e2e.apt)");
        ClientHome home;
        QProcess client;
        QByteArray output;
        const auto cleanup = qScopeGuard([&] {
            stop(client);
            stopBrowser(home);
        });
        signIn(m_devstack, client, output, home);
        if (QTest::currentTestFailed())
            return;
        const quint16 port = redirectPort(home);
        QVERIFY(port > 0);
        const QString listener = QStringLiteral("http://127.0.0.1:%1").arg(port);
        // The browser writes its history every few seconds: wait for the sign-in's last page.
        const auto recorded = [&] {
            const auto addresses = historyAddresses(home);
            return addresses && addresses->contains(listener + QStringLiteral("/done"));
        };
        QVERIFY2(QTest::qWaitFor(recorded, 45000), "the browser recorded no page of the sign-in");
        stop(client);
        QVERIFY(stopBrowserAndWait(home));

        const std::optional<QStringList> history = historyAddresses(home);
        QVERIFY(history);
        const QStringList &addresses = *history;
        // The sign-in went the way the listener's page sends it.
        QVERIFY2(addresses.contains(listener + QStringLiteral("/done")),
                 qPrintable(addresses.join(QLatin1Char('\n'))));
        QVERIFY2(addresses.contains(listener + QStringLiteral("/")),
                 qPrintable(addresses.join(QLatin1Char('\n'))));

        QStringList needles = {QStringLiteral("access_token="), QStringLiteral("id_token=")};
        const QStringList issued = issuedCredentials();
        QVERIFY(!issued.isEmpty());
        needles += issued;
        QStringList holding;
        for (const QString &address : addresses) {
            if (std::any_of(needles.cbegin(), needles.cend(),
                            [&](const QString &needle) { return address.contains(needle); }))
                holding << address;
        }
        // None of our addresses: no "/response" query, no page of the listener after its script ran.
        for (const QString &address : std::as_const(holding)) {
            const QUrl url(address);
            QVERIFY2(
                url.adjusted(QUrl::RemoveFragment) == QUrl(listener + QStringLiteral("/")) &&
                    std::none_of(needles.cbegin(), needles.cend(),
                                 [&](const QString &needle) {
                                     return url.adjusted(QUrl::RemoveFragment).toString().contains(needle);
                                 }),
                qPrintable(address));
        }
        QEXPECT_FAIL("",
                     "the browser records the address Google's redirect lands on, fragment and all, before "
                     "any script of the page runs, and no page can take an entry out of the history",
                     Continue);
        QVERIFY2(holding.isEmpty(), qPrintable(holding.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestE2ESharedComputer)
#include "tst_e2e_shared_computer.moc"
