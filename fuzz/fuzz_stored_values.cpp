// Whatever the preferences file and the secret store hold, the readers give a value or raise a
// clear error, never crash; and nothing is written while reading.
#include "data/shared_preferences/shared_preferences_provider.h"

#include <QCoreApplication>
#include <cstdlib>

using namespace corvane;

namespace {

class Plain final : public KeyValueStore {
public:
    QVariantMap values;
    bool written = false;
    QVariantMap readAll() override { return values; }
    QCoro::Task<> write(QString, QVariant) override {
        written = true;
        co_return;
    }
    QCoro::Task<> remove(QString) override {
        written = true;
        co_return;
    }
    QCoro::Task<> clear() override {
        written = true;
        co_return;
    }
};

class Secrets final : public SecretStore {
public:
    std::optional<QString> session;
    QCoro::Task<std::optional<QString>> read(QString) override { co_return session; }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The input is split at the first two zero bytes: session, user, flag.
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = all.split('\0');
    auto plain = std::make_shared<Plain>();
    auto secrets = std::make_shared<Secrets>();
    secrets->session = QString::fromUtf8(parts.value(0));
    if (parts.size() > 1)
        plain->values.insert(QStringLiteral("user"), QString::fromUtf8(parts.value(1)));
    if (parts.size() > 2)
        plain->values.insert(QStringLiteral("isAuthorized"), QString::fromUtf8(parts.value(2)));

    SharedPreferencesProvider provider(plain, secrets);
    auto opening = provider.initialize();
    if (!opening.isReady())
        std::abort(); // the in-memory stores answer at once
    try {
        (void)provider.getSession();
    } catch (const CorvaneError &) {
    }
    try {
        if (auto user = provider.getUser()) {
            if (!(User::fromJson(user->toJson()) == *user))
                std::abort();
        }
    } catch (const CorvaneError &) {
    }
    try {
        (void)provider.isAuthorized();
        (void)provider.isAllSetForLogin();
    } catch (const CorvaneError &) {
    }
    if (plain->written)
        std::abort();
    return 0;
}
