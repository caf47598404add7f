// Starts the app library the way the host does, with a registration that clashes with start-up's own,
// so that start-up fails before the event loop runs. The test checks that the process ends.
#include "core/async/timer_source.h"
#include "corvane_client/app_main.h"
#include "corvane_client/di/init_di.h"

#include <QGuiApplication>
#include <QQmlEngine>

using namespace corvane;

namespace {
class HeadlessHost final : public RootViewHost {
public:
    QQmlEngine qmlEngine;
    QQmlEngine &engine() override { return qmlEngine; }
    void showRootView(const QUrl &, const QVariantMap &) override {}
};
} // namespace

int main(int argc, char *argv[]) {
    qSetMessagePattern(QStringLiteral("%{if-critical}error: %{endif}%{message}"));
    QGuiApplication app(argc, argv);
    SystemTimerSource timers;
    HeadlessHost host;
    AppMain appMain(
        host,
        AppConfig::fromSources({QStringLiteral("defaults"), AppConfig::compiledDefaults()}, std::nullopt),
        PlatformServices{}, timers);
    // Start-up registers AppScopes itself: a second registration is refused, as a misordered one would be.
    appMain.locator().registerSingleton(
        std::make_shared<AppScopes>(appMain.locator(), std::vector<AppScope>{}));
    appMain.main();
    return QGuiApplication::exec();
}
