#include "ui_kit/menu_placement.h"

#include <QTest>

using corvane::ui::calculateMenuMarginAndAlign;
using corvane::ui::MenuPlacement;
using corvane::ui::placeMenu;

Q_DECLARE_METATYPE(std::optional<QRectF>)

namespace {
const QMarginsF margins(8, 10, 8, 10);
}

class TestMenuPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placement_data() {
        QTest::addColumn<std::optional<QRectF>>("anchor");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<double>("insetLeft");
        QTest::addColumn<double>("insetTop");
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<QPointF>("menuTopLeft"); // for a 200 x 100 menu

        const QSizeF window(1280, 800);
        // The worked example: right edge at 1272, top at 70.
        QTest::newRow("header anchor at the right edge")
            << std::optional<QRectF>(QRectF(1100, 20, 160, 40)) << window << 8.0 << 70.0 << 1 << -1
            << QPointF(1072, 70);
        // Room on the right: centred on the anchor (c = 100 - 20 = 80).
        QTest::newRow("room on the right: centred")
            << std::optional<QRectF>(QRectF(500, 20, 40, 40)) << window << 420.0 << 70.0 << -1 << -1
            << QPointF(420, 70);
        // Centring would cross the left margin: kept 8 from the left edge.
        QTest::newRow("near the left edge") << std::optional<QRectF>(QRectF(20, 20, 40, 40)) << window << 8.0
                                            << 70.0 << -1 << -1 << QPointF(8, 70);
        // Exactly on the margin: x - c - mL == 0 keeps x - c.
        QTest::newRow("left margin exactly met") << std::optional<QRectF>(QRectF(88, 20, 40, 40)) << window
                                                 << 8.0 << 70.0 << -1 << -1 << QPointF(8, 70);
        // roomRight exactly 0 is not negative: left-aligned.
        QTest::newRow("no room to spare on the right")
            << std::optional<QRectF>(QRectF(1152, 20, 40, 40)) << window << 1072.0 << 70.0 << -1 << -1
            << QPointF(1072, 70);
        // Too little room below and more above: bottom of the window, 10 above its edge.
        QTest::newRow("near the bottom") << std::optional<QRectF>(QRectF(500, 700, 40, 40)) << window << 420.0
                                         << 10.0 << -1 << 1 << QPointF(420, 690);
        // Room both above and below: top of the window, 10 below its top edge.
        QTest::newRow("room above and below") << std::optional<QRectF>(QRectF(500, 300, 40, 40)) << window
                                              << 420.0 << 10.0 << -1 << -1 << QPointF(420, 10);
        // No room below nor above but more below than above: still top-aligned, under the anchor.
        QTest::newRow("small window, anchor high")
            << std::optional<QRectF>(QRectF(100, 50, 40, 40)) << QSizeF(400, 250) << 20.0 << 100.0 << -1 << -1
            << QPointF(20, 100);
        // No room anywhere and less room below than above: bottom of the window.
        QTest::newRow("small window, anchor low")
            << std::optional<QRectF>(QRectF(100, 150, 40, 40)) << QSizeF(400, 250) << 20.0 << 10.0 << -1 << 1
            << QPointF(20, 140);
        QTest::newRow("not laid out")
            << std::optional<QRectF>() << window << 0.0 << 0.0 << 0 << 0 << QPointF(540, 350);
    }
    void placement() {
        QFETCH(std::optional<QRectF>, anchor);
        QFETCH(QSizeF, window);
        QFETCH(double, insetLeft);
        QFETCH(double, insetTop);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        QFETCH(QPointF, menuTopLeft);

        const MenuPlacement p = calculateMenuMarginAndAlign(anchor, window, 200, margins);
        QCOMPARE(p.insets.left(), insetLeft);
        QCOMPARE(p.insets.top(), insetTop);
        QCOMPARE(p.horizontalAlign, horizontal);
        QCOMPARE(p.verticalAlign, vertical);
        if (anchor) {
            QCOMPARE(p.insets.right(), 8.0);
            QCOMPARE(p.insets.bottom(), 10.0);
        } else {
            QCOMPARE(p.insets, QMarginsF());
        }
        QCOMPARE(placeMenu(p, window, QSizeF(200, 100)).topLeft(), menuTopLeft);
    }

    void workedExampleRightEdge() {
        const MenuPlacement p =
            calculateMenuMarginAndAlign(QRectF(1100, 20, 160, 40), QSizeF(1280, 800), 200, margins);
        const QRectF menu = placeMenu(p, QSizeF(1280, 800), QSizeF(200, 60));
        QCOMPARE(menu.right(), 1272.0);
        QCOMPARE(menu.top(), 70.0);
    }
};

QTEST_GUILESS_MAIN(TestMenuPlacement)
#include "tst_menu_placement.moc"
