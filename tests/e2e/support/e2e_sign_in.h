#pragma once

// Signing the real client in through the real browser (headless chromium) on a virtual X display,
// for the suites that need a signed-in client.
#include "e2e_stack.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace corvane::e2e {

inline constexpr int kSignInTimeoutMs = 90000;
inline const QString kDevelopmentAccount = QStringLiteral("mira.kovac@brasko-group.example");
// What the client logs as it reaches its two main pages.
inline const QByteArray kHomePage = "Page stack replaced by HomeRoute";
inline const QByteArray kSignInPage = "Page stack replaced by SignInRoute";

// What a suite that drives the real browser on a display lacks here; empty when all is there.
inline QString missingForTheBrowser() {
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        return QStringLiteral("runs on an X display (ctest starts it under xvfb-run)");
    for (const char *tool : {"chromium", "xdotool", "pkill"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
    }
    return {};
}

// Whether the account chooser of the devstack waits for a click or picks the development account itself.
enum class AccountChooser { Waits, PicksTheDevelopmentAccount };

// The opening of a suite that drives the real browser: the tools are there and a fresh devstack is up.
// Empty, or what stands in the way (the suite fails with it).
[[nodiscard]] inline QString openBrowserSuite(Devstack &devstack,
                                              AccountChooser chooser = AccountChooser::Waits) {
    if (QString missing = missingForTheBrowser(); !missing.isEmpty())
        return missing;
    QString error;
    if (!devstack.start(QStringLiteral(CORVANE_DEVSTACK_BINARY), &error))
        return error;
    if (chooser == AccountChooser::PicksTheDevelopmentAccount)
        devstack.control("POST", QStringLiteral("google/auto-choose"),
                         {{QStringLiteral("account"), kDevelopmentAccount}});
    return {};
}

// Makes chromium, headless, the system browser of this home: the desktop's handler of web addresses and
// pages, and $BROWSER, all lead to a script that opens the page in a profile of its own. The script notes
// its command line in browser-commands.log and keeps a copy of each page file it is given in
// browser-pages.log, which the client removes once the sign-in has ended.
inline bool installBrowser(const ClientHome &home) {
    const QString script = home.path(QStringLiteral("browser.sh"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Its single-instance socket goes in a folder of the temporary one, which outlives a stopped
    // browser: the home's goes with the home.
    file.write(
        QStringLiteral("#!/bin/sh\n"
                       "printf '%s\\n' \"$0 $*\" >>'%3'\n"
                       "case \"$1\" in /*|file://*) cat \"${1#file://}\" >>'%5' ;; esac\n"
                       "unset LD_PRELOAD FAKETIME_TIMESTAMP_FILE\n"
                       "mkdir -p '%4' && export TMPDIR='%4'\n"
                       "exec chromium --headless=new --no-sandbox --disable-gpu --no-first-run "
                       "--no-default-browser-check --user-data-dir='%1' \"$1\" >>'%2' 2>&1\n")
            .arg(home.path(QStringLiteral("browser-profile")), home.path(QStringLiteral("browser.log")),
                 home.path(QStringLiteral("browser-commands.log")), home.path(QStringLiteral("browser-tmp")),
                 home.path(QStringLiteral("browser-pages.log")))
            .toUtf8());
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);

    const QString applications = home.dataDir() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    QFile desktop(applications + QStringLiteral("/corvane-test-browser.desktop"));
    if (!desktop.open(QIODevice::WriteOnly))
        return false;
    desktop.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Test browser\nExec=%1 %u\n"
                                 "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n")
                      .arg(script)
                      .toUtf8());
    QDir().mkpath(home.configDir());
    QFile mime(home.configDir() + QStringLiteral("/mimeapps.list"));
    if (!mime.open(QIODevice::WriteOnly))
        return false;
    mime.write(
        "[Default Applications]\nx-scheme-handler/http=corvane-test-browser.desktop\n"
        "x-scheme-handler/https=corvane-test-browser.desktop\ntext/html=corvane-test-browser.desktop\n");
    return true;
}

// The authorization addresses the home's browser was sent to: those given on its command line, then those
// of the sign-in pages it was given (each kind oldest first).
inline QList<QUrl> openedAuthorizationAddresses(const ClientHome &home) {
    static const QRegularExpression direct(QStringLiteral(R"(http://127\.0\.0\.1:\d+/o/oauth2/\S+)"));
    static const QRegularExpression refresh(
        QStringLiteral("http-equiv=\"refresh\" content=\"0; url=([^\"]*)\""));
    QList<QUrl> urls;
    const auto read = [&home](const char *name) {
        QFile file(home.path(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    for (auto it = direct.globalMatch(read("browser-commands.log")); it.hasNext();)
        urls.append(QUrl(it.next().captured(0)));
    for (auto it = refresh.globalMatch(read("browser-pages.log")); it.hasNext();) {
        QString address = it.next().captured(1);
        address.replace(QLatin1String("&#39;"), QLatin1String("'"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        urls.append(QUrl(address, QUrl::StrictMode));
    }
    return urls;
}

inline void stopBrowser(const ClientHome &home) {
    QProcess::execute(QStringLiteral("pkill"),
                      {QStringLiteral("-f"),
                       QStringLiteral("user-data-dir=") + home.path(QStringLiteral("browser-profile"))});
}

// Clicks at a point of the client's window, given from its left edge and its top; `clicks` quick
// clicks (2 is a double click).
inline bool clickInWindow(int x, int y, int clicks = 1) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--name"), QStringLiteral("^Corvane$"), QStringLiteral("windowfocus"),
                   QStringLiteral("--sync"), QStringLiteral("mousemove"), QStringLiteral("--window"),
                   QStringLiteral("%1"), QString::number(x), QString::number(y), QStringLiteral("click"),
                   QStringLiteral("--repeat"), QString::number(clicks), QStringLiteral("--delay"),
                   QStringLiteral("60"), QStringLiteral("1")});
    return xdotool.waitForFinished(20000) && xdotool.exitCode() == 0;
}

// The same, given from the window's right edge, since the header's controls sit at the right.
inline bool clickFromRightEdge(int fromRight, int y, int clicks = 1) {
    QProcess geometry;
    geometry.start(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral("^Corvane$"),
                    QStringLiteral("getwindowgeometry")});
    if (!geometry.waitForFinished(20000) || geometry.exitCode() != 0)
        return false;
    static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    const QRegularExpressionMatch match = size.match(QString::fromUtf8(geometry.readAll()));
    if (!match.hasMatch())
        return false;
    return clickInWindow(match.captured(1).toInt() - fromRight, y, clicks);
}

// Logs out through the header's menu; true once the client says it is logging out. `clicks` on the
// menu's entry: 2 is the double click of an impatient user.
inline bool logOutThroughHeaderMenu(QProcess &client, QByteArray &output, int clicks = 1) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        // The header's anchor ends 16 from the right edge, in a bar of 80 whose content starts 16 down:
        // its arrow is about 32 from the edge, in the middle of the 50-high picture row.
        if (!clickFromRightEdge(32, 41))
            return false;
        QTest::qWait(400); // the menu fades in
        // The menu opens 10 below the anchor, centred on it or right-aligned 8 from the edge; its entries
        // are 44 high, "Log out" the second under "Start at login" (a virtual display has no status area
        // to hold that one). 110 from the edge lies inside it either way.
        if (!clickFromRightEdge(110, 16 + 50 + 10 + 44 + 22, clicks))
            return false;
        if (waitForOutput(client, output, "Logging out", 2000))
            return true;
    }
    return false;
}

// Presses Return in the client's window, where the sign-in button has the keyboard focus.
inline bool pressReturn() {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--name"), QStringLiteral("^Corvane$"), QStringLiteral("windowfocus"),
                   QStringLiteral("--sync"), QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                   QStringLiteral("Return")});
    return xdotool.waitForFinished(20000) && xdotool.exitCode() == 0;
}

// The page may still be loading when its route is logged: press until the flow has started.
inline bool pressSignIn(QProcess &client, QByteArray &output) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!pressReturn())
            return false;
        if (waitForOutput(client, output, "Google sign-in: waiting for the browser", 2000))
            return true;
    }
    return false;
}

// Starts the client of this home on the X display, with the home's browser as the system one; the
// build tree's client unless `binary` names another (an installed one).
inline void startClient(QProcess &client, const ClientHome &home,
                        const QString &binary = QStringLiteral(CORVANE_CLIENT_BINARY)) {
    QProcessEnvironment env = home.environment(true);
    env.insert(QStringLiteral("BROWSER"), home.path(QStringLiteral("browser.sh")));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(binary, {});
    QVERIFY(client.waitForStarted(10000));
}

// A fresh home whose client signs in with the development account (which the devstack's account
// chooser must be set to pick); returns with the client running on the home page.
inline void signIn(const Devstack &devstack, QProcess &client, QByteArray &output, const ClientHome &home,
                   const QString &binary = QStringLiteral(CORVANE_CLIENT_BINARY)) {
    QVERIFY(home.isValid());
    QVERIFY(home.writeConfig(devstack.clientConfig()));
    QVERIFY(installBrowser(home));
    startClient(client, home, binary);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(waitForOutput(client, output, kSignInPage, 30000), output.constData());
    QVERIFY2(pressSignIn(client, output), output.constData());
    QVERIFY2(waitForOutput(client, output, kHomePage, kSignInTimeoutMs), output.constData());
}

// Every credential the client keeps in its secret store, the session's two tokens included.
inline QStringList storedSecrets(const ClientHome &home) {
    QStringList values;
    const QJsonObject secrets = home.secrets();
    for (auto it = secrets.begin(); it != secrets.end(); ++it)
        values << it.value().toString();
    const QJsonObject session =
        QJsonDocument::fromJson(secrets.value(QStringLiteral("session")).toString().toUtf8()).object();
    values << session.value(QStringLiteral("access")).toString()
           << session.value(QStringLiteral("refresh")).toString();
    values.removeAll(QString());
    return values;
}

// Every run of 12 characters of each value: none may appear in a log.
inline QStringList fragmentsOf(const QStringList &values) {
    QStringList fragments;
    for (const QString &value : values) {
        for (qsizetype i = 0; i + 12 <= value.size(); i += 6)
            fragments << value.mid(i, 12);
    }
    return fragments;
}

} // namespace corvane::e2e
