/*
 * Tests the page that forwards a browser to a sign-in address. Each generated page is read the way
 * a browser would read it: as XML with entities decoded, with its script run in a real script
 * engine. Its refresh, its script and its link must all yield the same fully encoded address.
 * Further tests check that written pages land in an owner-only folder as owner-only files, that a
 * page's file is deleted together with its object, and that bad folders or non-web addresses make
 * writing throw without leaving anything behind.
 */
#include "data/auth/google/google_sign_in_error.h"
#include "data/auth/google/google_sign_in_page.h"
#include "fake_browser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::google;

namespace {

// Returns the permission bits of the path itself (masked by 07777, so setuid, setgid and sticky
// bits are included); a folder drwx------ gives 0700. lstat does not follow symbolic links, so a
// link reports its own mode. Returns -1 when lstat fails, for example on a missing path, and that
// can never equal an expected mode.
int modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// What the page's script asks of `location`, run by a real script engine.
QString scriptTarget(const QByteArray &page) {
    // The page is parsed as XML, so it must be well formed. If several script elements exist, the
    // last one's text wins, and readElementText decodes its entities as a browser would.
    QXmlStreamReader reader(page);
    QString script;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("script"))
            script = reader.readElementText();
    }
    QJSEngine engine;
    // A fake location whose replace only records its argument, so the script's redirection can be
    // observed without navigating anywhere.
    engine.evaluate(
        QStringLiteral("var target = null; var location = { replace: function (to) { target = to; } };"));
    // An evaluation error, such as a string literal broken by a badly escaped address, comes back
    // as text starting "script error:". That text fails the comparison and shows the reason.
    const QJSValue result = engine.evaluate(script);
    if (result.isError())
        return QStringLiteral("script error: ") + result.toString();
    // If the script never calls replace, target stays null and is returned as the text "null".
    return engine.globalObject().property(QStringLiteral("target")).toString();
}

// Returns the href of the first anchor, with entities in the attribute decoded; returns an empty
// string if the page has no anchor.
QString linkTarget(const QByteArray &page) {
    QXmlStreamReader reader(page);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("a"))
            return reader.attributes().value(QLatin1String("href")).toString();
    }
    return {};
}

} // namespace

// All test functions of this object share one temporary home. Pages are written into its "pages"
// subfolder, which writing creates.
class TestGoogleSignInPage : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString folder() const { return m_home.filePath(QStringLiteral("pages")); }

private Q_SLOTS:
    // The page is read as a browser reads it (markup entities and script literal decoded): its refresh,
    // its script and its link all lead to the address itself.
    void pageLeadsToTheAddress_data() {
        // Each row is one address that must survive the page's markup, string literal and refresh
        // unchanged.
        QTest::addColumn<QUrl>("target");
        // A realistic request whose query already holds percent-encoded separators, which must not
        // be decoded or encoded twice.
        QTest::newRow("authorization request") << QUrl(
            QStringLiteral("https://accounts.example/o/oauth2/v2/auth?client_id=c&redirect_uri=http%3A%2F%2F"
                           "127.0.0.1%3A5000&state=S-_9&nonce=N_-1&code_challenge=abc"));
        // Apostrophes, semicolons and parentheses have meaning inside quoted script strings and
        // inside the refresh directive.
        QTest::newRow("apostrophes and semicolons")
            << QUrl(QStringLiteral("http://127.0.0.1:9/auth?login_hint=o'brien;x=1&y=(2)"));
        // The same markup characters once percent-encoded and, in the next row, raw; QUrl encodes
        // the raw ones, so both must come through as plain encoded text.
        QTest::newRow("encoded markup")
            << QUrl(QStringLiteral("http://127.0.0.1:9/a%22b%3C/script%3E?q=%26amp%3B&r=%5C"));
        QTest::newRow("raw markup") << QUrl(QStringLiteral("http://127.0.0.1:9/\"x\"/<y>?q=</script>&z=\\"));
        // U+2028 is a line separator that older script grammars treat as a line end inside a
        // string literal.
        QTest::newRow("non-ASCII") << QUrl(QStringLiteral("https://bücher.example/ä?hint=Kovač\u2028"));
    }

    void pageLeadsToTheAddress() {
        QFETCH(QUrl, target);
        // An invalid row would make every comparison below meaningless.
        QVERIFY(target.isValid());
        const QByteArray page = SignInPage::html(target);
        // The expected text is QUrl's fully encoded form, so the raw and non-ASCII rows are
        // compared after encoding.
        const QString address = target.toString(QUrl::FullyEncoded);
        QCOMPARE(refreshTarget(page).toString(QUrl::FullyEncoded), address);
        QCOMPARE(scriptTarget(page), address);
        QCOMPARE(linkTarget(page), address);
        // Nothing of the address stands unescaped in the markup.
        QCOMPARE(page.count("<script"), 1);
        // The counts are taken on raw bytes, so a "</script>" copied from the raw-markup row would
        // show up as a second closing tag.
        QCOMPARE(page.count("</script>"), 1);
    }

    // Writing creates the folder as 0700 and the file as 0600, directly inside that folder. The
    // page's url is the file's local address, and the file's bytes equal html() for the same
    // target.
    void pageIsPrivateToItsUser() {
        const QUrl target(QStringLiteral("https://accounts.example/auth?state=s"));
        const auto page = SignInPage::write(folder(), target);
        QCOMPARE(modeOf(folder()), 0700);
        QCOMPARE(modeOf(page->path()), 0600);
        QCOMPARE(QFileInfo(page->path()).absolutePath(), QDir(folder()).absolutePath());
        QCOMPARE(page->url(), QUrl::fromLocalFile(page->path()));
        QFile file(page->path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), SignInPage::html(target));

        // A folder of this user's left open to others is closed; each page has a name of its own.
        QVERIFY(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther | QFileDevice::WriteGroup));
        // The folder was loosened to owner rwx, group w, other r-x, which is 0725. Writing again
        // tightens it back to 0700 and picks a file name different from the first page's.
        const auto second = SignInPage::write(folder(), target);
        QCOMPARE(modeOf(folder()), 0700);
        QVERIFY(second->path() != page->path());
    }

    // The page owns its file: dropping the last reference deletes it and leaves the folder empty,
    // hidden files included.
    void pageGoesWithItsObject() {
        auto page = SignInPage::write(folder(), QUrl(QStringLiteral("https://accounts.example/auth")));
        const QString path = page->path();
        QVERIFY(page->exists());
        page.reset();
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());

        auto removed = SignInPage::write(folder(), QUrl(QStringLiteral("https://accounts.example/auth")));
        // exists() asks the file system, so a file removed behind the page's back reads as gone.
        QVERIFY(QFile::remove(removed->path()));
        QVERIFY(!removed->exists());
    }

    void refusedPlaces_data() {
        // The %HOME% marker is replaced per row with a fresh temporary folder that holds a link
        // and a plain file.
        QTest::addColumn<QString>("place"); // %HOME% stands for the test's own folder
        QTest::addColumn<QUrl>("target");
        const QUrl web(QStringLiteral("https://accounts.example/auth"));
        QTest::newRow("no folder") << QString() << web;
        QTest::newRow("relative folder") << QStringLiteral("pages") << web;
        // "link" is a symbolic link to a second temporary folder, made in refusedPlaces.
        QTest::newRow("folder is a link") << QStringLiteral("%HOME%/link") << web;
        QTest::newRow("folder is a file") << QStringLiteral("%HOME%/file") << web;
        QTest::newRow("parent missing") << QStringLiteral("%HOME%/missing/pages") << web;
        // A valid folder paired with an address that is not a web address.
        QTest::newRow("script address")
            << QStringLiteral("%HOME%/pages") << QUrl(QStringLiteral("javascript:alert(1)"));
        QTest::newRow("file address")
            << QStringLiteral("%HOME%/pages") << QUrl(QStringLiteral("file:///etc/passwd"));
    }

    // A link planted where the folder should be is never followed, and only web addresses are sent on.
    void refusedPlaces() {
        QFETCH(QString, place);
        QFETCH(QUrl, target);
        // Each row gets a fresh home and a fresh link target, so no row sees another row's
        // leftovers.
        QTemporaryDir home;
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), home.filePath(QStringLiteral("link"))));
        QFile file(home.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        place.replace(QStringLiteral("%HOME%"), home.path());

        // Every row must throw GoogleSignInError and not return a page.
        QVERIFY_THROWS_EXCEPTION(GoogleSignInError, SignInPage::write(place, target));
        // Nothing may have been written through the link into the other folder.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        // The folder must not have been created under home, nor under the current directory for
        // the relative row.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("pages"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("pages")));
    }
};

// QJSEngine and the file checks need only a core application, not a GUI one.
QTEST_GUILESS_MAIN(TestGoogleSignInPage)
#include "tst_google_sign_in_page.moc"
