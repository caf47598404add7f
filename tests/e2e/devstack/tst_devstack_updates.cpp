// The update server stand-in: the feed, the signed downloads and the calls that change them.
#include "devstack_test.h"

using namespace devstack_test;

class TestDevstackUpdates : public DevstackTest {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { startDevstack(); }
    void init() { resetDevstack(); }
    void cleanupTestCase() { stopDevstack(); }

    void updatesServeSignedDownloads_data();
    void updatesServeSignedDownloads();
    void updatesWriteEveryField();
    void updatesDownloadsTakeFailures();
    void updatesRefuseBadCalls_data();
    void updatesRefuseBadCalls();
    void updatesDeleteRestoresTheSeedFeed();
};

// Each row puts one item with the payload file into the feed, then checks its enclosure, the
// download served for it and its signature.
void TestDevstackUpdates::updatesServeSignedDownloads_data() {
    QTest::addColumn<QString>("signingKey"); // a key of tests/update_keys, or none
    QTest::addColumn<QString>("os");
    QTest::addColumn<bool>("tamper");
    QTest::addColumn<int>("lengthDelta"); // announced length minus the file's size; 0: not given
    QTest::addColumn<int>("changedBytes");
    QTest::addColumn<bool>("verifiesWithTestKey");
    // changedBytes counts bytes of the download that differ from the fixture, which is 1 only for
    // the tampered row. verifiesWithTestKey is true only for rows signed with the test key over
    // untouched bytes.
    QTest::newRow("good") << "test" << QString() << false << 0 << 0 << true;
    QTest::newRow("good for linux") << "test"
                                    << "linux" << false << 0 << 0 << true;
    QTest::newRow("tampered after signing") << "test"
                                            << "macos" << true << 0 << 1 << false;
    // lengthDelta -1 makes the feed announce one byte less than the file holds. The download's
    // content-length must still be the real size.
    QTest::newRow("announced one byte short") << "test"
                                              << "linux" << false << -1 << 0 << true;
    QTest::newRow("announced longer") << "test" << QString() << false << 4096 << 0 << true;
    // Signed with a key named "other", so the signature matches its own public key but not the
    // test client's.
    QTest::newRow("signed by a key never built in") << "other"
                                                    << "linux" << false << 0 << 0 << false;
    QTest::newRow("unsigned") << QString() << "linux" << false << 0 << 0 << false;
}

void TestDevstackUpdates::updatesServeSignedDownloads() {
    QFETCH(QString, signingKey);
    QFETCH(QString, os);
    QFETCH(bool, tamper);
    QFETCH(int, lengthDelta);
    QFETCH(int, changedBytes);
    QFETCH(bool, verifiesWithTestKey);

    // Optional fields are added only when the row gives them. Left-out fields then check the
    // defaults: no sparkle:os attribute, no signature, and a length equal to the file's size.
    Json item = {
        {"version", "7"}, {"shortVersionString", "2.0.0"}, {"file", fixture(kPayloadName).toStdString()}};
    if (!signingKey.isEmpty())
        item["signingKey"] = privateKey(signingKey).toStdString();
    if (!os.isEmpty())
        item["os"] = os.toStdString();
    if (tamper)
        item["tamper"] = true;
    if (lengthDelta != 0)
        item["length"] = m_payload.size() + lengthDelta;
    // A first item without a file: the download is the second one's.
    const Response set = control("POST", QStringLiteral("/updates"), {{"items", {{{"version", "1"}}, item}}});
    QCOMPARE(set.status, 200);

    const auto items = readFeed(feed());
    QVERIFY(items && items->size() == 2);
    const QHash<QString, QString> &enclosure = items->at(1).enclosure;
    QCOMPARE(enclosure.value(QStringLiteral("sparkle:version")), QStringLiteral("7"));
    QCOMPARE(enclosure.value(QStringLiteral("sparkle:shortVersionString")), QStringLiteral("2.0.0"));
    QCOMPARE(enclosure.value(QStringLiteral("type")), QStringLiteral("application/octet-stream"));
    QCOMPARE(enclosure.value(QStringLiteral("sparkle:os")), os);
    // QHash::value returns an empty string for a missing key, so contains tells an absent os
    // attribute from one that is merely empty.
    QCOMPARE(enclosure.contains(QStringLiteral("sparkle:os")), !os.isEmpty());
    QCOMPARE(enclosure.value(QStringLiteral("length")), QString::number(m_payload.size() + lengthDelta));
    // The file name's space is escaped: the address is valid as it stands.
    const QUrl url(enclosure.value(QStringLiteral("url")), QUrl::StrictMode);
    QVERIFY2(url.isValid(), qPrintable(enclosure.value(QStringLiteral("url"))));
    QCOMPARE(url.path(), QStringLiteral("/updates/downloads/1/") + kPayloadName);
    // The control call's answer echoes, for the same item, the very url written into the feed.
    QCOMPARE(QString::fromStdString(set.json().at("items").at(1).value("url", "")),
             enclosure.value(QStringLiteral("url")));

    const Response download = get(url);
    QCOMPARE(download.status, 200);
    QCOMPARE(download.headers.value("content-type"), QByteArray("application/octet-stream"));
    // Whatever length the feed announced, the download's content-length header is the file's real
    // size.
    QCOMPARE(download.headers.value("content-length"), QByteArray::number(m_payload.size()));
    QCOMPARE(countDifferentBytes(download.body, m_payload), changedBytes);

    const QString signature = enclosure.value(QStringLiteral("sparkle:edSignature"));
    QCOMPARE(enclosure.contains(QStringLiteral("sparkle:edSignature")), !signingKey.isEmpty());
    if (signingKey.isEmpty())
        return;
    // Ed25519 signatures are 64 bytes, which is the size here once base64 is decoded.
    QCOMPARE(QByteArray::fromBase64(signature.toLatin1()).size(), 64);
    // Signed over the file as it was read, with the key asked for...
    QCOMPARE(verify(m_payload, signature.toLatin1(), publicKey(signingKey)), 0);
    // ... so only a good item's download passes the check a test client makes.
    QCOMPARE(verify(download.body, signature.toLatin1(), publicKey(QStringLiteral("test"))),
             verifiesWithTestKey ? 0 : 1);
}

void TestDevstackUpdates::updatesWriteEveryField() {
    const std::string file = fixture(kPayloadName).toStdString();
    // One item sets every field, one gives only a version, and one tampers with the same file.
    // Together they check what each field writes, what the defaults are, and that items keep
    // separate bytes.
    const Json items = {{{"version", "7"},
                         {"shortVersionString", "2.0.0"},
                         {"title", "Corvane 2.0.0 <beta>"},
                         {"os", "macos"},
                         {"pubDate", "2025-02-03T04:05:06Z"},
                         {"minimumSystemVersion", "13.0"},
                         {"criticalUpdate", true},
                         {"phasedRolloutInterval", 86400},
                         {"file", file},
                         {"signingKey", privateKey(QStringLiteral("next")).toStdString()},
                         {"url", "https://downloads.corvane.example.com/Corvane-2.0.0.tar.gz"}},
                        {{"version", "8"}},
                        // The same file again, tampered: the first item's bytes must stay as they were.
                        {{"version", "9"}, {"file", file}, {"tamper", true}, {"criticalUpdate", false}}};
    const Response set = control("POST", QStringLiteral("/updates"), {{"items", items}});
    QCOMPARE(set.status, 200);
    const QByteArray xml = feed();
    // The rss root element must declare the namespace whose sparkle: prefix the feed's element and
    // attribute names use.
    static const QRegularExpression rss(
        QStringLiteral("<rss [^>]*xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\""));
    QVERIFY2(rss.match(QString::fromUtf8(xml)).hasMatch(), xml.constData());
    const auto feedItems = readFeed(xml);
    QVERIFY2(feedItems && feedItems->size() == 3, xml.constData());

    const FeedItem &full = feedItems->at(0);
    // The title's angle brackets come back unchanged through the XML parser, so they were escaped
    // when written.
    QCOMPARE(full.elements.value(QStringLiteral("title")), QStringLiteral("Corvane 2.0.0 <beta>"));
    // The pubDate given in ISO 8601 form is written in RFC 822 form, with a weekday name and a
    // +0000 offset.
    QCOMPARE(full.elements.value(QStringLiteral("pubDate")),
             QStringLiteral("Mon, 03 Feb 2025 04:05:06 +0000"));
    QCOMPARE(full.elements.value(QStringLiteral("sparkle:minimumSystemVersion")), QStringLiteral("13.0"));
    // A true criticalUpdate becomes an element whose presence alone is checked. The third item
    // sets it false, and the element is left out.
    QVERIFY(full.elements.contains(QStringLiteral("sparkle:criticalUpdate")));
    QCOMPARE(full.elements.value(QStringLiteral("sparkle:phasedRolloutInterval")), QStringLiteral("86400"));
    QCOMPARE(full.enclosure.value(QStringLiteral("url")),
             QStringLiteral("https://downloads.corvane.example.com/Corvane-2.0.0.tar.gz"));
    QCOMPARE(full.enclosure.value(QStringLiteral("sparkle:os")), QStringLiteral("macos"));
    QCOMPARE(full.enclosure.value(QStringLiteral("length")), QString::number(m_payload.size()));
    // The announced address is elsewhere; the file is still served here, as the answer says.
    const Json answered = set.json().at("items");
    const QUrl served(QString::fromStdString(answered.at(0).value("download", "")));
    QCOMPARE(served.path(), QStringLiteral("/updates/downloads/0/") + kPayloadName);
    QCOMPARE(get(served).body, m_payload);
    // This item was signed with the "next" key, so the check against the test key fails and gives
    // 1.
    QCOMPARE(verify(m_payload, full.enclosure.value(QStringLiteral("sparkle:edSignature")).toLatin1(),
                    publicKey(QStringLiteral("test"))),
             1);

    const FeedItem &bare = feedItems->at(1);
    // With no title given, the feed builds one that ends in the version, 8.
    QCOMPARE(bare.elements.value(QStringLiteral("title")), QStringLiteral("Corvane 8"));
    for (const QString &absent :
         {QStringLiteral("pubDate"), QStringLiteral("sparkle:minimumSystemVersion"),
          QStringLiteral("sparkle:criticalUpdate"), QStringLiteral("sparkle:phasedRolloutInterval")})
        QVERIFY2(!bare.elements.contains(absent), qPrintable(absent));
    for (const QString &absent : {QStringLiteral("sparkle:os"), QStringLiteral("sparkle:edSignature")})
        QVERIFY2(!bare.enclosure.contains(absent), qPrintable(absent));
    // With no file, the length is 0 and the url is a releases path ending in the version. The
    // answer's download member is null.
    QCOMPARE(bare.enclosure.value(QStringLiteral("length")), QStringLiteral("0"));
    QCOMPARE(QUrl(bare.enclosure.value(QStringLiteral("url"))).path(), QStringLiteral("/updates/releases/8"));
    QVERIFY(answered.at(1).at("download").is_null());

    const FeedItem &tampered = feedItems->at(2);
    QVERIFY(!tampered.elements.contains(QStringLiteral("sparkle:criticalUpdate")));
    const Response tamperedDownload = get(QUrl(tampered.enclosure.value(QStringLiteral("url"))));
    // The tampered copy differs from the fixture by one byte. Meanwhile item 0's download, fetched
    // again, is still the untouched file.
    QCOMPARE(countDifferentBytes(tamperedDownload.body, m_payload), 1);
    QCOMPARE(get(served).body, m_payload);
    // A download is served under its own item's index and name only.
    QCOMPARE(get(backend(QStringLiteral("/updates/downloads/1/") + kPayloadName)).status, 404);
    QCOMPARE(get(backend(QStringLiteral("/updates/downloads/0/other.tar.gz"))).status, 404);
    QCOMPARE(get(backend(QStringLiteral("/updates/downloads/3/") + kPayloadName)).status, 404);
}

void TestDevstackUpdates::updatesDownloadsTakeFailures() {
    QCOMPARE(control("POST", QStringLiteral("/updates"),
                     {{"items", {{{"version", "7"}, {"file", fixture(kPayloadName).toStdString()}}}}})
                 .status,
             200);
    const QString path = QStringLiteral("/updates/downloads/0/") + kPayloadName;
    // A failure rule for the download path with times 1 applies only to the next matching request.
    QCOMPARE(control("POST", QStringLiteral("/failures"),
                     {{"path", path.toStdString()}, {"status", 500}, {"body", "broken"}, {"times", 1}})
                 .status,
             200);
    const Response failed = get(backend(path));
    QCOMPARE(failed.status, 500);
    QCOMPARE(failed.body, QByteArray("broken"));

    // Without a status of its own, a cut cuts the real download halfway.
    QCOMPARE(control("POST", QStringLiteral("/failures"),
                     {{"path", path.toStdString()}, {"cut", true}, {"times", 1}})
                 .status,
             200);
    // The cut answer still promises the full length and type, but the body stops at half the file:
    // for a 1000-byte payload, the first 500 bytes.
    const Response cut = getOnce(path);
    QCOMPARE(cut.status, 200);
    QCOMPARE(cut.headers.value("content-length"), QByteArray::number(m_payload.size()));
    QCOMPARE(cut.headers.value("content-type"), QByteArray("application/octet-stream"));
    QCOMPARE(cut.body, m_payload.left(m_payload.size() / 2));

    // With both one-shot rules used up, the whole file is served again.
    const Response whole = get(backend(path));
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.body, m_payload);
}

void TestDevstackUpdates::updatesRefuseBadCalls_data() {
    // $FILE, $DIR, $BIG, $ED448 and $TEST stand for fixtures and keys.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message"); // a part of the error the caller must see
    // Each row posts a bad body to the update control call and names a part of the error it must
    // produce. The test function fills in the placeholders.
    QTest::newRow("not JSON") << QByteArray("{\"items\": [") << "JSON";
    QTest::newRow("no items") << QByteArray("{}") << "\"items\" is missing";
    QTest::newRow("items not a list") << QByteArray("{\"items\": {}}") << "must be a list";
    QTest::newRow("item without version")
        << QByteArray("{\"items\": [{\"file\": \"$FILE\"}]}") << "\"version\"";
    QTest::newRow("unknown platform")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"os\": \"windows\"}]}") << "\"os\"";
    QTest::newRow("missing file") << QByteArray(
                                         "{\"items\": [{\"version\": \"7\", \"file\": \"$DIR/none.bin\"}]}")
                                  << "no file at";
    QTest::newRow("relative file") << QByteArray(
                                          "{\"items\": [{\"version\": \"7\", \"file\": \"payload.bin\"}]}")
                                   << "absolute path";
    QTest::newRow("a folder") << QByteArray("{\"items\": [{\"version\": \"7\", \"file\": \"$DIR\"}]}")
                              << "not a regular file";
    // The big.bin fixture is over the 600 MB limit the error names.
    QTest::newRow("file over 600 MB")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"file\": \"$BIG\"}]}") << "600 MB";
    QTest::newRow("unreadable key")
        << QByteArray(
               "{\"items\": [{\"version\": \"7\", \"file\": \"$FILE\", \"signingKey\": \"$DIR/none.pem\"}]}")
        << "cannot read the signing key";
    QTest::newRow("key file not a key")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"file\": \"$FILE\", \"signingKey\": \"$FILE\"}]}")
        << "not a PEM private key";
    QTest::newRow("key not Ed25519")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"file\": \"$FILE\", \"signingKey\": \"$ED448\"}]}")
        << "not an Ed25519 key";
    // signingKey and tamper both act on a file's bytes, so each is refused on an item that has no
    // file.
    QTest::newRow("signing key without file")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"signingKey\": \"$TEST\"}]}") << "need a \"file\"";
    QTest::newRow("tamper without file")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"tamper\": true}]}") << "need a \"file\"";
    QTest::newRow("negative length") << QByteArray("{\"items\": [{\"version\": \"7\", \"length\": -1}]}")
                                     << "\"length\"";
    QTest::newRow("length as text") << QByteArray("{\"items\": [{\"version\": \"7\", \"length\": \"12\"}]}")
                                    << "\"length\"";
    QTest::newRow("critical not a boolean")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"criticalUpdate\": \"yes\"}]}")
        << "\"criticalUpdate\"";
    QTest::newRow("negative rollout interval")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"phasedRolloutInterval\": -5}]}")
        << "\"phasedRolloutInterval\"";
    QTest::newRow("bad publication date")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"pubDate\": \"yesterday\"}]}") << "\"pubDate\"";
    QTest::newRow("relative address")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"url\": \"downloads/x\"}]}") << "\"url\"";
    // A misspelt field is refused by name instead of being ignored, so a typo cannot silently
    // leave an item unsigned.
    QTest::newRow("misspelt field")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"file\": \"$FILE\", \"signinKey\": \"$TEST\"}]}")
        << "unknown field \"signinKey\"";
    // Item 0 is valid but item 1 names a missing file. The error points at items[1], and the whole
    // call is refused.
    QTest::newRow("second item bad")
        << QByteArray(
               "{\"items\": [{\"version\": \"7\", \"file\": \"$FILE\"}, {\"version\": \"8\", \"file\": "
               "\"$DIR/none.bin\"}]}")
        << "items[1]";
}

void TestDevstackUpdates::updatesRefuseBadCalls() {
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // The placeholders become absolute paths: the payload fixture, the test's temporary folder,
    // the oversized and Ed448 fixtures, and the test private key.
    body.replace("$FILE", fixture(kPayloadName).toUtf8())
        .replace("$DIR", m_files.path().toUtf8())
        .replace("$BIG", fixture(QStringLiteral("big.bin")).toUtf8())
        .replace("$ED448", fixture(QStringLiteral("ed448.pem")).toUtf8())
        .replace("$TEST", privateKey(QStringLiteral("test")).toUtf8());
    // A set feed, so that "as it was" is not simply the seed's.
    const Json good = {{"items",
                        {{{"version", "5"},
                          {"file", fixture(kPayloadName).toStdString()},
                          {"signingKey", privateKey(QStringLiteral("test")).toStdString()}}}}};
    QCOMPARE(control("POST", QStringLiteral("/updates"), good).status, 200);
    const QByteArray before = feed();

    // The body is posted straight to the control path so that malformed JSON can be sent as it
    // stands.
    const Response refused = send("POST", backend(QStringLiteral("/_control/updates")), body,
                                  {{"Content-Type", "application/json"}});
    QCOMPARE(refused.status, 400);
    const QString error = text(refused.json(), "error");
    QVERIFY2(error.contains(message), qPrintable(error));
    // The feed is unchanged byte for byte and item 0 still serves the fixture, so nothing from a
    // refused call is applied.
    QCOMPARE(feed(), before);
    QCOMPARE(get(backend(QStringLiteral("/updates/downloads/0/") + kPayloadName)).body, m_payload);
}

void TestDevstackUpdates::updatesDeleteRestoresTheSeedFeed() {
    const QByteArray seedFeed = feed();
    const auto seeded = readFeed(seedFeed);
    QVERIFY(seeded);
    QSet<QString> platforms;
    // Every seed item has version 1 and length 0 and no signature.
    for (const FeedItem &item : *seeded) {
        QCOMPARE(item.enclosure.value(QStringLiteral("sparkle:version")), QStringLiteral("1"));
        QCOMPARE(item.enclosure.value(QStringLiteral("length")), QStringLiteral("0"));
        QVERIFY(!item.enclosure.contains(QStringLiteral("sparkle:edSignature")));
        platforms.insert(item.enclosure.value(QStringLiteral("sparkle:os")));
    }
    // A set comparison: the seed covers macos and linux and no other os value. It does not fix how
    // many items carry each.
    QCOMPARE(platforms, (QSet<QString>{QStringLiteral("macos"), QStringLiteral("linux")}));

    const Json items = {{"items", {{{"version", "7"}, {"file", fixture(kPayloadName).toStdString()}}}}};
    QCOMPARE(control("POST", QStringLiteral("/updates"), items).status, 200);
    QVERIFY(feed() != seedFeed);
    const QUrl download = backend(QStringLiteral("/updates/downloads/0/") + kPayloadName);
    QCOMPARE(get(download).status, 200);

    // DELETE answers with the seed's items, of the same count as the seed feed. The feed returns
    // to the seed byte for byte, and the set feed's download is gone with a 404.
    const Response restored = control("DELETE", QStringLiteral("/updates"));
    QCOMPARE(restored.status, 200);
    QCOMPARE(qsizetype(restored.json().at("items").size()), seeded->size());
    QCOMPARE(feed(), seedFeed);
    QCOMPARE(get(download).status, 404);

    // A reset goes back to the seed's feed too.
    QCOMPARE(control("POST", QStringLiteral("/updates"), items).status, 200);
    // The general reset also puts the seed's feed back.
    QCOMPARE(control("POST", QStringLiteral("/reset")).status, 200);
    QCOMPARE(feed(), seedFeed);
}

QTEST_GUILESS_MAIN(TestDevstackUpdates)
#include "tst_devstack_updates.moc"
