// Starts the client as the host does and quits at the first frame that shows the root view.
#include "core/async/timer_source.h"
#include "core/updater/appcast_updater.h"
#include "corvane_client/app_main.h"
#include "corvane_client/desktop_window_size_helper.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQuickView>

using namespace corvane;

namespace {

class ProbeWindow final : public QQuickView, public RootViewHost, public WindowSizeService {
public:
    QQmlEngine &engine() override { return *QQuickView::engine(); }
    void showRootView(const QUrl &source, const QVariantMap &initialProperties) override {
        setInitialProperties(initialProperties);
        setSource(source);
        // The next frame is the first one with the root view in it.
        connect(this, &QQuickWindow::frameSwapped, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    QCoro::Task<> setWindowSize(double width, double height) override {
        resize(int(width), int(height));
        co_return;
    }
    QCoro::Task<> setMinWindowSize(double width, double height) override {
        setMinimumSize(QSize(int(width), int(height)));
        co_return;
    }
};

} // namespace

int main(int argc, char *argv[]) {
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));

    SystemTimerSource timers;
    QNetworkAccessManager network;
    ProbeWindow window;
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.resize(int(DesktopWindowSizeHelper::width), int(DesktopWindowSizeHelper::height));

    PlatformServices platform;
    platform.windowSize = std::shared_ptr<WindowSizeService>(std::shared_ptr<WindowSizeService>(), &window);
    platform.updater = std::make_shared<AppcastUpdater>(
        network, timers, AppcastUpdater::Settings{QStringLiteral(CORVANE_BUILD_NUMBER), QStringLiteral("0")});
    window.show();

    AppMain appMain(window, AppConfig::fromFlavor(), platform, timers);
    appMain.main();
    const int exitCode = QGuiApplication::exec();
    window.setSource(QUrl());
    return exitCode;
}
