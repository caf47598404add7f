/*
 * Tests the side bar's width rules. WindowWidthWatch decides from successive window widths whether
 * an extended bar should collapse, keeping a baseline width and signalling when that baseline
 * changes. nonBreaking swaps plain spaces for no-break spaces. Every WindowWidthWatch case passes
 * 246 as the second argument to update.
 */
#include "ui_kit/side_bar_rules.h"

#include <QSignalSpy>
#include <QTest>

using corvane::ui::nonBreaking;
using corvane::ui::WindowWidthWatch;

// One call to WindowWidthWatch::update and the result expected from it.
struct WatchStep {
    // Window width passed in.
    double width;
    // Whether the bar is extended at the time of the call.
    bool extended;
    // Expected return value of update.
    bool collapses;
    // Expected baselineWidth() after the call; nullopt when the baseline is cleared.
    std::optional<double> baselineAfter;
};
// Lets a QTest data column hold a whole sequence of steps.
Q_DECLARE_METATYPE(QList<WatchStep>)

class TestSideBarRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void widthWatch_data() {
        QTest::addColumn<QList<WatchStep>>("steps");

        QTest::newRow("first change only stores the baseline") << QList<WatchStep>{{1400, true, false, 1400}};
        QTest::newRow("shrinking by 10 keeps the baseline")
            << QList<WatchStep>{{1400, true, false, 1400}, {1390, true, false, 1400}};
        // 1400 to 1392 and then to 1385: neither step alone is 11, but 1385 is 15 below the kept
        // baseline of 1400, so it collapses.
        QTest::newRow("small steps add up against the kept baseline") << QList<WatchStep>{
            {1400, true, false, 1400}, {1392, true, false, 1400}, {1385, true, true, std::nullopt}};
        QTest::newRow("shrinking by 11 collapses and clears the baseline")
            << QList<WatchStep>{{1400, true, false, 1400}, {1389, true, true, std::nullopt}};
        QTest::newRow("next change after clearing stores a new baseline") << QList<WatchStep>{
            {1400, true, false, 1400}, {1300, true, true, std::nullopt}, {1200, false, false, 1200}};
        // A width above the baseline clears it without collapsing, whether or not the bar is
        // extended.
        QTest::newRow("widening never extends, baseline cleared")
            << QList<WatchStep>{{1000, false, false, 1000}, {1400, false, false, std::nullopt}};
        QTest::newRow("widening an extended bar does nothing")
            << QList<WatchStep>{{1000, true, false, 1000}, {1400, true, false, std::nullopt}};
        QTest::newRow("already collapsed stays as it is")
            << QList<WatchStep>{{1400, false, false, 1400}, {1000, false, false, std::nullopt}};
        // 246 / W must exceed 0.1: a window of 2460 physical pixels or more never collapses it.
        QTest::newRow("very wide window does not collapse")
            << QList<WatchStep>{{3000, true, false, 3000}, {2460, true, false, std::nullopt}};
        // From a baseline of 3000, a drop to 2460 does not collapse the bar while a drop to 2459
        // does.
        QTest::newRow("just under 2460 collapses")
            << QList<WatchStep>{{3000, true, false, 3000}, {2459, true, true, std::nullopt}};
    }
    void widthWatch() {
        QFETCH(QList<WatchStep>, steps);
        WindowWidthWatch watch;
        int i = 0;
        for (const WatchStep &step : steps) {
            // Each step is checked for both the return value and the baseline, and the index is
            // printed to show which step failed.
            QCOMPARE(watch.update(step.width, 246, step.extended), step.collapses);
            QVERIFY2(watch.baselineWidth() == step.baselineAfter,
                     qPrintable(QStringLiteral("step %1").arg(i)));
            ++i;
        }
    }

    // A second argument of zero never collapses the bar and never stores a baseline.
    void zeroWidthRangeStops() {
        WindowWidthWatch watch;
        QVERIFY(!watch.update(1400, 0, true));
        QVERIFY(!watch.hasBaseline());
    }

    // 1400 stores a baseline (first signal), 1395 keeps it (no signal), and 1300 collapses the bar
    // and clears it (second signal).
    void baselineSignal() {
        WindowWidthWatch watch;
        QSignalSpy spy(&watch, &WindowWidthWatch::baselineChanged);
        watch.update(1400, 246, true);
        watch.update(1395, 246, true);
        watch.update(1300, 246, true);
        QCOMPARE(spy.count(), 2);
    }

    void nonBreakingText_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Only U+0020 becomes U+00A0; tabs and newlines pass through unchanged, and a null string
        // stays null.
        QTest::newRow("two words") << QStringLiteral("My devices") << QStringLiteral("My\u00A0devices");
        QTest::newRow("several blanks")
            << QStringLiteral(" a  b ") << QStringLiteral("\u00A0a\u00A0\u00A0b\u00A0");
        QTest::newRow("other white space kept") << QStringLiteral("a\tb\nc") << QStringLiteral("a\tb\nc");
        QTest::newRow("empty") << QString() << QString();
    }
    void nonBreakingText() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(nonBreaking(input), expected);
    }
};

QTEST_GUILESS_MAIN(TestSideBarRules)
#include "tst_side_bar_rules.moc"
