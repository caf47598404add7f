/*
 * Runs the home screen's QML tests against a HomeBloc and PackageInfoManager built over in-memory
 * fakes, with no backend or platform services. Setup registers one HomeTesting object as the
 * Corvane.Testing singleton. Once the engine exists, Setup hands it the start-at-login setting and
 * the diagnostics export, which start empty. Tests then call makeBloc or makePackageInfo per case
 * and switch the optional features on or off with offerStartAtLogin and offerDiagnostics. All
 * "pending" app-info readings wait on one shared gate, which Setup opens only at cleanup.
 */
#include "core/async/use_case.h"
#include "core/platform/diagnostics_export.h"
#include "core/platform/start_at_login_service.h"
#include "core/platform/start_at_login_setting.h"
#include "core/utils/engine_handover.h"
#include "domain/user/get_current_user_use_case.h"
#include "domain/user/observe_user_use_case.h"
#include "features/home/home_bloc.h"
#include "features/home/package_info_manager.h"
#include "features/navigation/app_router.h"
#include "gate.h"
#include "in_memory_stores.h"
#include "quick_test_setup.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQuickTest>
#include <functional>
#include <stdexcept>

using namespace corvane;

namespace {

// user() dereferences the controller's latest value; the constructor seeds it, so it is present
// from the first call.
struct FixedUserRepository final : UserRepository {
    LatestValueController<User> users;
    explicit FixedUserRepository(User user) : users(std::move(user)) {}
    User user() const override { return *users.value(); }
    Stream<User> userStream() const override { return users.stream(); }
};

// Runs onCall once per execute, before the task completes, so a log-out is counted as soon as the
// bloc awaits it.
struct CountingUseCase final : FutureUseCase<void> {
    std::function<void()> onCall;
    explicit CountingUseCase(std::function<void()> called) : onCall(std::move(called)) {}
    QCoro::Task<> execute(NoParams) override {
        onCall();
        co_return;
    }
};

// Answers 1.2.0 (17), fails, or does not answer while the test runs. The gate is not the service's
// own: a reading waiting on it holds the service, and so would keep itself alive for ever.
struct FakeAppInfoService final : AppInfoService {
    QString mode;
    testing::Gate *pending;
    FakeAppInfoService(QString answerMode, testing::Gate *gate)
        : mode(std::move(answerMode)), pending(gate) {}
    QCoro::Task<AppInfo> appInfo() override {
        // With "pending" the reading waits for the gate and then gives the normal answer; any mode
        // other than "pending" or "fail" answers at once.
        if (mode == QLatin1String("pending"))
            co_await qCoro(pending, &testing::Gate::opened);
        if (mode == QLatin1String("fail"))
            throw std::runtime_error("no bundle information");
        co_return AppInfo{.appName = QStringLiteral("Corvane"),
                          .version = QStringLiteral("1.2.0"),
                          .buildNumber = QStringLiteral("17")};
    }
};

// Only stores the flag, so startsAtLogin() can read back what the view chose.
struct FakeStartAtLogin final : StartAtLoginService {
    bool on = false;
    bool isEnabled() const override { return on; }
    void setEnabled(bool enabled) override { on = enabled; }
};

} // namespace

// Builds the objects the views take, over fakes; they live until the test run ends.
class HomeTesting : public QObject {
    Q_OBJECT
    Q_PROPERTY(int logOuts READ logOuts NOTIFY logOutsChanged)

public:
    int logOuts() const { return m_logOuts; }

    Q_INVOKABLE corvane::HomeBloc *makeBloc(const QString &jobTitle, const QString &picture) {
        // An empty jobTitle or picture becomes an absent field, so a test can show the fallback by
        // passing "".
        auto repository = std::make_shared<FixedUserRepository>(User({
            .hrmId = 1,
            .firstName = QStringLiteral("Mira"),
            .lastName = QStringLiteral("Kovac"),
            .email = QStringLiteral("mira.kovac@brasko-group.example"),
            .jobTitle = jobTitle.isEmpty() ? std::nullopt : std::optional<QString>(jobTitle),
            .linkProfilePicture = picture.isEmpty() ? std::nullopt : std::optional<QString>(picture),
        }));
        auto *bloc = new HomeBloc(std::make_shared<GetCurrentUserUseCase>(repository),
                                  std::make_shared<ObserveUserUseCase>(repository),
                                  std::make_shared<CountingUseCase>([this] {
                                      // Counts each log-out and notifies, so a QML binding on
                                      // logOuts sees every call.
                                      ++m_logOuts;
                                      Q_EMIT logOutsChanged();
                                  }),
                                  m_router, this);
        // C++ ownership keeps the engine's garbage collector from deleting the bloc when a view
        // drops its last reference to it.
        QQmlEngine::setObjectOwnership(bloc, QQmlEngine::CppOwnership);
        return bloc;
    }

    Q_INVOKABLE corvane::PackageInfoManager *makePackageInfo(const QString &mode) {
        auto *manager = new PackageInfoManager(std::make_shared<FakeAppInfoService>(mode, &m_pending), this);
        QQmlEngine::setObjectOwnership(manager, QQmlEngine::CppOwnership);
        return manager;
    }

    // The views' start-at-login choice and "Save diagnostics…", as the application hands them over.
    void handTo(QQmlEngine &engine) {
        handToEngine(engine, m_startAtLoginSetting);
        handToEngine(engine, m_diagnostics);
    }

    // The start-at-login choice with a fake service, as on a desktop without a status area; or without
    // any.
    Q_INVOKABLE void offerStartAtLogin(bool offered, bool on) {
        // Detaching leaves the setting with no service, which is the case of a desktop offering no
        // start-at-login choice.
        if (!offered) {
            m_startAtLoginSetting.detach();
            return;
        }
        // Each offer builds a fresh service and store, so one test's choice does not carry into
        // the next.
        m_startAtLogin = std::make_shared<FakeStartAtLogin>();
        m_startAtLogin->on = on;
        m_startAtLoginSetting.attach(m_startAtLogin, std::make_shared<testing::InMemoryKeyValueStore>());
    }
    // False until the first offer, while m_startAtLogin is still null.
    Q_INVOKABLE bool startsAtLogin() const { return m_startAtLogin && m_startAtLogin->on; }

    // The "Save diagnostics…" export, recording where it was asked to write; or none.
    Q_INVOKABLE void offerDiagnostics(bool offered) {
        if (!offered) {
            m_diagnostics.detach();
            return;
        }
        // The exporter writes nothing; it only appends each requested path, for diagnosticsSaved()
        // to report.
        m_diagnostics.attach([this](const QString &path) {
            m_diagnosticsSaved.append(path);
            return QString();
        });
    }
    Q_INVOKABLE QStringList diagnosticsSaved() const { return m_diagnosticsSaved; }

    // Lets the readings that never got an answer finish, once their views are gone.
    void answerPending() { m_pending.open(); }

Q_SIGNALS:
    void logOutsChanged();

private:
    int m_logOuts = 0;
    testing::Gate m_pending;
    std::shared_ptr<AppRouter> m_router = std::make_shared<AppRouter>();
    std::shared_ptr<FakeStartAtLogin> m_startAtLogin;
    // Both start with nothing attached; offerStartAtLogin and offerDiagnostics attach or detach a
    // service later.
    StartAtLoginSetting m_startAtLoginSetting{nullptr};
    DiagnosticsExport m_diagnostics{nullptr};
    QStringList m_diagnosticsSaved;
};

class Setup : public corvane::testing::QuickTestSetup {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) {
        QuickTestSetup::qmlEngineAvailable(engine);
        qmlRegisterSingletonInstance("Corvane.Testing", 1, 0, "HomeTesting", &m_testing);
        // The hand-over needs the engine, so it can only happen here, after the singleton is
        // registered.
        m_testing.handTo(*engine);
    }
    void cleanupTestCase() {
        // Opened after every test function has run but before the base cleanup, so waiting
        // readings finish while the engine is still there.
        m_testing.answerPending();
        QuickTestSetup::cleanupTestCase();
    }

private:
    HomeTesting m_testing;
};

QUICK_TEST_MAIN_WITH_SETUP(home_qml, Setup)
#include "tst_home_qml.moc"
