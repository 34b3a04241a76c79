#include "support/fake_plugins.h"

namespace p4v::test {

QCoro::Task<std::optional<QString>> FakeSecureStorage::read(QString key)
{
    if (readGate)
        co_await readGate->wait();
    if (!m_available || !values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<> FakeSecureStorage::write(QString key, QString value)
{
    if (!m_available)
        throw p4v::engine::SecureStorageUnavailable{QStringLiteral("no keyring")};
    ++writeCount;
    values.insert(key, value);
    co_return;
}

QCoro::Task<> FakeSecureStorage::remove(QString key)
{
    if (!m_available)
        throw p4v::engine::SecureStorageUnavailable{QStringLiteral("no keyring")};
    values.remove(key);
    co_return;
}

QCoro::Task<bool> FakeUrlLauncher::launch(QUrl url)
{
    opened.append(url);
    co_return accepts ? accepts(url) : true;
}

} // namespace p4v::test
