/*
 * Tests readPictureCovering and cutToSquare on pictures held in memory: PNGs from generatedPng,
 * JPEG and PNG bytes saved through QImage, and broken or refused data. Each read wraps the bytes
 * in a read-only QBuffer. The results are checked by size, by colour at known points, or by being
 * null. The memory test reads the process's peak resident size through getrusage, and QTest runs
 * slots in declaration order, so it must stay the first slot.
 */
#include "generated_png.h"
#include "ui_kit/picture_reading.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>
#include <sys/resource.h>

using corvane::testing::generatedPng;
using namespace corvane::ui;

namespace {

// Takes the bytes by value so that the QBuffer points at a local array that lives for the whole
// call.
QImage read(QByteArray data, QSize cover, int longestSide) {
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    return readPictureCovering(device, cover, longestSide);
}

// The most memory the process has held so far.
qint64 peakMemoryBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
#ifdef Q_OS_MACOS
    // macOS reports ru_maxrss in bytes and Linux in kilobytes, hence the factor of 1024 on the
    // other branch.
    return usage.ru_maxrss;
#else
    return qint64(usage.ru_maxrss) * 1024;
#endif
}

// Encodes the image in the named format into a byte array, through a write-only QBuffer.
QByteArray saved(const QImage &image, const char *format) {
    QByteArray data;
    QBuffer device(&data);
    device.open(QIODevice::WriteOnly);
    image.save(&device, format);
    return data;
}

// A picture whose every byte matters, so a cut or a scramble cannot go unnoticed.
QImage noise() {
    // The three channels come from different products of x and y, so that no two regions repeat;
    // for example, pixel (10, 3) is qRgb(70, 39, 30).
    QImage image(400, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
    return image;
}

// What generatedPng draws, for a format it does not write.
QImage sidesAndMiddle(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    // The red square is as tall as the picture and is centred; for 3000 x 1500 it spans x = 750 to
    // 2249, leaving 750 green columns on each side.
    QPainter(&image).fillRect((size.width() - size.height()) / 2, 0, size.height(), size.height(), Qt::red);
    return image;
}

// Thresholds leave room for JPEG and scaling drift; full alpha is required, so a transparent pixel
// is neither red nor green.
bool isRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qAlpha(pixel) == 255;
}
bool isGreen(QRgb pixel) {
    return qGreen(pixel) > 200 && qRed(pixel) < 60 && qAlpha(pixel) == 255;
}

} // namespace

class TestPictureReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First, before anything else raised the process's peak: a 7000 x 7000 picture decoded whole
    // would take 196 MB; read scaled, it takes hardly more than its 100 x 100 result.
    void hugePictureCostsAboutItsResult() {
        const QByteArray png = generatedPng(QSize(7000, 7000));
        const qint64 before = peakMemoryBytes();
        const QImage picture = read(png, QSize(100, 100), 400);
        const qint64 grown = peakMemoryBytes() - before;
        QCOMPARE(picture.size(), QSize(100, 100));
        QVERIFY(isRed(picture.pixel(50, 50)));
        // The result itself is 100 x 100 x 4 = 40 000 bytes; 24 MB allows for decoding work and is
        // still far below a whole decode.
        QVERIFY2(grown < 24 * 1024 * 1024, qPrintable(QStringLiteral("grew %1 bytes").arg(grown)));
    }

    // Expected sizes: the smaller side is scaled to cover the bound, unless that would push the
    // longest side past longestSide, and a picture is never enlarged.
    void coversTheBoundKeepingTheRatio_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<QSize>("cover");
        QTest::addColumn<int>("longestSide");
        // The declared ratio, to the pixel.
        QTest::addColumn<QSize>("expected");

        // 6000 x 3000 scaled so that its height meets 100 gives 200 x 100; 200 is below 400, so it
        // stands.
        QTest::newRow("wide photo") << generatedPng(QSize(6000, 3000)) << QSize(6000, 3000) << QSize(100, 100)
                                    << 400 << QSize(200, 100);
        QTest::newRow("wide JPEG photo") << saved(sidesAndMiddle(QSize(3000, 1500)), "JPEG")
                                         << QSize(3000, 1500) << QSize(100, 100) << 400 << QSize(200, 100);
        QTest::newRow("tall photo") << generatedPng(QSize(1500, 6000)) << QSize(1500, 6000) << QSize(100, 100)
                                    << 400 << QSize(100, 400);
        QTest::newRow("already the bound")
            << generatedPng(QSize(100, 100)) << QSize(100, 100) << QSize(100, 100) << 400 << QSize(100, 100);
        // 60 x 30 is already inside 100 x 100, and it keeps its size rather than growing to cover.
        QTest::newRow("small, not enlarged")
            << generatedPng(QSize(60, 30)) << QSize(60, 30) << QSize(100, 100) << 400 << QSize(60, 30);
        // Covering 100 x 100 would keep 5000 pixels of its width.
        QTest::newRow("long strip") << generatedPng(QSize(20000, 400)) << QSize(20000, 400) << QSize(100, 100)
                                    << 400 << QSize(400, 8);
        // With an empty cover only the longest side counts: 3000 x 1500 scaled to a longest side
        // of 300 gives 300 x 150.
        QTest::newRow("no cover, longest side only")
            << generatedPng(QSize(3000, 1500)) << QSize(3000, 1500) << QSize() << 300 << QSize(300, 150);
    }
    void coversTheBoundKeepingTheRatio() {
        QFETCH(QByteArray, data);
        QFETCH(QSize, declared);
        QFETCH(QSize, cover);
        QFETCH(int, longestSide);
        QFETCH(QSize, expected);

        const QImage picture = read(data, cover, longestSide);
        QCOMPARE(picture.size(), expected);
        // The picture itself, scaled: red in the middle and, when wide, green at the sides.
        QVERIFY(isRed(picture.pixel(picture.width() / 2, picture.height() / 2)));
        // Green at the left edge is checked only when the width is at least twice the height, as
        // with 6000 x 3000 or 20000 x 400, where each green side is a quarter or more of the
        // width.
        if (declared.width() >= 2 * declared.height())
            QVERIFY(isGreen(picture.pixel(0, picture.height() / 2)));
    }

    void brokenOrRefusedGivesNothing_data() {
        QTest::addColumn<QByteArray>("data");

        // The noise picture compresses poorly, so cutting or overwriting any span of its PNG bytes
        // changes real pixel data.
        const QByteArray png = saved(noise(), "PNG");
        QByteArray scrambled = png;
        // Only the middle third is overwritten, so the start and the end of the file still look as
        // they should.
        for (qsizetype i = scrambled.size() / 3; i < scrambled.size() * 2 / 3; ++i)
            scrambled[i] = char(i * 7);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("<html>Not found</html>");
        QTest::newRow("header only") << png.left(30);
        QTest::newRow("cut short") << png.left(png.size() / 2);
        QTest::newRow("scrambled") << scrambled;
        QTest::newRow("kind not read from servers")
            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
        // Decoded whole at 4 bytes a pixel, this would need 1.6 GB.
        QTest::newRow("decompression bomb, 20000 x 20000") << generatedPng(QSize(20000, 20000));
    }
    void brokenOrRefusedGivesNothing() {
        QFETCH(QByteArray, data);
        // Every row uses the same 100 x 100 cover and 400 longest side, and must yield a null
        // image.
        QVERIFY(read(data, QSize(100, 100), 400).isNull());
    }

    void cutToSquare_data() {
        QTest::addColumn<bool>("circle");
        QTest::newRow("circle") << true;
        QTest::newRow("square") << false;
    }
    void cutToSquare() {
        QFETCH(bool, circle);
        // Green sides, red middle square: a crop to the middle shows red at every edge's middle,
        // where a stretch would show green.
        const QImage wide = read(generatedPng(QSize(120, 60)), QSize(), 400);
        const QImage square = corvane::ui::cutToSquare(wide, 50, circle);
        QCOMPARE(square.size(), QSize(50, 50));
        for (const QPoint &point :
             {QPoint(25, 25), QPoint(1, 25), QPoint(48, 25), QPoint(25, 1), QPoint(25, 48)})
            QVERIFY2(isRed(square.pixel(point)),
                     qPrintable(QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y())));
        // Corners lie outside the inscribed circle, so they must be fully transparent for a circle
        // and keep the red middle for a square.
        for (const QPoint &point : {QPoint(0, 0), QPoint(49, 0), QPoint(0, 49), QPoint(49, 49)}) {
            if (circle)
                QCOMPARE(qAlpha(square.pixel(point)), 0);
            else
                QVERIFY(isRed(square.pixel(point)));
        }
        // A null picture in gives a null picture out, whichever shape is asked for.
        QVERIFY(corvane::ui::cutToSquare(QImage(), 50, circle).isNull());
    }
};

QTEST_MAIN(TestPictureReading)
#include "tst_picture_reading.moc"
