/*
 * Finds colours written straight into QML instead of read from the theme's palette. A small
 * hand-written scanner walks each file character by character, keeping line comments, block
 * comments and string literals apart from the rest of the code while counting lines. Each string
 * is tested as a whole for being a colour, and the code outside strings and comments is searched
 * line by line for colour calls on Qt. The data-driven test pins the scanner's behaviour on short
 * snippets, and the second test runs it over every .qml file under the app folder except the
 * theme's own, failing with the list of findings.
 */
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// The colour calls of QML's global object; each makes a colour that the palette does not have.
const QRegularExpression
    kColourCall(QStringLiteral(R"(\bQt\s*\.\s*(rgba|rgb|hsla|hsl|hsva|hsv|color|tint|darker|lighter)\s*\()"));
// A hex colour inside a longer text, as in rich text's "color:#c63031".
const QRegularExpression
    kEmbeddedHex(QStringLiteral(R"((?<![\w#])#([0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3,4})(?![\w]))"));
// Catches a CSS rgb( or rgba( inside a string, in any letter case.
const QRegularExpression kEmbeddedRgb(QStringLiteral(R"(\brgba?\s*\()"),
                                      QRegularExpression::CaseInsensitiveOption);

// "transparent" is turned away first, since QColor::isValidColorName accepts it. The lookbehind in
// kEmbeddedHex keeps "page#abc" from counting, and "redButton" or "assets/icons/red.svg" are not
// valid colour names, so neither counts.
bool isColourText(const QString &text) {
    if (text.compare(QLatin1String("transparent"), Qt::CaseInsensitive) == 0)
        return false; // no colour at all
    return QColor::isValidColorName(text) || kEmbeddedHex.match(text).hasMatch() ||
           kEmbeddedRgb.match(text).hasMatch();
}

// Every colour written into a QML text, as "line: what", in order. Comments are skipped; string
// literals are read whole, escapes included.
QStringList literalColoursIn(const QString &qml) {
    // Results are kept in file order as "line: what".
    QStringList found;
    int line = 1;
    QString code; // the text outside strings and comments of the current line
    // Runs the call pattern over the code gathered so far and then empties it. It is called at
    // each newline, before each block comment and at the end, so every call is reported with the
    // line it sits on.
    const auto flushCode = [&] {
        QRegularExpressionMatchIterator calls = kColourCall.globalMatch(code);
        while (calls.hasNext())
            found.append(QStringLiteral("%1: %2").arg(line).arg(calls.next().captured(0)));
        code.clear();
    };
    for (qsizetype i = 0; i < qml.size(); ++i) {
        const QChar c = qml.at(i);
        const QChar next = i + 1 < qml.size() ? qml.at(i + 1) : QChar();
        if (c == u'\n') {
            flushCode();
            ++line;
        } else if (c == u'/' && next == u'/') {
            // Stops just before the newline, so the newline branch still flushes the line's code
            // and counts the line.
            while (i + 1 < qml.size() && qml.at(i + 1) != u'\n')
                ++i;
        } else if (c == u'/' && next == u'*') {
            flushCode();
            i += 2;
            while (i < qml.size() && !(qml.at(i) == u'*' && i + 1 < qml.size() && qml.at(i + 1) == u'/')) {
                if (qml.at(i) == u'\n')
                    ++line;
                ++i;
            }
            ++i;
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            // A string may span lines, so its finding takes the line it opened on.
            const int startLine = line;
            QString text;
            for (++i; i < qml.size() && qml.at(i) != c; ++i) {
                // A backslash adds the next character without the backslash, so an escaped quote
                // neither ends the string nor stays in its text; the newline check below then sees
                // the escaped character.
                if (qml.at(i) == u'\\' && i + 1 < qml.size())
                    text.append(qml.at(++i));
                else
                    text.append(qml.at(i));
                if (qml.at(i) == u'\n')
                    ++line;
            }
            if (isColourText(text))
                found.append(QStringLiteral("%1: \"%2\"").arg(startLine).arg(text));
            // One space stands in for the whole string, so a colour-call text inside a string is
            // never taken for code, and the code on either side is not joined together.
            code.append(u' ');
        } else {
            code.append(c);
        }
    }
    flushCode();
    return found;
}

} // namespace

class TestQmlLiteralColors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsLiteralColours_data() {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QStringList>("found");
        const QStringList none;
        // Each row gives a QML snippet and the exact findings expected from it, in order; an empty
        // list means the snippet must yield nothing.
        QTest::newRow("hex") << QStringLiteral("Rectangle {\n    color: \"#ffffff\"\n}")
                             << QStringList{QStringLiteral("2: \"#ffffff\"")};
        QTest::newRow("hex with alpha, single quotes")
            << QStringLiteral("border.color: '#14000000'") << QStringList{QStringLiteral("1: \"#14000000\"")};
        QTest::newRow("short hex") << QStringLiteral("color: \"#fff\"")
                                   << QStringList{QStringLiteral("1: \"#fff\"")};
        QTest::newRow("named colour") << QStringLiteral("property color color: \"black\"")
                                      << QStringList{QStringLiteral("1: \"black\"")};
        QTest::newRow("named colour, any case")
            << QStringLiteral("color: \"DarkRed\"") << QStringList{QStringLiteral("1: \"DarkRed\"")};
        QTest::newRow("colour call") << QStringLiteral("a: 1\nhoverColor: Qt.rgba(0, 0, 0, 7 / 255)")
                                     << QStringList{QStringLiteral("2: Qt.rgba(")};
        QTest::newRow("derived colour") << QStringLiteral("color: Qt.darker(AppTheme.colors.accent, 1.2)")
                                        << QStringList{QStringLiteral("1: Qt.darker(")};
        QTest::newRow("two on a line")
            << QStringLiteral("color: down ? \"#a5282a\" : Qt.lighter(c)")
            << QStringList{QStringLiteral("1: \"#a5282a\""), QStringLiteral("1: Qt.lighter(")};
        QTest::newRow("hex in rich text")
            << QStringLiteral("text: \"<span style='color:#c63031'>x</span>\"")
            << QStringList{QStringLiteral("1: \"<span style='color:#c63031'>x</span>\"")};
        QTest::newRow("css rgb in a text") << QStringLiteral("text: \"<font color=rgb(1,2,3)>\"")
                                           << QStringList{QStringLiteral("1: \"<font color=rgb(1,2,3)>\"")};
        // The escaped quotes must keep the first string open, so only "red" is found.
        QTest::newRow("after an escaped quote") << QStringLiteral("text: \"say \\\"hi\\\"\"; c: \"red\"")
                                                << QStringList{QStringLiteral("1: \"red\"")};
        QTest::newRow("line counted through a block comment")
            << QStringLiteral("/* one\n   two */\ncolor: \"#353535\"")
            << QStringList{QStringLiteral("3: \"#353535\"")};

        QTest::newRow("transparent is no colour") << QStringLiteral("color: \"transparent\"") << none;
        QTest::newRow("palette role") << QStringLiteral("color: AppTheme.colors.primary") << none;
        QTest::newRow("line comment")
            << QStringLiteral("// drawn \"#ffffff\" before, Qt.rgba(0,0,0,1)") << none;
        QTest::newRow("block comment") << QStringLiteral("/* color: \"red\" */ x: 1") << none;
        QTest::newRow("texts that are not colours")
            << QStringLiteral("text: qsTrId(\"myDevices.thisComputer\"); path: \"assets/icons/red.svg\"; "
                              "u: \"page#abc\"; objectName: \"redButton\"")
            << none;
        QTest::newRow("an id or property named like a colour")
            << QStringLiteral("Item { id: red; x: green.x }") << none;
        QTest::newRow("other calls of Qt")
            << QStringLiteral("size: Qt.size(1, 2); l: Qt.locale(\"en_US\")") << none;
    }
    void findsLiteralColours() {
        QFETCH(QString, qml);
        // QTEST compares the result with the row's "found" column and shows both lists on a
        // mismatch.
        QTEST(literalColoursIn(qml), "found");
    }

    // The theme's own files define the palette; every other view reads it.
    void noViewOutsideTheThemeWritesAColour() {
        const QDir app(QStringLiteral(CORVANE_APP_DIR));
        // The trailing slash keeps a sibling folder whose name merely begins with app_theme, such
        // as app_theme_extra, from being skipped as well.
        const QString theme = app.filePath(QStringLiteral("app_theme")) + QLatin1Char('/');
        QStringList findings;
        int files = 0;
        QDirIterator it(app.path(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(theme))
                continue;
            QFile file(path);
            // QVERIFY2 returns from the slot on the first file that cannot be opened, naming its
            // path.
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++files;
            for (const QString &finding : literalColoursIn(QString::fromUtf8(file.readAll())))
                findings.append(app.relativeFilePath(path) + QLatin1Char(':') + finding);
        }
        // The app's views, not an empty or wrong folder.
        QVERIFY2(files > 40, qPrintable(QString::number(files)));
        // On failure every finding is printed on its own line as path:line: what, relative to the
        // app folder.
        QVERIFY2(findings.isEmpty(),
                 qPrintable(QStringLiteral("colours written outside the theme's palette:\n") +
                            findings.join(QLatin1Char('\n'))));
    }
};

// This suite needs no GUI application object, only the core one.
QTEST_GUILESS_MAIN(TestQmlLiteralColors)
#include "tst_qml_literal_colors.moc"
