/*
 * Tests the pure rules behind press and hover feedback: the opacity floor, progress and shown
 * opacity, the fade and colour animation steps, the two easing curves and colour blending. The
 * opacityRange rows chain floorOpacity, hoverTarget, progressFor and shownOpacity the way a
 * control would, with one floor shared by the hover and press calculations. fadeStep and colorStep
 * each return a Step of target progress, duration and curve, and the tests compare those against
 * fixed 120 ms and 180 ms steps. The curve test checks sample points only, and blend is compared
 * through rgba values.
 */
#include "ui_kit/gesture_rules.h"

#include <QTest>
#include <optional>

using corvane::ui::GestureRules;
using Curve = GestureRules::Curve;

// QFETCH of an optional hover opacity and of a HoverEffect needs both types registered as
// metatypes.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(GestureRules::HoverEffect)

class TestGestureRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives tap and hover opacities and the floor, hovered progress and shown opacities
    // that chaining the rules is expected to yield.
    void opacityRange_data() {
        QTest::addColumn<double>("tap");
        QTest::addColumn<std::optional<double>>("hover");
        QTest::addColumn<double>("floor");
        QTest::addColumn<double>("hoveredProgress");
        QTest::addColumn<double>("shownHovered");
        QTest::addColumn<double>("shownPressed");

        // Hover target 1.3 x 0.5 = 0.65 gives progress (0.65 - 0.5) / 0.5 = 0.3, shown as 1 - 0.3
        // x 0.5 = 0.85; pressing at the floor gives progress 1 and shows 0.5.
        QTest::newRow("tap 0.5, no hover opacity")
            << 0.5 << std::optional<double>() << 0.5 << 0.3 << 0.85 << 0.5;
        // A hover opacity above the tap one is the hover target: (0.85 - 0.7) / 0.3 = 0.5, shown
        // back as 1 - 0.5 x 0.3 = 0.85.
        QTest::newRow("tap 0.7, hover 0.85")
            << 0.7 << std::optional<double>(0.85) << 0.7 << 0.5 << 0.85 << 0.7;
        // A hover opacity below the tap one becomes the floor: pressing then fades less than hovering
        // (progress (0.8 - 0.4) / 0.6 shows 1 - 0.4).
        QTest::newRow("hover below tap") << 0.8 << std::optional<double>(0.4) << 0.4 << 1.0 << 0.4 << 0.6;
        // 1.3 x 0.8 = 1.04 gives a progress of 1.2, clamped to 1: the floor shows.
        QTest::newRow("hover target above 1") << 0.8 << std::optional<double>() << 0.8 << 1.0 << 0.8 << 0.8;
        // With tap opacity 1 the floor is 1, so both hover and press show full opacity.
        QTest::newRow("tap opacity 1") << 1.0 << std::optional<double>() << 1.0 << 1.0 << 1.0 << 1.0;
    }
    void opacityRange() {
        QFETCH(double, tap);
        QFETCH(std::optional<double>, hover);
        QFETCH(double, floor);
        QFETCH(double, hoveredProgress);
        QFETCH(double, shownHovered);
        QFETCH(double, shownPressed);

        // m is the one floor both progress calls use, so hover and press are measured on the same
        // range.
        const double m = GestureRules::floorOpacity(tap, hover);
        QCOMPARE(m, floor);
        const double hovered = GestureRules::progressFor(GestureRules::hoverTarget(tap, hover), m);
        // QVERIFY2 prints the actual progress when it misses the 1e-9 tolerance.
        QVERIFY2(qAbs(hovered - hoveredProgress) < 1e-9, qPrintable(QString::number(hovered)));
        QVERIFY(qAbs(GestureRules::shownOpacity(hovered, m) - shownHovered) < 1e-9);
        const double pressed = GestureRules::progressFor(tap, m);
        QVERIFY(qAbs(GestureRules::shownOpacity(pressed, m) - shownPressed) < 1e-9);
    }

    void progressRule_data() {
        QTest::addColumn<double>("v");
        QTest::addColumn<std::optional<double>>("floor");
        QTest::addColumn<double>("progress");

        // A value equal to the floor is expected to give 1, as a press at the tap opacity does
        // above; 0.75 gives (0.75 - 0.5) / 0.5 = 0.5.
        QTest::newRow("exactly the floor") << 0.5 << std::optional<double>(0.5) << 1.0;
        QTest::newRow("halfway") << 0.75 << std::optional<double>(0.5) << 0.5;
        QTest::newRow("full opacity") << 1.0 << std::optional<double>(0.5) << 1.0;
        QTest::newRow("above 1 clamps") << 1.2 << std::optional<double>(0.5) << 1.0;
        QTest::newRow("below the floor clamps") << 0.2 << std::optional<double>(0.5) << 0.0;
        // With no floor yet the progress stays 0 whatever the value.
        QTest::newRow("no range yet") << 0.7 << std::optional<double>() << 0.0;
    }
    void progressRule() {
        QFETCH(double, v);
        QFETCH(std::optional<double>, floor);
        QFETCH(double, progress);
        QCOMPARE(GestureRules::progressFor(v, floor), progress);
    }

    void fadeStep_data() {
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<GestureRules::HoverEffect>("effect");
        QTest::addColumn<double>("target");
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("emphasized");

        // Tap 0.5 without a hover opacity: hovered progress 0.3, pressed 1.
        QTest::newRow("pressed wins over hover") << true << true << GestureRules::Fade << 1.0 << 120 << true;
        // Pressing fades whatever the hover effect, with the same 120 ms emphasized step; only the
        // hovered rows depend on the effect.
        QTest::newRow("pressed with colour effect still fades")
            << true << false << GestureRules::Color << 1.0 << 120 << true;
        QTest::newRow("hovered fade") << false << true << GestureRules::Fade << 0.3 << 120 << true;
        QTest::newRow("hovered fade and colour")
            << false << true << GestureRules::FadeAndColor << 0.3 << 120 << true;
        // Hover effects without a fade go back to rest with the slower 180 ms step and no
        // emphasized curve, exactly as at rest.
        QTest::newRow("hovered colour only: back to rest")
            << false << true << GestureRules::Color << 0.0 << 180 << false;
        QTest::newRow("hovered custom: back to rest")
            << false << true << GestureRules::Custom << 0.0 << 180 << false;
        QTest::newRow("at rest") << false << false << GestureRules::Fade << 0.0 << 180 << false;
    }
    void fadeStep() {
        QFETCH(bool, pressed);
        QFETCH(bool, hovered);
        QFETCH(GestureRules::HoverEffect, effect);
        QFETCH(double, target);
        QFETCH(int, duration);
        QFETCH(bool, emphasized);

        // Tap 0.5 and no hover opacity are fixed for every row; only press, hover and effect vary.
        const GestureRules::Step step = GestureRules::fadeStep(pressed, hovered, effect, 0.5, std::nullopt);
        QVERIFY(qAbs(step.target - target) < 1e-9);
        QCOMPARE(step.durationMs, duration);
        QCOMPARE(step.curve == Curve::Emphasized, emphasized);
    }

    void colorStep() {
        // The colour step is expected to use the same 120 ms emphasized step going on and 180 ms
        // ease-out step going off as the fade, with targets 1 and 0.
        QCOMPARE(GestureRules::colorStep(true), (GestureRules::Step{1.0, 120, Curve::Emphasized}));
        QCOMPARE(GestureRules::colorStep(false), (GestureRules::Step{0.0, 180, Curve::EaseOutCubic}));
    }

    void curves() {
        const QEasingCurve emphasized = GestureRules::emphasized();
        QCOMPARE(emphasized.valueForProgress(0.0), 0.0);
        // The 1e-3 tolerance allows for 0.166666 being a rounded sixth.
        QVERIFY(qAbs(emphasized.valueForProgress(0.166666) - 0.4) < 1e-3);
        QVERIFY(qAbs(emphasized.valueForProgress(1.0) - 1.0) < 1e-9);
        // Slow start, fast middle: well below linear early on, well above it after the joint.
        QVERIFY(emphasized.valueForProgress(0.05) < 0.05);
        QVERIFY(emphasized.valueForProgress(0.3) > 0.8);

        const QEasingCurve easeOut = GestureRules::easeOutCubic();
        QVERIFY(qAbs(easeOut.valueForProgress(1.0) - 1.0) < 1e-9);
        QVERIFY(easeOut.valueForProgress(0.2) > 0.4);
        double previous = 0;
        // Twenty equal steps check that the ease-out curve never decreases, starting from previous
        // = 0.
        for (int i = 1; i <= 20; ++i) {
            const double value = easeOut.valueForProgress(i / 20.0);
            QVERIFY(value >= previous);
            previous = value;
        }
    }

    void blend_data() {
        QTest::addColumn<QColor>("from");
        QTest::addColumn<QColor>("to");
        QTest::addColumn<double>("t");
        QTest::addColumn<QColor>("expected");

        QTest::newRow("start") << QColor(Qt::white) << QColor::fromRgba(0xFFF6F6F6) << 0.0
                               << QColor(Qt::white);
        QTest::newRow("end") << QColor(Qt::white) << QColor::fromRgba(0xFFF6F6F6) << 1.0
                             << QColor::fromRgba(0xFFF6F6F6);
        // QColor() is invalid and is expected to blend like transparent black, so at t = 0.5 each
        // channel, alpha included, is half of the target's.
        QTest::newRow("absent fill blends from transparent")
            << QColor() << QColor::fromRgba(0x66F6F6F6) << 0.5 << QColor::fromRgba(0x337B7B7B);
        QTest::newRow("outside the range clamps")
            << QColor(Qt::black) << QColor(Qt::white) << 2.0 << QColor(Qt::white);
    }
    void blend() {
        QFETCH(QColor, from);
        QFETCH(QColor, to);
        QFETCH(double, t);
        QFETCH(QColor, expected);
        // Compared through rgba() so the result's colour spec plays no part, which QColor's own
        // equality would check.
        QCOMPARE(GestureRules::blend(from, to, t).rgba(), expected.rgba());
    }
};

// The rules need no window, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(TestGestureRules)
#include "tst_gesture_rules.moc"
