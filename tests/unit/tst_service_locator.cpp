/*
 * Placeholder Qt test case whose single slot always passes.
 */
#include <QTest>

class Test : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeholder() { QVERIFY(true); }
};

QTEST_GUILESS_MAIN(Test)
#include "tst_service_locator.moc"
