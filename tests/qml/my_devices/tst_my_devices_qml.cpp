#include "core/di/service_locator.h"
#include "core/exceptions/app_exception.h"
#include "corvane_client/screen_blocs.h"
#include "domain/device/fetch_devices_use_case.h"
#include "domain/device/get_this_computer_serial_number_use_case.h"
#include "fake_timer_source.h"
#include "features/navigation/app_router.h"
#include "popup_notification_stack/popup_stack_controller.h"
#include "popup_notification_stack/stack_clock.h"
#include "quick_test_setup.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QtQuickTest>

using namespace corvane;
using namespace Qt::StringLiterals;

// The backend's device list as the views' tests decide it: how many devices, or a failure, and
// whether the answer waits until released. Lookups of the tab's services go to a small locator.
class FakeDevices : public QObject, public DeviceRepository {
    Q_OBJECT
    Q_PROPERTY(corvane::BlocFactory *blocs READ blocs CONSTANT)
    Q_PROPERTY(int fetches READ fetches NOTIFY fetched)
    Q_PROPERTY(int popups READ popups)

public:
    FakeDevices() {
        m_popups.setClock(&m_clock);
        m_router->setPopupHost(&m_popups);
        m_locator.registerSingleton<AppRouter>(m_router);
        m_locator.registerFactory<FetchDevicesUseCase>([this] {
            // Not owned by the use case: the fake outlives every bloc of the run.
            return std::make_shared<FetchDevicesUseCase>(
                std::shared_ptr<DeviceRepository>(std::shared_ptr<void>(), this));
        });
        m_locator.registerFactory<GetThisComputerSerialNumberUseCase>([this] {
            return std::make_shared<GetThisComputerSerialNumberUseCase>(
                std::shared_ptr<DeviceRepository>(std::shared_ptr<void>(), this));
        });
    }

    BlocFactory *blocs() { return &m_screens; }
    int fetches() const { return m_fetches; }
    int popups() const { return m_popups.count(); }

    Q_INVOKABLE void reset() {
        m_count = 0;
        m_failure.clear();
        m_holding = false;
        m_fetches = 0;
        m_thisComputer.reset();
        m_names.clear();
        m_popups.removeAll();
        m_timers.advance(std::chrono::seconds(10));
    }
    // The next answers: `count` devices, their systems in the enumeration's order, round and round.
    Q_INVOKABLE void answer(int count) {
        m_count = count;
        m_failure.clear();
    }
    Q_INVOKABLE void fail(const QString &message) { m_failure = message; }
    // The devices' names, first to last; the rest keep "Device <n>".
    Q_INVOKABLE void names(const QStringList &names) { m_names = names; }
    // What the host answers as this computer's serial number; null for none.
    Q_INVOKABLE void thisComputer(const QString &serialNumber) {
        m_thisComputer = serialNumber.isNull() ? std::nullopt : std::optional<QString>(serialNumber);
    }
    // Where the hand-run screenshot scene writes its picture.
    Q_INVOKABLE QString screenshotPath(const QString &fileName) const {
        const QString folder = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR", QDir::tempPath());
        return QDir(folder).filePath(fileName);
    }
    Q_INVOKABLE bool fileExists(const QString &path) const { return QFile::exists(path); }
    // Every object below `root`, as a child object or a child item, shown or not: what a view has made.
    Q_INVOKABLE int objectsUnder(QObject *root) const {
        QSet<QObject *> seen;
        QList<QObject *> pending{root};
        while (!pending.isEmpty()) {
            QObject *object = pending.takeLast();
            if (!object || seen.contains(object))
                continue;
            seen.insert(object);
            pending.append(object->children());
            if (const auto *item = qobject_cast<QQuickItem *>(object)) {
                for (QQuickItem *child : item->childItems())
                    pending.append(child);
            }
        }
        return int(seen.size()) - 1;
    }
    // Objects of the engine still being built in steps, as a view builds the rows kept beyond its edges.
    Q_INVOKABLE int incubating(QObject *anyObject) const {
        const QQmlEngine *engine = qmlEngine(anyObject);
        return engine && engine->incubationController()
                   ? engine->incubationController()->incubatingObjectCount()
                   : 0;
    }
    Q_INVOKABLE void hold() { m_holding = true; }
    Q_INVOKABLE void release() {
        m_holding = false;
        Q_EMIT released();
    }

    QCoro::Task<QList<Device>> fetchDevices() override {
        ++m_fetches;
        Q_EMIT fetched();
        if (m_holding)
            co_await qCoro(this, &FakeDevices::released);
        if (!m_failure.isEmpty())
            throw AppException(m_failure);
        co_return devices(m_count, m_names);
    }

    QCoro::Task<std::optional<QString>> thisComputerSerialNumber() override { co_return m_thisComputer; }

Q_SIGNALS:
    void fetched();
    void released();

private:
    static QList<Device> devices(int count, const QStringList &names) {
        QList<Device> result;
        for (int i = 0; i < count; ++i) {
            const QString n = QString::number(i + 1);
            result.append(Device(
                {.id = i + 1,
                 .name = i < names.size() ? names[i] : u"Device "_s + n,
                 .serialNumber = u"SN-"_s + n,
                 .udid = std::nullopt,
                 .model = u"Model "_s + n,
                 .system = *enumFromIndex<OperatingSystem>(i % qsizetype(enumCount<OperatingSystem>())),
                 .addedDate = Timestamp::fromIso8601OrThrow(u"2023-12-31T23:30:00Z"_s),
                 .lastUpdated = Timestamp::fromIso8601OrThrow(u"2024-02-01T09:05:00Z"_s),
                 .isDefault = i == 0}));
        }
        return result;
    }

    testing::FakeTimerSource m_timers;
    popups::StackClock m_clock{m_timers, [this] {
                                   return m_timers.now();
                               }};
    popups::PopupStackController m_popups;
    std::shared_ptr<AppRouter> m_router = std::make_shared<AppRouter>();
    ServiceLocator m_locator;
    ScreenBlocs m_screens{m_locator};
    int m_count = 0;
    QString m_failure;
    bool m_holding = false;
    int m_fetches = 0;
    std::optional<QString> m_thisComputer;
    QStringList m_names;
};

class Setup : public corvane::testing::QuickTestSetup {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) {
        QuickTestSetup::qmlEngineAvailable(engine);
        m_devices = std::make_unique<FakeDevices>();
        qmlRegisterSingletonInstance("Corvane.Testing", 1, 0, "FakeDevices", m_devices.get());
    }

private:
    std::unique_ptr<FakeDevices> m_devices;
};

QUICK_TEST_MAIN_WITH_SETUP(my_devices_qml, Setup)
#include "tst_my_devices_qml.moc"
