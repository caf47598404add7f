/*
 * Keeps secrets in the system keyring through QtKeychain jobs under the service name given at
 * construction, and passes every operation to the fallback store once a probe finds no keyring.
 * The probe reads the key "probe" and is started by startProbe or by the first operation. Its
 * finished handler sets m_backend to Keychain or Fallback, and every operation first awaits
 * probe(), so it acts only on that answer. Keyring reads, writes and removals each run their own
 * job, await its finished signal, free it with deleteLater, and turn any error other than a
 * missing entry into CorvaneError.
 */
#include "keychain_secret_store.h"

#include "core/exceptions/corvane_error.h"
#include "core/logging/log_categories.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace corvane::host {

namespace {
// Runs a keychain job to its end and disposes of it.
QCoro::Task<QKeychain::Error> runJob(QKeychain::Job *job) {
    // Auto-delete is off so the job still exists when error() is read after finished; deleteLater
    // frees it once control is back in the event loop.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const QKeychain::Error error = job->error();
    job->deleteLater();
    co_return error;
}

// OtherError counts as no keyring, alongside the two backend errors, so a probe that ends with it
// moves the store to the fallback for the rest of the run.
bool keyringMissing(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}
} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::shared_ptr<SecretStore> fallback)
    : m_service(std::move(service)), m_fallback(std::move(fallback)) {}

KeychainSecretStore::~KeychainSecretStore() {
    // The probe's finished handler captures this, so disconnecting first keeps a late answer from
    // reaching a destroyed store.
    if (m_probe) {
        m_probe->disconnect();
        m_probe->deleteLater();
    }
}

void KeychainSecretStore::startProbe() {
    // Runs at most once. After an answer, or while a question is under way, a second call does
    // nothing.
    if (m_backend != Backend::Unknown || m_probe)
        return;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a session bus the keyring client would try to start one and stall the event loop.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        useFallback(QStringLiteral("there is no session bus (DBUS_SESSION_BUS_ADDRESS is not set)"));
        return;
    }
#endif
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(false);
    job->setKey(QStringLiteral("probe"));
    // Connected before anyone waits, so the answer is recorded before they go on. The job stays until
    // the store goes: those waiting are resumed through it after this.
    QObject::connect(job, &QKeychain::Job::finished, job, [this, job] {
        // A probe answer of EntryNotFound, or any error that keyringMissing does not list, still
        // counts as a keyring that answers.
        const QKeychain::Error error = job->error();
        if (keyringMissing(error))
            useFallback(job->errorString().isEmpty() ? QStringLiteral("no keyring answers")
                                                     : job->errorString());
        else
            m_backend = Backend::Keychain;
    });
    m_probe = job;
    job->start();
}

QCoro::Task<> KeychainSecretStore::probe() {
    startProbe();
    if (m_backend != Backend::Unknown)
        co_return;
    // Several operations can wait here on the same job, and each resumes on its single finished
    // signal.
    QKeychain::Job *const question = m_probe.data();
    co_await qCoro(question, &QKeychain::Job::finished);
}

void KeychainSecretStore::useFallback(const QString &reason) {
    if (m_backend == Backend::Fallback)
        return;
    // Said once, as a warning: tokens on disk are weaker than in a keyring, and the user should know why.
    qCWarning(lcPlatform,
              "Secrets are kept in a file only this user can read, not in the desktop keyring: %s",
              qUtf8Printable(reason));
    m_backend = Backend::Fallback;
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    co_await probe();
    if (m_backend == Backend::Fallback)
        co_return co_await m_fallback->read(key);
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(false);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const QKeychain::Error error = job->error();
    const QString value = job->textData();
    job->deleteLater();
    // A key that was never written reads as nothing rather than as an error.
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError)
        throw CorvaneError(QStringLiteral("The keyring could not read a secret"));
    co_return value;
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value) {
    co_await probe();
    if (m_backend == Backend::Fallback) {
        co_await m_fallback->write(key, value);
        co_return;
    }
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const QKeychain::Error error = co_await runJob(job);
    if (error != QKeychain::NoError)
        throw CorvaneError(QStringLiteral("The keyring could not store a secret"));
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    co_await probe();
    if (m_backend == Backend::Fallback) {
        co_await m_fallback->remove(key);
        co_return;
    }
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const QKeychain::Error error = co_await runJob(job);
    // Removing a key that is not there is not an error, so remove can be repeated.
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw CorvaneError(QStringLiteral("The keyring could not remove a secret"));
}

} // namespace corvane::host
