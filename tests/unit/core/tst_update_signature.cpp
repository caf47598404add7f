/*
 * Tests UpdateSignatureVerifier against published known-answer vectors, against files signed at
 * run time by the openssl command line, and against tampered signature text. It also covers empty
 * and missing files, key lists that must be refused, and whether the built-in key list equals the
 * test and next public keys. Keys come from CORVANE_UPDATE_KEYS_DIR, where name.pem is used to
 * sign and name.pub.b64 is the matching public key in base64. TestMessageLog captures warnings, so
 * each refusal is checked both by its result and by the reason it logs.
 */
#include "core/config/build_info.h"
#include "core/updater/update_signature.h"
#include "test_message_log.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace corvane;

namespace {

const QString kKeysDir = QStringLiteral(CORVANE_UPDATE_KEYS_DIR);

// fromHex("") gives an empty array, which is the empty message of TEST 1.
QByteArray hex(const char *digits) {
    return QByteArray::fromHex(digits);
}

QString base64(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Takes a copy, so the caller's bytes stay unchanged; XOR 0x01 flips the lowest bit, and index
// must be in range.
QByteArray flipBit(QByteArray bytes, qsizetype index) {
    bytes[index] = static_cast<char>(bytes.at(index) ^ 0x01);
    return bytes;
}

// trimmed() drops the file's trailing newline, since a key with a line break is refused; a missing
// file gives an empty string.
QString publicKeyOf(const QString &name) {
    QFile file(kKeysDir + QLatin1Char('/') + name + QStringLiteral(".pub.b64"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().trimmed());
}

// Signs the way a release does, with the openssl command line: none of the client's code takes part.
// Returns the raw signature, or an empty one with the reason in *error.
QByteArray signWithOpenssl(const QString &keyName, const QString &file, QString *error) {
    // Searches PATH; empty when no openssl is installed, which is reported through *error.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        *error = QStringLiteral("no openssl command (scripts/deps/base.apt installs it)");
        return {};
    }
    // The signature goes next to the signed file with .sig appended.
    const QString signatureFile = file + QStringLiteral(".sig");
    QProcess process;
    // Merged channels put openssl's stderr into readAll(), so the failure text carries its
    // message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(openssl,
                  {QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                   QStringLiteral("-inkey"), kKeysDir + QLatin1Char('/') + keyName + QStringLiteral(".pem"),
                   QStringLiteral("-in"), file, QStringLiteral("-out"), signatureFile});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(process.readAll());
        return {};
    }
    QFile signature(signatureFile);
    if (!signature.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no signature written by openssl");
        return {};
    }
    // Raw signature bytes, 64 when signing succeeds; the caller does its own base64.
    return signature.readAll();
}

// A few kilobytes that are not all alike, so a changed byte is a real change.
QByteArray updateBytes() {
    // (i * 31 + 7) % 251 gives 7, 38, 69, … and repeats only every 251 bytes; every value fits in
    // 0 to 250.
    QByteArray bytes(5000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) % 251);
    return bytes;
}

bool anyLineContains(const QStringList &lines, const QString &fragment) {
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QString &line) { return line.contains(fragment); });
}

// What happens to a good signature or its file before the check.
enum class Tamper { None, ChangeFileByte, DropSignatureByte, AddSignatureByte, NotBase64, DropPadding };

} // namespace

// Registers Tamper with the meta-type system so that it can be a QTest data column.
Q_DECLARE_METATYPE(Tamper)

class TestUpdateSignature : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // RFC 8032, section 7.1: public key, message, signature.
    void rfc8032Vectors_data() {
        QTest::addColumn<QByteArray>("publicKey");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("signature");
        // Message lengths in these rows: "" is empty, "72" one byte, "af82" two bytes; the
        // SHA(abc) row is 64 bytes.
        QTest::newRow("TEST 1") << hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
                                << hex("")
                                << hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                                       "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
        QTest::newRow("TEST 2") << hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c")
                                << hex("72")
                                << hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                                       "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
        QTest::newRow("TEST 3") << hex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025")
                                << hex("af82")
                                << hex("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
                                       "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a");
        QTest::newRow("TEST 1024") << hex("278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e")
                                   << hex("08b8b2b733424243760fe426a4b54908632110a66c2f6591eabd3345e3e4eb98"
                                          "fa6e264bf09efe12ee50f8f54e9f77b1e355f6c50544e23fb1433ddf73be84d8"
                                          "79de7c0046dc4996d9e773f4bc9efe5738829adb26c81b37c93a1b270b20329d"
                                          "658675fc6ea534e0810a4432826bf58c941efb65d57a338bbd2e26640f89ffbc"
                                          "1a858efcb8550ee3a5e1998bd177e93a7363c344fe6b199ee5d02e82d522c4fe"
                                          "ba15452f80288a821a579116ec6dad2b3b310da903401aa62100ab5d1a36553e"
                                          "06203b33890cc9b832f79ef80560ccb9a39ce767967ed628c6ad573cb116dbef"
                                          "efd75499da96bd68a8a97b928a8bbc103b6621fcde2beca1231d206be6cd9ec7"
                                          "aff6f6c94fcd7204ed3455c68c83f4a41da4af2b74ef5c53f1d8ac70bdcb7ed1"
                                          "85ce81bd84359d44254d95629e9855a94a7c1958d1f8ada5d0532ed8a5aa3fb2"
                                          "d17ba70eb6248e594e1a2297acbbb39d502f1a8c6eb6f1ce22b3de1a1f40cc24"
                                          "554119a831a9aad6079cad88425de6bde1a9187ebb6092cf67bf2b13fd65f270"
                                          "88d78b7e883c8759d2c4f5c65adb7553878ad575f9fad878e80a0c9ba63bcbcc"
                                          "2732e69485bbc9c90bfbd62481d9089beccf80cfe2df16a2cf65bd92dd597b07"
                                          "07e0917af48bbb75fed413d238f5555a7a569d80c3414a8d0859dc65a46128ba"
                                          "b27af87a71314f318c782b23ebfe808b82b0ce26401d2e22f04d83d1255dc51a"
                                          "ddd3b75a2b1ae0784504df543af8969be3ea7082ff7fc9888c144da2af58429e"
                                          "c96031dbcad3dad9af0dcbaaaf268cb8fcffead94f3c7ca495e056a9b47acdb7"
                                          "51fb73e666c6c655ade8297297d07ad1ba5e43f1bca32301651339e22904cc8c"
                                          "42f58c30c04aafdb038dda0847dd988dcda6f3bfd15c4b4c4525004aa06eeff8"
                                          "ca61783aacec57fb3d1f92b0fe2fd1a85f6724517b65e614ad6808d6f6ee34df"
                                          "f7310fdc82aebfd904b01e1dc54b2927094b2db68d6f903b68401adebf5a7e08"
                                          "d78ff4ef5d63653a65040cf9bfd4aca7984a74d37145986780fc0b16ac451649"
                                          "de6188a7dbdf191f64b5fc5e2ab47b57f7f7276cd419c17a3ca8e1b939ae49e4"
                                          "88acba6b965610b5480109c8b17b80e1b7b750dfc7598d5d5011fd2dcc5600a3"
                                          "2ef5b52a1ecc820e308aa342721aac0943bf6686b64b2579376504ccc493d97e"
                                          "6aed3fb0f9cd71a43dd497f01f17c0e2cb3797aa2a2f256656168e6c496afc5f"
                                          "b93246f6b1116398a346f1a641f3b041e989f7914f90cc2c7fff357876e506b5"
                                          "0d334ba77c225bc307ba537152f3f1610e4eafe595f6d9d90d11faa933a15ef1"
                                          "369546868a7f3a45a96768d40fd9d03412c091c6315cf4fde7cb68606937380d"
                                          "b2eaaa707b4c4185c32eddcdd306705e4dc1ffc872eeee475a64dfac86aba41c"
                                          "0618983f8741c5ef68d3a101e8a3b8cac60c905c15fc910840b94c00a0b9d0")
                                   << hex("0aab4c900501b3e24d7cdf4663326a3a87df5e4843b2cbdb67cbf6e460fec350"
                                          "aa5371b1508f9f4528ecea23c436d94b5e8fcd4f681e30a6ac00a9704a188a03");
        QTest::newRow("TEST SHA(abc)")
            << hex("ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf")
            << hex("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                   "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f")
            << hex("dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b589"
                   "09351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704");
    }

    void rfc8032Vectors() {
        QFETCH(QByteArray, publicKey);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, signature);
        QCOMPARE(publicKey.size(), 32);
        QCOMPARE(signature.size(), 64);
        // fromBase64 takes a list of base64 key texts; a single key is a list of one.
        const auto verifier = UpdateSignatureVerifier::fromBase64({base64(publicKey)});
        QVERIFY(verifier.verify(message, base64(signature)));
        // A flipped bit at either end of R and of S.
        for (const qsizetype index : {0, 31, 32, 63})
            QVERIFY2(!verifier.verify(message, base64(flipBit(signature, index))),
                     qPrintable(QStringLiteral("bit flipped in byte %1").arg(index)));
        // The step is max(1, size / 3): an empty message checks nothing, 1 or 2 bytes check every
        // byte, and 64 bytes step by 21 through indices 0, 21, 42 and 63.
        for (qsizetype index = 0; index < message.size(); index += std::max<qsizetype>(1, message.size() / 3))
            QVERIFY2(!verifier.verify(flipBit(message, index), base64(signature)),
                     qPrintable(QStringLiteral("bit flipped in message byte %1").arg(index)));

        // Any one trusted key is enough; a key that did not sign is not.
        const QString unrelated = publicKeyOf(QStringLiteral("other"));
        QVERIFY(UpdateSignatureVerifier::fromBase64({unrelated, base64(publicKey)})
                    .verify(message, base64(signature)));
        QVERIFY(!UpdateSignatureVerifier::fromBase64({unrelated}).verify(message, base64(signature)));
    }

    void signedFiles_data() {
        QTest::addColumn<QString>("signer");
        QTest::addColumn<Tamper>("tamper");
        QTest::addColumn<bool>("accepted");
        // A fragment that some logged line must contain; empty means nothing may be logged at all.
        QTest::addColumn<QString>("logged");
        QTest::newRow("untouched") << "test" << Tamper::None << true << QString();
        QTest::newRow("signed by the next key") << "next" << Tamper::None << true << QString();
        QTest::newRow("one byte changed") << "test" << Tamper::ChangeFileByte << false << "does not verify";
        QTest::newRow("signed by another key") << "other" << Tamper::None << false << "does not verify";
        // An empty signer leaves the signature empty, so the text decodes to 0 bytes.
        QTest::newRow("no signature") << "" << Tamper::None << false << "0 bytes instead of 64";
        QTest::newRow("signature not base64") << "test" << Tamper::NotBase64 << false << "not base64";
        // 64 bytes encode to 88 characters ending in "==" (64 = 3 × 21 + 1); without the padding
        // the text counts as not base64.
        QTest::newRow("signature without padding") << "test" << Tamper::DropPadding << false << "not base64";
        // 63 = 3 × 21 bytes encodes with no padding, so only the length check can refuse it.
        QTest::newRow("signature of 63 bytes")
            << "test" << Tamper::DropSignatureByte << false << "63 bytes instead of 64";
        QTest::newRow("signature of 65 bytes")
            << "test" << Tamper::AddSignatureByte << false << "65 bytes instead of 64";
    }

    void signedFiles() {
        QFETCH(QString, signer);
        QFETCH(Tamper, tamper);
        QFETCH(bool, accepted);
        QFETCH(QString, logged);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Corvane-update.bin"));
        QByteArray bytes = updateBytes();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        QByteArray signature;
        if (!signer.isEmpty()) {
            QString error;
            signature = signWithOpenssl(signer, path, &error);
            // A signature of any other size fails here with openssl's reason.
            QVERIFY2(signature.size() == 64, qPrintable(error));
        }

        QString signatureText = base64(signature);
        switch (tamper) {
        case Tamper::None:
            break;
        case Tamper::ChangeFileByte: {
            // Both the file and bytes change at index 2500 after signing, so verifyFile and verify
            // see the same altered data.
            bytes[bytes.size() / 2] = static_cast<char>(bytes.at(bytes.size() / 2) + 1);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
            break;
        }
        case Tamper::DropSignatureByte:
            signatureText = base64(signature.chopped(1));
            break;
        case Tamper::AddSignatureByte:
            signatureText = base64(signature + '\0');
            break;
        case Tamper::NotBase64:
            // '*' is outside the base64 alphabet; index 10 lies well inside the 88 characters.
            signatureText.replace(10, 1, QLatin1Char('*'));
            break;
        case Tamper::DropPadding:
            QVERIFY(signatureText.endsWith(QStringLiteral("==")));
            signatureText.chop(2);
            break;
        }

        // builtInKeysAreTheTestKeys checks that the built-in key list is the test and next keys,
        // which is why their signatures are accepted here.
        const auto verifier = UpdateSignatureVerifier::builtIn();
        // Captures only the messages logged from here on.
        testing::TestMessageLog log;
        QCOMPARE(verifier.verifyFile(path, signatureText), accepted);
        // The file path and the in-memory path must reach the same verdict.
        QCOMPARE(verifier.verify(bytes, signatureText), accepted);
        if (logged.isEmpty())
            QCOMPARE(log.messages(), QStringList());
        else
            QVERIFY2(anyLineContains(log.messages(), logged),
                     qPrintable(log.messages().join(QLatin1Char('\n'))));
    }

    void missingAndEmptyFilesAreRefused() {
        // RFC 8032 TEST 1 signs no bytes at all: the signature is good, the empty file still is not.
        const auto verifier = UpdateSignatureVerifier::fromBase64(
            {base64(hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"))});
        const QString signature =
            base64(hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3"
                       "9701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
        // QByteArrayView() is the empty message the vector signs, so verify accepts it.
        QVERIFY(verifier.verify(QByteArrayView(), signature));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString empty = dir.filePath(QStringLiteral("empty.bin"));
        QFile file(empty);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        testing::TestMessageLog log;
        // verifyFile refuses the empty file even with this valid signature over empty data.
        QVERIFY(!verifier.verifyFile(empty, signature));
        QVERIFY(anyLineContains(log.messages(), QStringLiteral("is empty")));
        QVERIFY(!verifier.verifyFile(dir.filePath(QStringLiteral("missing.bin")), signature));
        QVERIFY(anyLineContains(log.messages(), QStringLiteral("cannot be opened")));
        // A folder path is refused too; its log text is not checked.
        QVERIFY(!verifier.verifyFile(dir.path(), signature));
    }

    void refusedKeys_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("message");
        const QString good = publicKeyOf(QStringLiteral("test"));
        QTest::newRow("no key") << QStringList() << "No update public key";
        QTest::newRow("not base64") << QStringList{QStringLiteral(
                                           "not a key at all, not even base64!!!!!!!!!=")}
                                    << "key 1";
        // Valid base64 but 31 and 33 bytes, one short and one over the 32 a key must be.
        QTest::newRow("31 bytes") << QStringList{base64(QByteArray(31, 'k'))} << "key 1";
        QTest::newRow("33 bytes") << QStringList{base64(QByteArray(33, 'k'))} << "key 1";
        QTest::newRow("empty text") << QStringList{QString()} << "key 1";
        // 32 bytes encode to 44 characters ending in one '=' (32 = 3 × 10 + 2); chopped(1) removes
        // that '='.
        QTest::newRow("without padding") << QStringList{good.chopped(1)} << "key 1";
        QTest::newRow("with a line break") << QStringList{good + QLatin1Char('\n')} << "key 1";
        // Keys are counted from 1 in the message, and a bad second key refuses the whole list even
        // though the first is good.
        QTest::newRow("second key bad") << QStringList{good, base64(QByteArray(31, 'k'))} << "key 2";
    }

    void refusedKeys() {
        QFETCH(QStringList, keys);
        QFETCH(QString, message);
        // Guards the rows built from the test key, which would otherwise be built from an empty
        // string.
        QVERIFY(!publicKeyOf(QStringLiteral("test")).isEmpty());
        try {
            // fromBase64 is expected to throw UpdateKeyError; returning normally fails the row.
            UpdateSignatureVerifier::fromBase64(keys);
            QFAIL("the keys were taken");
        } catch (const UpdateKeyError &error) {
            QVERIFY2(error.text().contains(message), qPrintable(error.text()));
        }
    }

    void builtInKeysAreTheTestKeys() {
        const QStringList expected{publicKeyOf(QStringLiteral("test")), publicKeyOf(QStringLiteral("next"))};
        // Order matters: the built-in list is the test key, then the next key.
        QCOMPARE(build::updatePublicKeys(), expected);
        // Each built-in key decodes to the 32 bytes a key must have.
        for (const QString &key : expected)
            QCOMPARE(QByteArray::fromBase64(key.toLatin1()).size(), 32);
    }
};

QTEST_GUILESS_MAIN(TestUpdateSignature)
#include "tst_update_signature.moc"
