#pragma once
// In-memory stand-ins of the host's platform plug-ins.

#include <functional>

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

// Relative: the support library itself does not link the engine (the interface is header-only).
#include "../../engine/plugins.h"
#include "support/coro.h"

namespace p4v::test {

// The operating system's secure store, kept in memory. With setAvailable(false) it behaves as a
// system where no keyring answers: reads find nothing, writes and removals throw
// SecureStorageUnavailable, and what it held is kept for when it answers again.
class FakeSecureStorage : public p4v::engine::SecureStoragePlugin {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    void setAvailable(bool available) { m_available = available; }
    bool isAvailable() const { return m_available; }

    // Direct access for assertions and set-up.
    QMap<QString, QString> values;
    int writeCount = 0;
    // Set: every read waits until it opens (a keyring that answers late).
    Gate *readGate = nullptr;

private:
    bool m_available = true;
};

// The system's URL launcher, recording what it was asked to open. accepts, when set, decides
// what launch answers (true otherwise).
class FakeUrlLauncher : public p4v::engine::UrlLauncherPlugin {
public:
    QCoro::Task<bool> launch(QUrl url) override;
    bool canLaunch(const QUrl &) const override { return true; }

    QList<QUrl> opened;
    std::function<bool(const QUrl &)> accepts;
};

} // namespace p4v::test
