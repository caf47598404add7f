// From an offered release to the installer: the download and every check before anything is installed,
// against a loopback server and files signed at test time with the openssl command line.
#include "await.h"
#include "core/updater/update_delivery.h"
#include "core/updater/update_signature.h"
#include "corvane_client/update_prompt.h"
#include "fake_update_installer.h"

#include <QDir>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {

// Drives UpdateDelivery end to end, from an offered release through download and checks to the
// fake installer. It uses a loopback HTTP server and signatures that the openssl command line
// makes once per run, so the client's own signing code never produces the expected answer. Each
// test builds a fresh Rig holding a temporary home, the server, a network manager, the fake
// installer and the delivery, then awaits deliver(). It checks the Outcome, the requests the
// server saw, what the installer was asked to do, and that the update folder is left empty.
// initTestCase must run first, because every signed case reads the three signatures it stores.
const QString kKeys = QStringLiteral(CORVANE_UPDATE_KEYS_DIR);

// Serves the test's files at /files/<name>, counting requests.
struct FileServer {
    // The route registered in the constructor captures this, so the lambda reads files, status and
    // requests live: a test may change them after the server is already listening.
    QHttpServer server;
    // Body served for each name; an unknown name gets an empty body through value(), still with
    // the current status.
    QHash<QString, QByteArray> files;
    // Sent with every answer; setting InternalServerError makes every download fail while the body
    // is still sent.
    QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok;
    // Counts every hit on /files/<arg>, known name or not; tests compare it with 0 to prove that a
    // refusal came before any byte was fetched.
    int requests = 0;
    quint16 port = 0;

    FileServer() {
        server.route(QStringLiteral("/files/<arg>"), [this](const QString &name) {
            ++requests;
            return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), files.value(name),
                                       status);
        });
        // Port 0 lets the system choose a free port; listen returns the chosen one.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString &name) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/files/%2").arg(port).arg(name));
    }
};

// The fixed seed makes the payload the same bytes on every run; bounded(256) yields 0 to 255,
// covering every byte value.
QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// The signature the release tooling would publish, made by openssl, not by the client's code.
QString signWithOpenssl(const QByteArray &data, const QString &keyName, QTemporaryDir &work) {
    // Both scratch files are overwritten by each call in the same work folder, so calls must not
    // overlap.
    const QString input = work.filePath(QStringLiteral("to-sign"));
    const QString output = work.filePath(QStringLiteral("signature"));
    QFile file(input);
    // Every failure returns an empty string, which initTestCase turns into one failed check naming
    // openssl.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    file.close();
    QProcess openssl;
    // -rawin hands openssl the file's bytes as the message itself rather than a digest of them.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                   QStringLiteral("-inkey"), kKeys + QLatin1Char('/') + keyName + QStringLiteral(".pem"),
                   QStringLiteral("-in"), input, QStringLiteral("-out"), output});
    // A ten-second timeout or a non-zero exit both give the empty result.
    if (!openssl.waitForFinished(10000) || openssl.exitCode() != 0)
        return {};
    QFile signature(output);
    if (!signature.open(QIODevice::ReadOnly))
        return {};
    // Base64 text, the form that UpdateRelease::edSignature carries.
    return QString::fromLatin1(signature.readAll().toBase64());
}

// Matches what release() announces: short version 1.0.0 and version 7. The fake installer reports
// this identity unless a test row alters one field.
const PackageIdentity kGoodIdentity{QStringLiteral("corvane"), QStringLiteral("1.0.0"), QStringLiteral("7")};

} // namespace

// Each slot gets a new Rig, so server counters, installer records and files never carry over
// between cases; only the payload and its three signatures are shared.
class TestUpdateDelivery : public QObject {
    Q_OBJECT

    QByteArray m_payload = randomBytes(256 * 1024);
    // Holds the signing scratch files for the whole run; the signatures themselves are copied into
    // the strings below.
    QTemporaryDir m_keysWork;
    // Signatures over m_payload made with the keys named test, next and other; the test rows
    // expect the first two to install and the third to be refused.
    QString m_signedByTest;
    QString m_signedByNext;
    QString m_signedByOther;

    // Members are destroyed in reverse order, so delivery goes first, before the network manager
    // and installer it was given, and home goes last.
    struct Rig {
        QTemporaryDir home;
        FileServer server;
        QNetworkAccessManager network;
        // Shared with the delivery; the test keeps its own pointer to set identity and result and
        // to read back installed, identified and restarts.
        std::shared_ptr<testing::FakeUpdateInstaller> installer =
            std::make_shared<testing::FakeUpdateInstaller>();
        std::unique_ptr<UpdateDelivery> delivery;

        // Default cap 512 MiB; refusesBeforeDownloading passes 1 MiB so that a length of 1048577
        // is one byte over.
        explicit Rig(qint64 maxBytes = 512LL * 1024 * 1024) {
            installer->identity = kGoodIdentity;
            // runningVersion 6 is below the offered version 7; the "old" row relabels the package
            // as build 5, below the running one.
            delivery = std::make_unique<UpdateDelivery>(
                network, std::make_shared<const UpdateSignatureVerifier>(UpdateSignatureVerifier::builtIn()),
                installer,
                UpdateDelivery::Settings{.folder = folder(),
                                         .fileSuffix = QStringLiteral(".deb"),
                                         .packageName = QStringLiteral("corvane"),
                                         .runningVersion = QStringLiteral("6"),
                                         .maxBytes = maxBytes});
        }
        // Only a path: the test never creates it, except the linked case, which makes its parent
        // and puts a link here.
        QString folder() const { return home.filePath(QStringLiteral("cache/updates")); }
        // Hidden is included so that dot-files, such as a partial download, also count as
        // leftovers.
        QStringList filesLeft() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }
    };

    // length is exactly the payload size, so a lengthError of plus or minus one makes the
    // announced size wrong while file and signature stay good.
    UpdateRelease release(const FileServer &server, const QString &signature) const {
        return UpdateRelease{.version = QStringLiteral("7"),
                             .shortVersionString = QStringLiteral("1.0.0"),
                             .downloadUrl = server.url(QStringLiteral("corvane.deb")),
                             .os = QStringLiteral("linux"),
                             .length = m_payload.size(),
                             .edSignature = signature};
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_keysWork.isValid());
        m_signedByTest = signWithOpenssl(m_payload, QStringLiteral("test"), m_keysWork);
        m_signedByNext = signWithOpenssl(m_payload, QStringLiteral("next"), m_keysWork);
        m_signedByOther = signWithOpenssl(m_payload, QStringLiteral("other"), m_keysWork);
        // One check covers all three signatures, so a missing openssl or key fails the whole case
        // up front.
        QVERIFY2(!m_signedByTest.isEmpty() && !m_signedByNext.isEmpty() && !m_signedByOther.isEmpty(),
                 "openssl could not sign the fixture");
    }

    // Every check in turn: only a file that passes all of them reaches the installer, and a file that
    // fails one is gone afterwards.
    void checksBeforeInstalling_data() {
        QTest::addColumn<QString>("key");      // which signature the feed gives; "" for none
        QTest::addColumn<int>("changedByte");  // index of a byte the server changes; -1 for none
        QTest::addColumn<int>("lengthError");  // announced length minus the real one
        QTest::addColumn<QString>("identity"); // "good", "none", "name", "version", "old"
        // Stored as int because the column holds an UpdateDelivery::Outcome value.
        QTest::addColumn<int>("outcome");
        // Whether the server must see exactly one request; false means the refusal came before
        // fetching.
        QTest::addColumn<bool>("downloaded");

        using O = UpdateDelivery::Outcome;
        QTest::newRow("untouched") << "test" << -1 << 0 << "good" << int(O::installed) << true;
        QTest::newRow("signed with the next key") << "next" << -1 << 0 << "good" << int(O::installed) << true;
        QTest::newRow("one byte changed") << "test" << 1000 << 0 << "good" << int(O::unverified) << true;
        // Index 262143 is 256 * 1024 - 1, the final byte, so a check that stopped short of the end
        // would let it through.
        QTest::newRow("last byte changed")
            << "test" << 256 * 1024 - 1 << 0 << "good" << int(O::unverified) << true;
        QTest::newRow("another key") << "other" << -1 << 0 << "good" << int(O::unverified) << true;
        // The only refused row with no request: an empty signature is refused before downloading.
        QTest::newRow("no signature") << "" << -1 << 0 << "good" << int(O::unverified) << false;
        QTest::newRow("announced too short") << "test" << -1 << -1 << "good" << int(O::unverified) << true;
        QTest::newRow("announced too long") << "test" << -1 << 1 << "good" << int(O::unverified) << true;
        // The remaining rows keep file and signature good and change only what the installer
        // reports about the package.
        QTest::newRow("not a package") << "test" << -1 << 0 << "none" << int(O::unverified) << true;
        QTest::newRow("another package") << "test" << -1 << 0 << "name" << int(O::unverified) << true;
        QTest::newRow("not the feed's version")
            << "test" << -1 << 0 << "version" << int(O::unverified) << true;
        QTest::newRow("an old release relabelled")
            << "test" << -1 << 0 << "old" << int(O::unverified) << true;
    }
    void checksBeforeInstalling() {
        QFETCH(QString, key);
        QFETCH(int, changedByte);
        QFETCH(int, lengthError);
        QFETCH(QString, identity);
        QFETCH(int, outcome);
        QFETCH(bool, downloaded);

        Rig rig;
        QByteArray served = m_payload;
        // XOR with 0x01 flips the lowest bit, so the byte always differs from the signed one.
        if (changedByte >= 0)
            served[changedByte] = char(served[changedByte] ^ 0x01);
        rig.server.files.insert(QStringLiteral("corvane.deb"), served);
        const QString signature = key == QLatin1String("test")    ? m_signedByTest
                                  : key == QLatin1String("next")  ? m_signedByNext
                                  : key == QLatin1String("other") ? m_signedByOther
                                                                  : QString();
        UpdateRelease offered = release(rig.server, signature);
        // -1 or +1 here; 0 keeps the true 262144.
        offered.length += lengthError;
        if (identity == QLatin1String("none"))
            rig.installer->identity.reset();
        else if (identity == QLatin1String("name"))
            rig.installer->identity->name = QStringLiteral("corvane-tools");
        else if (identity == QLatin1String("version"))
            rig.installer->identity->version = QStringLiteral("1.0.1");
        else if (identity == QLatin1String("old"))
            // A signed build 5, announced as 7: the package tells the truth about itself.
            rig.installer->identity->buildNumber = QStringLiteral("5");

        // Only refusals log; the anchored pattern makes the warning start with the offered short
        // version.
        if (outcome != int(UpdateDelivery::Outcome::installed))
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^The update to 1.0.0 is refused: ")));
        // 20 s is enough for 256 KiB over loopback plus the checks.
        const auto result = testing::await(rig.delivery->deliver(offered), 20000);
        QCOMPARE(int(result), outcome);
        QCOMPARE(rig.server.requests, downloaded ? 1 : 0);
        const bool installs = outcome == int(UpdateDelivery::Outcome::installed);
        QCOMPARE(rig.installer->installed.size(), installs ? 1 : 0);
        if (installs) {
            // Set by the fake installer when the path it received existed at install time, so the
            // file is removed only after installing.
            QVERIFY(rig.installer->installedFileExisted);
            // The installed file must lie inside the rig's update folder and keep the .deb suffix
            // from Settings.
            QVERIFY2(rig.installer->installed.first().startsWith(rig.folder() + QLatin1Char('/')),
                     qPrintable(rig.installer->installed.first()));
            QVERIFY(rig.installer->installed.first().endsWith(QLatin1String(".deb")));
        }
        // Installed or refused, nothing stays behind.
        QCOMPARE(rig.filesLeft(), QStringList());
        // Back at idle after either outcome, so another delivery can start.
        QCOMPARE(rig.delivery->stage(), UpdateDelivery::Stage::idle);
    }

    // What is refused before a byte is fetched: a plain address elsewhere, no length, a length over the cap.
    void refusesBeforeDownloading_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QString>("reason");
        QTest::newRow("plain http elsewhere")
            << "http://downloads.example.org/c.deb" << qint64(10) << "not https";
        // An empty url keeps the loopback address; only the length changes, here to 0.
        QTest::newRow("no length") << "" << qint64(0) << "no length";
        // 1024 * 1024 + 1 = 1048577, one byte above the cap this test's Rig is given.
        QTest::newRow("over the cap") << "" << qint64(1024 * 1024 + 1) << "larger than an update may be";
    }
    void refusesBeforeDownloading() {
        QFETCH(QString, url);
        QFETCH(qint64, length);
        QFETCH(QString, reason);
        Rig rig(1024 * 1024);
        rig.server.files.insert(QStringLiteral("corvane.deb"), m_payload);
        UpdateRelease offered = release(rig.server, m_signedByTest);
        if (!url.isEmpty())
            offered.downloadUrl = QUrl(url);
        offered.length = length;
        // escape() makes the reason match as literal text.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(reason)));
        QCOMPARE(testing::await(rig.delivery->deliver(offered)), UpdateDelivery::Outcome::unverified);
        QCOMPARE(rig.server.requests, 0);
        // identified stays empty, so the installer was never asked to read a package.
        QVERIFY(rig.installer->identified.isEmpty());
    }

    void aFailedDownloadIsNotAFailedCheck() {
        Rig rig;
        rig.server.status = QHttpServerResponse::StatusCode::InternalServerError;
        // A server error is reported as downloadFailed, not as unverified, and never reaches the
        // installer.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "could not be downloaded: the server answered HTTP 500")));
        QCOMPARE(testing::await(rig.delivery->deliver(release(rig.server, m_signedByTest))),
                 UpdateDelivery::Outcome::downloadFailed);
        QVERIFY(rig.installer->identified.isEmpty());
        QCOMPARE(rig.filesLeft(), QStringList());
    }

    void theDownloadFolderIsPrivate() {
        Rig rig;
        rig.server.files.insert(QStringLiteral("corvane.deb"), m_payload);
        QCOMPARE(testing::await(rig.delivery->deliver(release(rig.server, m_signedByTest))),
                 UpdateDelivery::Outcome::installed);
        const QFileDevice::Permissions permissions = QFile::permissions(rig.folder());
        // Every group and other bit must be clear, and the owner must have read, write and
        // execute.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(permissions & others, QFileDevice::Permissions());
        QVERIFY(
            permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        // Someone who put a link where the folder goes gets nothing written through it.
        Rig linked;
        QTemporaryDir elsewhere;
        // The parent must exist so that the link can stand exactly at the folder path.
        QVERIFY(QDir().mkpath(linked.home.filePath(QStringLiteral("cache"))));
        QVERIFY(QFile::link(elsewhere.path(), linked.folder()));
        linked.server.files.insert(QStringLiteral("corvane.deb"), m_payload);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not a folder of its own")));
        QCOMPARE(testing::await(linked.delivery->deliver(release(linked.server, m_signedByTest))),
                 UpdateDelivery::Outcome::downloadFailed);
        // Refused before any request, and nothing lands in the link's target.
        QCOMPARE(linked.server.requests, 0);
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    // The window stays usable: progress comes as the bytes do, and "Cancel" stops the download and
    // removes what came so far. A second delivery meanwhile is turned away.
    void cancelStopsTheDownload() {
        // A raw QTcpServer lets the test send the head and part of the body and then stall, which
        // the FileServer route cannot do.
        QTcpServer slow;
        QVERIFY(slow.listen(QHostAddress::LocalHost, 0));
        // QPointer because the socket belongs to the server and can be deleted under the test.
        QPointer<QTcpSocket> client;
        // Answers the request with the head and a first part of the body, and then nothing more.
        connect(&slow, &QTcpServer::newConnection, this, [&] {
            client = slow.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, client, [socket = client.data()] {
                socket->readAll();
                // Content-Length 262144 equals the payload size, so the announced total matches;
                // only 4096 of those bytes ever arrive.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Length: 262144\r\n\r\n");
                socket->write(QByteArray(4096, 'x'));
            });
        });
        Rig rig;
        UpdateRelease offered = release(rig.server, m_signedByTest);
        offered.downloadUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/corvane.deb").arg(slow.serverPort()));
        QSignalSpy progress(rig.delivery.get(), &UpdateDelivery::progress);
        QSignalSpy stages(rig.delivery.get(), &UpdateDelivery::stageChanged);
        // Kept unawaited so the test can watch progress and stage while the download hangs.
        auto running = rig.delivery->deliver(offered);
        // Polls the event loop until a progress signal reports at least the 4096 bytes sent.
        QTRY_VERIFY(!progress.isEmpty() && progress.last().at(0).toLongLong() >= 4096);
        // The second argument is the announced total, 262144.
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(m_payload.size()));
        QCOMPARE(rig.delivery->stage(), UpdateDelivery::Stage::downloading);
        // The partial download already sits in the folder as one file.
        QCOMPARE(rig.filesLeft().size(), 1);

        QTest::ignoreMessage(QtWarningMsg, "An update is already being delivered");
        // The second call ends at once as cancelled and leaves the running delivery untouched.
        QCOMPARE(testing::await(rig.delivery->deliver(offered)), UpdateDelivery::Outcome::cancelled);

        rig.delivery->cancel();
        QCOMPARE(testing::await(std::move(running)), UpdateDelivery::Outcome::cancelled);
        QCOMPARE(rig.filesLeft(), QStringList());
        QVERIFY(rig.installer->identified.isEmpty());
        // The last stageChanged after cancelling reports idle.
        QCOMPARE(stages.last().at(0).value<UpdateDelivery::Stage>(), UpdateDelivery::Stage::idle);
    }

    void aBuildTreeProgramDoesNotInstall() {
        Rig rig;
        // With installs false, installsUpdates() is false, and deliver refuses with installFailed
        // before any request.
        rig.installer->installs = false;
        QVERIFY(!rig.delivery->installsUpdates());
        rig.server.files.insert(QStringLiteral("corvane.deb"), m_payload);
        QTest::ignoreMessage(QtWarningMsg, "This program does not install updates itself");
        QCOMPARE(testing::await(rig.delivery->deliver(release(rig.server, m_signedByTest))),
                 UpdateDelivery::Outcome::installFailed);
        QCOMPARE(rig.server.requests, 0);
    }

    // The dialog's side: one action from the offer to the restart, and a failed check told in words.
    void promptGoesFromOfferToRestart_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("installerResult");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("failure");
        using S = UpdatePrompt::Stage;
        using R = UpdateInstaller::Result;
        // Each installer result maps to one prompt stage; a bad signature or a failing installer
        // both end in Failed with a translatable key in failure().
        QTest::newRow("installed") << "test" << int(R::installed) << int(S::RestartOffered) << "";
        QTest::newRow("handed to the desktop")
            << "test" << int(R::openedInDesktop) << int(S::OpenedInDesktop) << "";
        QTest::newRow("not verified")
            << "other" << int(R::installed) << int(S::Failed) << "updater.unverified";
        QTest::newRow("installer failed")
            << "test" << int(R::failed) << int(S::Failed) << "updater.installFailed";
    }
    void promptGoesFromOfferToRestart() {
        QFETCH(QString, key);
        QFETCH(int, installerResult);
        QFETCH(int, stage);
        QFETCH(QString, failure);

        // Only delivery() matters to the prompt here; the other overrides finish at once without
        // doing anything.
        struct Feed final : Updater {
            UpdateDelivery *own = nullptr;
            QCoro::Task<> setFeedUrl(QUrl) override { co_return; }
            QCoro::Task<> checkForUpdates(bool) override { co_return; }
            QCoro::Task<> setScheduledCheckInterval(int) override { co_return; }
            UpdateDelivery *delivery() override { return own; }
        } feed;
        Rig rig;
        feed.own = rig.delivery.get();
        rig.installer->result = UpdateInstaller::Result(installerResult);
        rig.server.files.insert(QStringLiteral("corvane.deb"), m_payload);
        UpdatePrompt prompt(&feed, nullptr, QStringLiteral("1.0.0"));
        QVERIFY(prompt.installs());
        const UpdateRelease offered =
            release(rig.server, key == QLatin1String("test") ? m_signedByTest : m_signedByOther);
        // Emitting the signal by hand stands in for a feed check that found this release.
        Q_EMIT feed.updateAvailable(offered);
        QCOMPARE(prompt.stage(), UpdatePrompt::Stage::Offered);
        if (!failure.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The update to 1.0.0 ")));
        prompt.update();
        // update() switches to Downloading at once, before any byte has arrived.
        QCOMPARE(prompt.stage(), UpdatePrompt::Stage::Downloading);
        // Polls for up to 20 s until the prompt reaches the row's stage.
        QTRY_COMPARE_WITH_TIMEOUT(int(prompt.stage()), stage, 20000);
        QCOMPARE(prompt.failure(), failure);
        // totalBytes is a double equal to the payload length, 262144.
        QCOMPARE(prompt.totalBytes(), double(m_payload.size()));

        if (stage == int(UpdatePrompt::Stage::RestartOffered)) {
            prompt.restart();
            // The fake installer counts the restart request; prompt.restart() makes exactly one.
            QCOMPARE(rig.installer->restarts, 1);
            // Put off, the restart waits for the next start; the installed release is not offered again.
            prompt.dismiss();
            Q_EMIT feed.updateAvailable(offered);
            QVERIFY(!prompt.isVisible());
        } else if (stage == int(UpdatePrompt::Stage::Failed)) {
            prompt.dismiss();
            QVERIFY(!prompt.isVisible());
            // The next hourly check offers it again.
            Q_EMIT feed.updateAvailable(offered);
            QCOMPARE(prompt.stage(), UpdatePrompt::Stage::Offered);
        }
    }
};

// Runs under a QCoreApplication, which the event loop, network and QTRY polling need; no GUI is
// created.
QTEST_GUILESS_MAIN(TestUpdateDelivery)
#include "tst_update_delivery.moc"
