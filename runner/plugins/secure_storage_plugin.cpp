#include "secure_storage_plugin.h"

#include <memory>

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace p4v::runner {

namespace {
// Runs a job to its end; false when the keyring did not answer in time.
QCoro::Task<bool> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    co_return finished.has_value();
}

const QString kUnavailable = QStringLiteral("Le trousseau sécurisé de l’ordinateur est indisponible.");
} // namespace

KeychainSecureStoragePlugin::KeychainSecureStoragePlugin(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStoragePlugin::read(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    if (!co_await runJob(job.get(), timeout) || job->error() != QKeychain::NoError)
        co_return std::nullopt;
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStoragePlugin::write(QString key, QString value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    if (!co_await runJob(job.get(), timeout) || job->error() != QKeychain::NoError)
        throw engine::SecureStorageUnavailable{kUnavailable};
}

QCoro::Task<> KeychainSecureStoragePlugin::remove(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    // Like read, removal never throws: callers do not expect it to, and a keyring that cannot
    // be reached holds nothing of ours.
    co_await runJob(job.get(), timeout);
}

} // namespace p4v::runner
