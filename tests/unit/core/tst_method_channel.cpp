/*
 * Tests for MethodChannelRegistry, where a handler is registered per channel name and invokeMethod
 * returns a task that testing::await drives to a value or rethrows. The checks cover a successful
 * result, an error result surfacing as PlatformException with its code, message and details, and a
 * notImplemented result or an unregistered channel surfacing as MissingPluginException. They also
 * check that the handler does not run inside invokeMethod itself.
 */
#include "await.h"
#include "core/platform/method_channel.h"

#include <QTest>

using namespace corvane;

class TestMethodChannel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers() {
        MethodChannelRegistry channels;
        QVariant seenArguments;
        // The handler captures seenArguments by reference so the test can see what reached it, and
        // picks its result by method name.
        channels.setMethodCallHandler(QStringLiteral("demo"), [&](const MethodCall &call) {
            seenArguments = call.arguments;
            if (call.method == QLatin1String("ok"))
                return MethodResult::success(QStringLiteral("value"));
            if (call.method == QLatin1String("bad"))
                return MethodResult::error(QStringLiteral("UNAVAILABLE"), QStringLiteral("Not here"), 42);
            return MethodResult::notImplemented();
        });

        QCOMPARE(
            testing::await(channels.invokeMethod(QStringLiteral("demo"), QStringLiteral("ok"), 7)).toString(),
            QStringLiteral("value"));
        // The 7 passed as the third argument of invokeMethod reaches the handler as
        // call.arguments.
        QCOMPARE(seenArguments.toInt(), 7);

        try {
            testing::await(channels.invokeMethod(QStringLiteral("demo"), QStringLiteral("bad")));
            QFAIL("expected an error");
        } catch (const PlatformException &error) {
            QCOMPARE(error.code(), QStringLiteral("UNAVAILABLE"));
            QCOMPARE(error.platformMessage(), QStringLiteral("Not here"));
            QCOMPARE(error.details().toInt(), 42);
        }

        // A known channel whose handler answers notImplemented and a channel with no handler both
        // end as MissingPluginException.
        QVERIFY_THROWS_EXCEPTION(
            MissingPluginException,
            testing::await(channels.invokeMethod(QStringLiteral("demo"), QStringLiteral("other"))));
        QVERIFY_THROWS_EXCEPTION(
            MissingPluginException,
            testing::await(channels.invokeMethod(QStringLiteral("nobody"), QStringLiteral("ok"))));
    }

    // Like a channel to native code, the handler runs on a later turn of the event loop.
    void answersAsynchronously() {
        MethodChannelRegistry channels;
        bool called = false;
        channels.setMethodCallHandler(QStringLiteral("demo"), [&](const MethodCall &) {
            called = true;
            return MethodResult::success();
        });
        auto task = channels.invokeMethod(QStringLiteral("demo"), QStringLiteral("x"));
        // Checked right after invokeMethod returns, so the handler has not run synchronously; it
        // runs only once the task is awaited.
        QVERIFY(!called);
        testing::await(std::move(task));
        QVERIFY(called);
    }
};

QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"
