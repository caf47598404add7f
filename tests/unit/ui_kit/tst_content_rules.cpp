/*
 * Data-driven Qt tests for layout and text helpers: table column widths, HTML line breaks,
 * highlight markup to rich text, loader diameters and the pop-up dismiss clip rectangle. Each
 * _data slot adds rows that the matching slot fetches by column name and passes straight to one
 * helper, so the column names and types must agree between the two. The expected values encode the
 * margins, spacing and markup forms the helpers are meant to produce.
 */
#include "popup_notification_stack/popup_stack_controller.h"
#include "ui_kit/content_rules.h"

#include <QTest>

using namespace corvane::ui;

// QTest columns need a registered metatype, so the list of optional fixed widths is declared here.
Q_DECLARE_METATYPE(QList<std::optional<double>>)

class TestContentRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty optional marks a column that shares the width left after margins, spacing and fixed
    // columns.
    void columnWidths_data() {
        QTest::addColumn<double>("tableWidth");
        QTest::addColumn<QList<std::optional<double>>>("fixed");
        QTest::addColumn<QList<double>>("expected");

        // 1000 - 48 margins - 4 x 10 spacing - 100 fixed = 812, shared by 4.
        QTest::newRow("one fixed, four shared")
            << 1000.0 << QList<std::optional<double>>{100.0, {}, {}, {}, {}}
            << QList<double>{100, 203, 203, 203, 203};
        // 268 - 48 margins - 1 x 10 spacing = 210, split as 105 each; spacing counts one gap fewer
        // than the columns.
        QTest::newRow("all shared") << 268.0 << QList<std::optional<double>>{{}, {}}
                                    << QList<double>{105, 105};
        // With no shared column, the fixed widths come back unchanged and the leftover width goes
        // to no one.
        QTest::newRow("all fixed") << 500.0 << QList<std::optional<double>>{50.0, 60.0}
                                   << QList<double>{50, 60};
        // 100 - 48 - 10 - 80 = -38 leaves a negative share, which is expected to floor at 0.
        QTest::newRow("too narrow: shared columns get nothing")
            << 100.0 << QList<std::optional<double>>{80.0, {}} << QList<double>{80, 0};
        // An empty column list is expected to give an empty result.
        QTest::newRow("no columns") << 500.0 << QList<std::optional<double>>{} << QList<double>{};
    }
    void columnWidths() {
        QFETCH(double, tableWidth);
        QFETCH(QList<std::optional<double>>, fixed);
        QFETCH(QList<double>, expected);
        QCOMPARE(tableColumnWidths(tableWidth, fixed), expected);
    }

    // Each LF, and each CRLF pair as a whole, becomes one </br> at any position, including the
    // start and end.
    void lineBreaks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one break") << QStringLiteral("a\nb") << QStringLiteral("a</br>b");
        QTest::newRow("windows break counts once") << QStringLiteral("a\r\nb") << QStringLiteral("a</br>b");
        QTest::newRow("two breaks") << QStringLiteral("\na\n") << QStringLiteral("</br>a</br>");
        QTest::newRow("none") << QStringLiteral("plain") << QStringLiteral("plain");
    }
    void lineBreaks() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(withHtmlLineBreaks(text), expected);
    }

    void richText_data() {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<bool>("withLinkColor");
        QTest::addColumn<QString>("expected");

        // Opening tag expected for the highlight colour richText() passes in; each colored run is
        // closed with </span>.
        const QString red = QStringLiteral("<span style=\"color:#c63031\">");
        QTest::newRow("colored run and a line break")
            << QStringLiteral("Welcome to <colored>Corvane</colored>\nSign in") << false
            << QStringLiteral("Welcome to ") + red + QStringLiteral("Corvane</span><br/>Sign in");
        // Empty and self-closing colored elements produce no span at all rather than an empty one.
        QTest::newRow("empty colored element draws nothing")
            << QStringLiteral("a<colored></colored>b") << false << QStringLiteral("ab");
        QTest::newRow("self-closing colored element draws nothing")
            << QStringLiteral("a<colored/>b") << false << QStringLiteral("ab");
        // Only the text of the first child is kept: later children are dropped, and an element as
        // first child gives its text without its tag.
        QTest::newRow("only the first child's text") << QStringLiteral("<colored>one<b>two</b></colored>")
                                                     << false << red + QStringLiteral("one</span>");
        QTest::newRow("first child is an element") << QStringLiteral("<colored><b>bold</b> rest</colored>")
                                                   << false << red + QStringLiteral("bold</span>");
        // With a link colour the style attribute goes before href; without one the anchor is
        // copied exactly as written.
        QTest::newRow("link coloured without underline")
            << QStringLiteral("go <a href=\"retry\">back</a>") << true
            << QStringLiteral("go <a style=\"color:#3ea2ff;text-decoration:none\" href=\"retry\">back</a>");
        QTest::newRow("link left alone without a link colour")
            << QStringLiteral("<a href=\"x\">x</a>") << false << QStringLiteral("<a href=\"x\">x</a>");
        // A written </br> comes out as <br/>, the same form the newline in the first row produces.
        QTest::newRow("a written break is kept")
            << QStringLiteral("a</br>b") << false << QStringLiteral("a<br/>b");
    }
    void richText() {
        QFETCH(QString, markup);
        QFETCH(bool, withLinkColor);
        QFETCH(QString, expected);
        // withLinkColor chooses between a fixed link colour and none, since highlightToRichText
        // takes the link colour as an optional.
        const std::optional<QColor> link =
            withLinkColor ? std::optional<QColor>(QColor::fromRgba(0xFF3EA2FF)) : std::nullopt;
        QCOMPARE(highlightToRichText(markup, QColor::fromRgba(0xFFC63031), link), expected);
    }

    // Sizes 0 to 3 map to shrinking diameters; any other size logs a warning and gives 0, and
    // ignoreMessage fails the test if that exact warning is not emitted.
    void loaderDiameters() {
        ContentRules rules;
        QCOMPARE(rules.loaderDiameter(0), 56.0);
        QCOMPARE(rules.loaderDiameter(1), 36.0);
        QCOMPARE(rules.loaderDiameter(2), 22.0);
        QCOMPARE(rules.loaderDiameter(3), 12.0);
        QTest::ignoreMessage(QtWarningMsg, "Unknown loader size 7");
        QCOMPARE(rules.loaderDiameter(7), 0.0);
    }

    void dismissClipper_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QRectF>("clip");
        // The clip covers x from -350 to 350, twice the list width, starting one width to the left
        // of the list.
        QTest::newRow("list") << 350.0 << 600.0 << QRectF(-350, 0, 700, 600);
        // A zero-size list gives an empty rectangle at the origin.
        QTest::newRow("empty") << 0.0 << 0.0 << QRectF(0, 0, 0, 0);
    }
    void dismissClipper() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QRectF, clip);
        const QRectF rect = corvane::popups::dismissClipRect(width, height);
        QCOMPARE(rect, clip);
        // Nothing above, below or to the right of the list; one list width to its left.
        QCOMPARE(rect.top(), 0.0);
        QCOMPARE(rect.bottom(), height);
        QCOMPARE(rect.right(), width);
        QCOMPARE(rect.left(), -width);
    }
};

// The helpers need no window, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(TestContentRules)
#include "tst_content_rules.moc"
