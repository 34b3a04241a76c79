#pragma once
// Secrets in the desktop's keyring through QtKeychain; never kept in the clear elsewhere.

#include <chrono>

#include "engine/plugins.h"

namespace p4v::runner {

class KeychainSecureStoragePlugin final : public engine::SecureStoragePlugin {
public:
    explicit KeychainSecureStoragePlugin(QString service = QStringLiteral("PLATEVORA"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // A keyring that does not answer within this time counts as unavailable. Long enough for a
    // person to type the keyring's unlock password; a machine without any keyring fails at once,
    // and the start-up read is bounded by the session gate's own limit.
    std::chrono::milliseconds timeout{30000};

private:
    QString m_service;
};

} // namespace p4v::runner
