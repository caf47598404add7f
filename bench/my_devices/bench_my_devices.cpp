// The My devices tab with 3,000 devices: the answer's decoding and mapping as the device provider does
// it, and the tab's first frame from the moment it is built: offscreen, the real screen, bloc and table,
// over a repository that answers on the event loop's next turn, so nothing of the network is counted.
#include "backend_client/corvane_be_client/protocol.h"
#include "core/di/service_locator.h"
#include "core/localization/app_localization.h"
#include "corvane_client/screen_blocs.h"
#include "data/device/device_mapper.h"
#include "domain/device/fetch_devices_use_case.h"
#include "features/navigation/app_router.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <iterator>
#include <memory>

using namespace corvane;
using namespace corvane::backend;

namespace {

constexpr int kDevices = 3000;

// The backend's answer, as the endpoint client hands it to the decoder: every system, about a third of
// the devices without a UDID.
QString myDevicesAnswer(int count) {
    QString out = QStringLiteral("[");
    for (int i = 0; i < count; ++i) {
        if (i)
            out += QLatin1Char(',');
        const QString n = QString::number(i);
        out += QStringLiteral(
                   R"({"id":%1,"name":"MacBook Pro %1","serialNumber":"C02XG0FDH7JY%1","udid":%2,)"
                   R"("model":"MacBookPro18,1","system":%3,"isDefault":%4,)"
                   R"("addedAt":"2024-01-0%5T10:00:00.000Z","lastUpdated":"2024-03-05T08:09:10.123Z"})")
                   .arg(n,
                        i % 3 ? QStringLiteral(R"("8F2C6A1E-4B7D-4E2A-9C3F-%1")").arg(100000 + i)
                              : QStringLiteral("null"),
                        QString::number(i % 7), i == 0 ? QStringLiteral("true") : QStringLiteral("false"),
                        QString::number(1 + i % 9));
    }
    return out + QLatin1Char(']');
}

// What the device provider does with the answer's text.
QList<Device> decodeAndMap(const QString &answer) {
    const auto entities = Protocol::decode<QList<devices::UserDevice>>(answer);
    QList<Device> result;
    result.reserve(entities.size());
    std::transform(entities.begin(), entities.end(), std::back_inserter(result), &DeviceMapper::fromEntity);
    return result;
}

void BM_MyDevices3000_Decode(benchmark::State &state) {
    const QString answer = myDevicesAnswer(kDevices);
    for (auto _ : state) {
        const auto devices = Protocol::decode<QList<devices::UserDevice>>(answer);
        benchmark::DoNotOptimize(devices.size());
    }
    state.counters["devices"] = kDevices;
}

void BM_MyDevices3000_DecodeAndMap(benchmark::State &state) {
    const QString answer = myDevicesAnswer(kDevices);
    for (auto _ : state) {
        const QList<Device> devices = decodeAndMap(answer);
        if (devices.size() != kDevices)
            state.SkipWithError("the answer did not decode to every device");
        benchmark::DoNotOptimize(devices.data());
    }
    state.counters["devices"] = kDevices;
}

// Answers every fetch straight away: with the devices already mapped, or by decoding the answer's text.
class AnsweringDevices final : public DeviceRepository {
public:
    QString answer;
    QList<Device> mapped;

    QCoro::Task<QList<Device>> fetchDevices() override {
        // Later, as from the network: the tab first shows its loader.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return answer.isEmpty() ? mapped : decodeAndMap(answer);
    }
};

// The tab in a window of the client's size, its bloc built as the home page builds it.
class TabScene {
public:
    TabScene() {
        m_locator.registerSingleton<AppRouter>(std::make_shared<AppRouter>());
        m_locator.registerFactory<FetchDevicesUseCase>([this] {
            // Not owned by the use case: the scene outlives every bloc.
            return std::make_shared<FetchDevicesUseCase>(
                std::shared_ptr<DeviceRepository>(std::shared_ptr<void>(), &devices));
        });
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_component.setData(QByteArrayLiteral("import Corvane.Features.MyDevices\nMyDevicesScreen {}\n"),
                            QUrl(QStringLiteral("qrc:/bench/MyDevicesTab.qml")));
        if (!m_component.isReady())
            qFatal("%s", qPrintable(m_component.errorString()));
        m_window.resize(1100, 700);
        // As a view's engine: rows beyond the view's edges are then built in the window's spare time.
        m_engine.setIncubationController(m_window.incubationController());
        // Whether the table is there is read as each frame is synchronized, after the views have laid out
        // their rows, so a swapped frame that saw it shows it.
        QObject::connect(&m_window, &QQuickWindow::afterAnimating, &m_window,
                         [this] { m_tableInFrame = table() != nullptr; });
        QObject::connect(&m_window, &QQuickWindow::frameSwapped, &m_window, [this] {
            ++m_frames;
            m_tableShown = m_tableShown || m_tableInFrame;
        });
        m_window.show();
        // The window's own first frame is not the tab's.
        waitFor([this] { return m_frames > 0; });
    }

    AnsweringDevices devices;

    // Builds the tab in the window, at the window's size, and returns at the first frame that shows its
    // table.
    bool buildUntilShown() {
        QObject *object = m_component.beginCreate(m_engine.rootContext());
        m_screen.reset(qobject_cast<QQuickItem *>(object));
        if (!m_screen)
            return false;
        m_component.setInitialProperties(object,
                                         {{QStringLiteral("screens"), QVariant::fromValue(&m_screens)},
                                          {QStringLiteral("width"), m_window.width()},
                                          {QStringLiteral("height"), m_window.height()}});
        m_screen->setParentItem(m_window.contentItem());
        m_tableInFrame = m_tableShown = false;
        m_component.completeCreate();
        return waitFor([this] { return m_tableShown; });
    }

    // The rows the table's view has built (on screen and in its cache).
    int builtRows() const {
        const QQuickItem *view =
            table() ? table()->findChild<QQuickItem *>(QStringLiteral("tableBody")) : nullptr;
        const QQuickItem *content = view ? view->property("contentItem").value<QQuickItem *>() : nullptr;
        return content ? int(content->childItems().size()) : 0;
    }

    // The tab goes as the home page drops it: the screen closes its bloc, which then deletes itself.
    void tearDown() {
        m_screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private:
    QQuickItem *table() const {
        return m_screen ? m_screen->findChild<QQuickItem *>(QStringLiteral("deviceTable")) : nullptr;
    }

    template <typename Done>
    static bool waitFor(Done done) {
        const QDeadlineTimer deadline(std::chrono::minutes(5));
        // Wakes the loop now and then, so that the deadline is seen even when nothing else happens.
        QTimer tick;
        tick.start(100);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    ServiceLocator m_locator;
    ScreenBlocs m_screens{m_locator};
    QQmlEngine m_engine;
    QQmlComponent m_component{&m_engine};
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_screen;
    int m_frames = 0;
    bool m_tableInFrame = false;
    bool m_tableShown = false;
};

void runFirstFrame(benchmark::State &state, TabScene &scene) {
    int rows = 0;
    for (auto _ : state) {
        if (!scene.buildUntilShown()) {
            state.SkipWithError("the table was not shown");
            break;
        }
        state.PauseTiming();
        rows = scene.builtRows();
        scene.tearDown();
        state.ResumeTiming();
    }
    state.counters["devices"] = kDevices;
    state.counters["rows built"] = rows;
}

// From the tab being built to its first frame with the table, the devices already mapped.
void BM_MyDevices3000_FirstFrame(benchmark::State &state) {
    TabScene scene;
    scene.devices.mapped = decodeAndMap(myDevicesAnswer(kDevices));
    runFirstFrame(state, scene);
}

// The same with the answer's text decoded and mapped on the way: the whole path from the backend's
// answer to the rows on screen.
void BM_MyDevices3000_AnswerToFirstFrame(benchmark::State &state) {
    TabScene scene;
    scene.devices.answer = myDevicesAnswer(kDevices);
    runFirstFrame(state, scene);
}

} // namespace

BENCHMARK(BM_MyDevices3000_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyDevices3000_DecodeAndMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyDevices3000_FirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MyDevices3000_AnswerToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    // Offscreen unless told otherwise: the figure is the client's own work, not a display's.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Frames drawn on this thread: a swapped frame is then one that holds what was built before it.
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppLocalization localization;
    localization.load(QLocale(QStringLiteral("en")));
    QCoreApplication::installTranslator(&localization);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
