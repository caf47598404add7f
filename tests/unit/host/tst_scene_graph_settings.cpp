/*
 * Checks that configureSceneGraph() sets both atlas dimensions to 512 when the environment leaves
 * them unset, and keeps a value the user already put there.
 */
#include "host/main_app_window.h"

#include <QTest>

using namespace corvane;

// The host's scene graph settings: a small texture atlas, unless the environment asks for another.
class TestSceneGraphSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void atlasSize_data() {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("unset") << QByteArray() << QByteArray("512");
        QTest::newRow("set by the user") << QByteArray("2048") << QByteArray("2048");
    }

    void atlasSize() {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, expected);
        // Both variables are set together, so each row tests them as a pair. A null given value
        // removes them from the environment, so that the default can apply.
        for (const char *name : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"}) {
            if (given.isNull())
                qunsetenv(name);
            else
                qputenv(name, given);
        }
        host::configureSceneGraph();
        QCOMPARE(qgetenv("QSG_ATLAS_WIDTH"), expected);
        QCOMPARE(qgetenv("QSG_ATLAS_HEIGHT"), expected);
    }
};

QTEST_GUILESS_MAIN(TestSceneGraphSettings)
#include "tst_scene_graph_settings.moc"
