#include "features/general/general_bloc.h"
#include "quick_test_setup.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQuickTest>

namespace {

class FeedRepository final : public corvane::ConnectionRepository {
public:
    corvane::StreamController<corvane::DeviceConnectionData> records;
    corvane::Stream<corvane::DeviceConnectionData> observeConnectionData() const override {
        return records.stream();
    }
};

} // namespace

// Gives the views a real GeneralBloc and feeds it records, as the connection data would.
class ConnectionFeed : public QObject {
    Q_OBJECT

public:
    // A bloc on the feed; the test closes it.
    Q_INVOKABLE corvane::GeneralBloc *newBloc() {
        auto *bloc =
            new corvane::GeneralBloc(std::make_shared<corvane::ObserveConnectionDataUseCase>(m_repository));
        QQmlEngine::setObjectOwnership(bloc, QQmlEngine::CppOwnership);
        return bloc;
    }

    // `connectivity` and `status` are the enums' indices; `data` is null or {ip, city, country,
    // countryCode}, where a missing or null name is absent; `serverException` marks the backend's error;
    // `lossCause` is the index of ConnectionLossCause.
    Q_INVOKABLE void push(int connectivity, int status, const QVariant &data, bool serverException = false,
                          int lossCause = 0) {
        std::optional<corvane::ConnectionData> connectionData;
        if (data.isValid() && !data.isNull()) {
            const QVariantMap map = data.toMap();
            connectionData = corvane::ConnectionData({
                .ip = map.value(QStringLiteral("ip")).toString(),
                .location = corvane::Location({
                    .city = text(map, QStringLiteral("city")),
                    .country = text(map, QStringLiteral("country")),
                    .countryCode = text(map, QStringLiteral("countryCode")),
                }),
            });
        }
        m_repository->records.add(corvane::DeviceConnectionData({
            .connectivity = corvane::ConnectivityKind(connectivity),
            .serverConnectionStatus = corvane::ServerConnectionStatus(status),
            .connectionData = std::move(connectionData),
            .isServerException = serverException,
            .lossCause = corvane::ConnectionLossCause(lossCause),
        }));
    }

private:
    static std::optional<QString> text(const QVariantMap &map, const QString &key) {
        const QVariant value = map.value(key);
        if (!value.isValid() || value.isNull())
            return std::nullopt;
        return value.toString();
    }

    std::shared_ptr<FeedRepository> m_repository = std::make_shared<FeedRepository>();
};

class Setup : public corvane::testing::QuickTestSetup {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) {
        QuickTestSetup::qmlEngineAvailable(engine);
        qmlRegisterSingletonInstance("Corvane.Testing", 1, 0, "ConnectionFeed", &m_feed);
    }

private:
    ConnectionFeed m_feed;
};

QUICK_TEST_MAIN_WITH_SETUP(general_qml, Setup)
#include "tst_general_qml.moc"
