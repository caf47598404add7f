/*
 * Tests the data-layer providers for sign-in, session and profile against a local raw HTTP server
 * and in-memory fakes. Each test gets a fresh server from init. It sets the canned answer, builds
 * a provider over a ServerPodProvider pointed at that server, and runs the provider's coroutine to
 * completion with await. It then checks both the decoded result and the exact path and JSON body
 * the server recorded. The Google and repository tests use the fakes' shared Journal and a
 * preferences fixture instead of the network, and the mapper test is data-driven.
 */
#include "await.h"
#include "backend_client/transport/endpoint_client.h"
#include "data/auth/auth_api_provider_impl.h"
#include "data/server_pod/server_pod_client_provider.h"
#include "data/server_pod/server_pod_key_manager.h"
#include "data/server_pod/server_pod_provider.h"
#include "data/session/session_api_provider_impl.h"
#include "data/session/session_repository_impl.h"
#include "data/user/user_mapper.h"
#include "data/user/user_provider_impl.h"
#include "data/user/user_repository_impl.h"
#include "domain/user/get_current_user_use_case.h"
#include "domain/user/observe_user_use_case.h"
#include "fake_timer_source.h"
#include "preferences_fixture.h"
#include "raw_http_server.h"
#include "session_fakes.h"

#include <QTest>

using namespace corvane;
using namespace corvane::testing;
using namespace Qt::StringLiterals;
using backend::authorization::AuthSession;

namespace {

// Key manager that yields no key, so requests built with it carry no "auth" field, as the login
// and refresh bodies below show.
class NoKey final : public backend::AuthenticationKeyManager {
public:
    QCoro::Task<std::optional<QString>> get() override { co_return std::nullopt; }
};

// Device sent with the login; its macos system value is written as 0 in the expected request body.
backend::devices::DeviceInfo protocolDevice() {
    return backend::devices::DeviceInfo({.serialNumber = u"C02X"_s,
                                         .udid = u"U-1"_s,
                                         .model = u"Mac14,2"_s,
                                         .name = u"Ann Mac"_s,
                                         .system = backend::devices::OperatingSystem::macos});
}

// Backend employee with every company record filled. The Russian names are set but the expected
// mapping uses only the English ones.
backend::employee::User employee() {
    using namespace backend::company;
    return backend::employee::User({
        .id = 7,
        .hrmId = 42,
        .email = u"ann@corvane.test"_s,
        .firstNameRu = u"Анна"_s,
        .firstNameEn = u"Ann"_s,
        .lastNameRu = u"Ли"_s,
        .lastNameEn = u"Lee"_s,
        .professionalLevel = ProfessionalLevel(),
        .jobPosition = JobPosition({.id = 1, .translation = u"Engineer"_s, .value = u"engineer"_s}),
        .workFormat = WorkFormat({.id = 2, .translation = u"Remote"_s, .value = u"remote"_s}),
        .office = Office({.id = 3, .countryCode = u"PL"_s, .address = u"Main St 1"_s}),
        .department = OrgUnit({.id = 4, .typeId = 1, .name = u"Platform"_s}),
        .unit = OrgUnit({.id = 5, .typeId = 2, .name = u"Desktop"_s}),
        .division = OrgUnit({.id = 6, .typeId = 3, .name = u"Engineering"_s}),
        .linkProfilePicture = u"https://pics.test/7.png"_s,
        .linkProfilePictureMini = u"https://pics.test/7-mini.png"_s,
    });
}

// What UserMapper is expected to make of employee(): the English names, the translations of job
// position and work format, the office address, the three org unit names and both picture links,
// with no patronymic.
User mappedEmployee() {
    return User({.hrmId = 42,
                 .firstName = u"Ann"_s,
                 .lastName = u"Lee"_s,
                 .email = u"ann@corvane.test"_s,
                 .id = 7,
                 .patronymic = std::nullopt,
                 .jobTitle = u"Engineer"_s,
                 .department = u"Platform"_s,
                 .unit = u"Desktop"_s,
                 .division = u"Engineering"_s,
                 .formatOfWork = u"Remote"_s,
                 .officeAddress = u"Main St 1"_s,
                 .linkProfilePicture = u"https://pics.test/7.png"_s,
                 .linkProfilePictureMini = u"https://pics.test/7-mini.png"_s});
}

// Stores the result and a done flag through pointers so a test can start the sign-in without
// awaiting it and poll the flag; the pointed-to locals must outlive the task.
QCoro::Task<> signInInto(AuthApiProvider *provider, std::optional<GoogleAccount> *account, bool *done) {
    *account = co_await provider->signIn();
    *done = true;
}

} // namespace

class TestSessionProviders : public QObject {
    Q_OBJECT

    std::unique_ptr<RawHttpServer> m_server;
    // Passed to every ServerPodClientProvider a test builds, and kept for the whole test object's
    // life, unlike m_server.
    FakeTimerSource m_timers;

    // Reads m_server's base URL, so it is only valid between init and cleanup.
    std::shared_ptr<ServerPodProvider> serverPod(std::shared_ptr<backend::AuthenticationKeyManager> keys) {
        return std::make_shared<ServerPodProvider>(
            std::make_shared<ServerPodClientProvider>(m_server->baseUrl(), std::move(keys), m_timers));
    }

private Q_SLOTS:
    // A new server per test, so answers and recorded requests never carry over between tests.
    void init() { m_server = std::make_unique<RawHttpServer>(); }
    void cleanup() { m_server.reset(); }

    // The login body nests the identity tokens and the device under "input", next to
    // "method":"call".
    void loginSendsIdentityTokensAndDevice() {
        m_server->setAnswer({200, R"({"access":"be-A","refresh":"be-R"})"});
        SessionApiProviderImpl provider(serverPod(std::make_shared<NoKey>()));
        const AuthSession session = await(provider.startSession(
            protocolDevice(), KeycloakSession({.accessToken = u"kc-A"_s, .refreshToken = u"kc-R"_s})));
        QCOMPARE(session, AuthSession({.access = u"be-A"_s, .refresh = u"be-R"_s}));
        // first() needs at least one recorded request; the provider call above must have reached
        // the server.
        const auto &request = m_server->requests().first();
        QCOMPARE(request.path, QByteArray("/authorization.login"));
        QCOMPARE(request.body, QByteArray(R"({"input":{"access":"kc-A","refresh":"kc-R","deviceInfo":{)"
                                          R"("serialNumber":"C02X","udid":"U-1","model":"Mac14,2",)"
                                          R"("name":"Ann Mac","system":0}},"method":"call"})"));
    }

    // Unlike login, the refresh body carries only the two identity tokens, no device.
    void refreshSendsTheNewIdentityTokens() {
        m_server->setAnswer({200, R"({"access":"be-A2","refresh":"be-R2"})"});
        SessionApiProviderImpl provider(serverPod(std::make_shared<NoKey>()));
        const AuthSession session = await(provider.refreshSession(
            KeycloakSession({.accessToken = u"kc-A2"_s, .refreshToken = u"kc-R2"_s})));
        QCOMPARE(session.access(), u"be-A2"_s);
        const auto &request = m_server->requests().first();
        QCOMPARE(request.path, QByteArray("/authorization.refreshToken"));
        QCOMPARE(request.body,
                 QByteArray(R"({"input":{"access":"kc-A2","refresh":"kc-R2"},"method":"call"})"));
    }

    // The backend logout authenticates with the stored session, so it has to go out before the store
    // is cleared.
    void endingTheSessionLogsOutWithTheStoredToken() {
        PreferencesFixture store;
        await(store.preferences->setSession(AuthSession({.access = u"be-A"_s, .refresh = u"be-R"_s})));
        m_server->setAnswer({200, "null"});
        Journal journal;
        auto keycloak = std::make_shared<FakeKeycloak>(journal);
        // ServerPodKeyManager reads the stored session from the same preferences, which is why the
        // logout body carries "auth":"be-A".
        SessionRepositoryImpl repository(std::make_shared<SessionApiProviderImpl>(serverPod(
                                             std::make_shared<ServerPodKeyManager>(store.preferences))),
                                         keycloak, store.preferences);
        await(repository.endSession());
        // Only the identity server's end shows in the journal; the backend logout is checked
        // through the server's recorded requests.
        QCOMPARE(journal, QStringList{u"keycloak.endSession"_s});
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().first().path, QByteArray("/authorization.logout"));
        QCOMPARE(m_server->requests().first().body, QByteArray(R"({"auth":"be-A","method":"call"})"));
    }

    // With no stored session the backend is never called, but the identity session is still ended.
    void endingWithoutSessionSendsNothing() {
        PreferencesFixture store;
        Journal journal;
        SessionRepositoryImpl repository(
            std::make_shared<SessionApiProviderImpl>(serverPod(std::make_shared<NoKey>())),
            std::make_shared<FakeKeycloak>(journal), store.preferences);
        await(repository.endSession());
        QCOMPARE(journal, QStringList{u"keycloak.endSession"_s});
        QVERIFY(m_server->requests().isEmpty());
    }

    // The answer has no work format, office or org units, so the expected user keeps only the job
    // title from the company records; the extra timestamps do not appear in it.
    void fetchesTheProfile() {
        m_server->setAnswer(
            {200,
             R"({"id":7,"hrmId":42,"email":"ann@corvane.test","firstNameRu":"A","firstNameEn":"Ann",)"
             R"("lastNameRu":"L","lastNameEn":"Lee","jobPosition":{"id":1,"translation":"Engineer",)"
             R"("value":"engineer"},"createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z"})"});
        UserProviderImpl provider(serverPod(std::make_shared<NoKey>()));
        const User user = await(provider.fetchUser());
        QCOMPARE(user, User({.hrmId = 42,
                             .firstName = u"Ann"_s,
                             .lastName = u"Lee"_s,
                             .email = u"ann@corvane.test"_s,
                             .id = 7,
                             .jobTitle = u"Engineer"_s}));
        QCOMPARE(m_server->requests().first().path, QByteArray("/employee.me"));
    }

    void profileFailureIsTheBackendsAppException() {
        // A 401 with a plain-text body must surface as UnauthorizedException, not as a raw HTTP
        // error.
        m_server->setAnswer({401, "expired", "text/plain"});
        UserProviderImpl provider(serverPod(std::make_shared<NoKey>()));
        QVERIFY_THROWS_EXCEPTION(UnauthorizedException, await(provider.fetchUser()));
    }

    // Rows cover every record present, none present, and only a division. Each reset on the
    // backend side is matched by a reset of the mapped field it feeds.
    void mapsEmployee_data() {
        QTest::addColumn<backend::employee::User>("entity");
        QTest::addColumn<User>("mapped");
        QTest::newRow("every company record") << employee() << mappedEmployee();
        // linkProfilePictureMini is left set in both edited copies, so the mini link must survive
        // when the full-size link is missing.
        QTest::newRow("no company records") << employee().copyWith([](backend::employee::User::Fields &f) {
            f.jobPosition.reset();
            f.workFormat.reset();
            f.office.reset();
            f.department.reset();
            f.unit.reset();
            f.division.reset();
            f.linkProfilePicture.reset();
        }) << mappedEmployee().copyWith([](User::Fields &f) {
            f.jobTitle.reset();
            f.formatOfWork.reset();
            f.officeAddress.reset();
            f.department.reset();
            f.unit.reset();
            f.division.reset();
            f.linkProfilePicture.reset();
        });
        QTest::newRow("only a division") << employee().copyWith([](backend::employee::User::Fields &f) {
            f.jobPosition.reset();
            f.workFormat.reset();
            f.office.reset();
            f.department.reset();
            f.unit.reset();
        }) << mappedEmployee().copyWith([](User::Fields &f) {
            f.jobTitle.reset();
            f.formatOfWork.reset();
            f.officeAddress.reset();
            f.department.reset();
            f.unit.reset();
        });
    }
    void mapsEmployee() {
        QFETCH(backend::employee::User, entity);
        QFETCH(User, mapped);
        const User user = UserMapper::fromEntity(entity);
        // Comparing the texts first prints both values on a mismatch before the full equality
        // check.
        QCOMPARE(user.toString(), mapped.toString());
        QCOMPARE(user, mapped);
        // The backend record has no patronymic field here, so it is none in every row.
        QCOMPARE(user.patronymic(), std::nullopt);
    }

    // The sign-in waits for the sign-out to finish, so the user always chooses the account anew.
    void googleSignInStartsSignedOut() {
        Journal journal;
        Gate signedOut;
        auto google = std::make_shared<FakeGoogleSignIn>(journal, nullptr);
        // The gate holds the fake's sign-out open until the test releases it.
        google->signOutGate = &signedOut;
        AuthApiProviderImpl provider(google);
        bool done = false;
        std::optional<GoogleAccount> account;
        // Not awaited: the task runs until it suspends on the gated sign-out.
        signInInto(&provider, &account, &done);
        // After one turn of the event loop only the sign-out has been asked; the sign-in has not
        // started.
        QCoreApplication::processEvents();
        QCOMPARE(journal, QStringList{u"google.signOut"_s});
        // Releasing the gate lets the sign-out finish, and only then does the sign-in run;
        // QTRY_VERIFY spins the event loop until the flag is set.
        signedOut.open();
        QTRY_VERIFY(done);
        QCOMPARE(journal, (QStringList{u"google.signOut"_s, u"google.signedOut"_s, u"google.signIn"_s}));
        QCOMPARE(account, google->account);
    }

    // No gate is set here, so logOut's sign-out completes without intervention; the journal
    // records the account's subject with the token request.
    void googleLogOutAndTokensPassThrough() {
        Journal journal;
        auto google = std::make_shared<FakeGoogleSignIn>(journal, nullptr);
        AuthApiProviderImpl provider(google);
        const GoogleAuthentication tokens = await(provider.authentication(*google->account));
        QCOMPARE(tokens.accessToken, std::optional<QString>(u"google-access"_s));
        await(provider.logOut());
        QCOMPARE(journal,
                 (QStringList{u"google.authentication sub-1"_s, u"google.signOut"_s, u"google.signedOut"_s}));
    }

    void userRepositoryGivesTheStoredProfile() {
        PreferencesFixture store;
        // The profile must be stored before the repository is built, since the constructor demands
        // one.
        await(store.preferences->setUser(mappedEmployee()));
        auto repository = std::make_shared<UserRepositoryImpl>(store.preferences);
        QCOMPARE(GetCurrentUserUseCase(repository).execute(), mappedEmployee());

        // Each listener gets the current profile as soon as it subscribes, so both lists hold it
        // without any further store change; a and b keep the subscriptions alive until the checks.
        const Stream<User> stream = ObserveUserUseCase(repository).execute();
        QList<User> first, second;
        const Subscription a = stream.listen([&](const User &user) { first.append(user); });
        const Subscription b = stream.listen([&](const User &user) { second.append(user); });
        QCOMPARE(first, QList<User>{mappedEmployee()});
        QCOMPARE(second, QList<User>{mappedEmployee()});
    }

    void userRepositoryNeedsAStoredProfile() {
        PreferencesFixture store;
        // With an empty store the constructor itself throws CorvaneError.
        QVERIFY_THROWS_EXCEPTION(CorvaneError, UserRepositoryImpl(store.preferences));
    }
};

// Creates a QCoreApplication, whose event loop processEvents and QTRY_VERIFY need.
QTEST_GUILESS_MAIN(TestSessionProviders)
#include "tst_session_providers.moc"
