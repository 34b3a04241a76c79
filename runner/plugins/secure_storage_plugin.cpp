#include "secure_storage_plugin.h"

#include <memory>

#include <qt6keychain/keychain.h>

#include "engine/signal_wait.h"

namespace p4v::runner {

namespace {
struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Runs a job to its end or to the time limit. The job deletes itself once it has finished, even
// after the limit: a keyring call still in flight refers back to its job, so it must not be
// destroyed under it.
QCoro::Task<Outcome> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    auto outcome = std::make_shared<Outcome>();
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job *finished) {
        outcome->finished = true;
        outcome->error = finished->error();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
            outcome->text = read->textData();
    });
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    if (!outcome->finished)
        co_await engine::waitForSignal(job, &QKeychain::Job::finished, timeout);
    co_return *outcome;
}

const QString kUnavailable = QStringLiteral("Le trousseau sécurisé de l’ordinateur est indisponible.");
} // namespace

KeychainSecureStoragePlugin::KeychainSecureStoragePlugin(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStoragePlugin::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const Outcome outcome = co_await runJob(job, timeout);
    if (!outcome.finished || outcome.error != QKeychain::NoError)
        co_return std::nullopt;
    co_return outcome.text;
}

QCoro::Task<> KeychainSecureStoragePlugin::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const Outcome outcome = co_await runJob(job, timeout);
    if (!outcome.finished || outcome.error != QKeychain::NoError)
        throw engine::SecureStorageUnavailable{kUnavailable};
}

QCoro::Task<> KeychainSecureStoragePlugin::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    // Like read, removal never throws: callers do not expect it to, and a keyring that cannot
    // be reached holds nothing of ours.
    co_await runJob(job, timeout);
}

} // namespace p4v::runner
