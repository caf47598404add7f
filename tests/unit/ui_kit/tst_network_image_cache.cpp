/*
 * Checks that building the caching network access manager factory leaves its image folder readable
 * and writable by the owner alone, even when the process umask grants everything.
 */
#include "ui_kit/network_image_cache.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace corvane::ui;

class TestNetworkImageCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Cached pictures are kept from other users of the computer, whatever the umask.
    void cacheFolderIsPrivate() {
        // With a zero umask nothing is masked off, so a 0700 mode can only come from the factory
        // itself; the old umask goes back before the check.
        const mode_t previous = ::umask(0);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("cache/Corvane/images"));
        CachingNetworkAccessManagerFactory factory(folder);
        ::umask(previous);
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(folder).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }
};

QTEST_GUILESS_MAIN(TestNetworkImageCache)
#include "tst_network_image_cache.moc"
