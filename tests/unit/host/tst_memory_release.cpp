#include "host/memory_release.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// AddressSanitizer serves every allocation from its own allocator, which keeps freed pages in its
// quarantine and never hands them back through malloc_trim.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif
#else
constexpr bool addressSanitizer = false;
#endif

// The process's private resident memory in KiB, or -1 where /proc does not say.
qint64 anonymousKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

// Memory of the views a user left goes back to the system once the window is quiet.
class TestMemoryRelease : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A burst of changes costs one release; changes that never stop still get one per interval; a
    // window that does not change gets none.
    void releasesOncePerBurst() {
        int releases = 0;
        host::MemoryRelease release(nullptr, 300ms, [&releases] { ++releases; });
        QTest::qWait(500);
        QCOMPARE(releases, 0);
        for (int i = 0; i < 4; ++i) {
            release.schedule();
            QTest::qWait(20);
        }
        QVERIFY(release.isScheduled());
        QTRY_COMPARE_WITH_TIMEOUT(releases, 1, 3000);
        QVERIFY(!release.isScheduled());
        QTest::qWait(600);
        QCOMPARE(releases, 1);

        // A change every 50 ms for 1.6 s: never quiet, still released along the way.
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 1600) {
            release.schedule();
            QTest::qWait(50);
        }
        QVERIFY2(releases >= 3, qPrintable(QString::number(releases)));
    }

    // Pages freed in the middle of the heap stay resident until the allocator is asked: the released
    // process holds far less.
    void handsFreedPagesBack() {
        if (addressSanitizer)
            QSKIP("AddressSanitizer's allocator never hands pages back through malloc_trim");
        if (anonymousKiB() < 0)
            QSKIP("This system has no /proc/self/status");
        constexpr std::size_t blockSize = 4096;
        constexpr std::size_t blocks = 16384; // 64 MiB in blocks the allocator keeps in its heap
        std::vector<void *> heap(blocks);
        for (void *&block : heap) {
            block = std::malloc(blockSize);
            QVERIFY(block);
            std::memset(block, 0x5a, blockSize);
        }
        // Read back, so that no optimiser drops the blocks as unused.
        volatile unsigned char seen = static_cast<unsigned char *>(heap.front())[blockSize - 1];
        QCOMPARE(int(seen), 0x5a);
        // The newest block stays, so the freed ones are not at the heap's end, where freeing alone
        // would shrink it.
        for (std::size_t i = 0; i + 1 < blocks; ++i)
            std::free(heap[i]);
        const qint64 before = anonymousKiB();
        const bool asked = host::releaseFreeHeap();
        const qint64 after = anonymousKiB();
        std::free(heap.back());
        if (!asked)
            QSKIP("This allocator cannot be asked to hand pages back");
        QVERIFY2(before - after > 32 * 1024,
                 qPrintable(QStringLiteral("%1 KiB before, %2 KiB after").arg(before).arg(after)));
    }
};

QTEST_GUILESS_MAIN(TestMemoryRelease)
#include "tst_memory_release.moc"
