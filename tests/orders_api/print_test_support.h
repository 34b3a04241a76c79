#pragma once
// Printers and a browser for print tests: a raw TCP printer emulator on 127.0.0.1 that records
// what it received, and a URL launcher that records what it was asked to open.

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include "api/device_print.h"
#include "api/raw_print.h"
#include "api/api_test_support.h"
#include "engine/plugins.h"

namespace p4v::test {

// A network printer: every connection's bytes, recorded once the sender closed it.
class PrinterEmulator {
public:
    enum class Behaviour { Reads, Silent };

    explicit PrinterEmulator(Behaviour behaviour = Behaviour::Reads)
    {
        server.listen(QHostAddress::LocalHost, 0);
        // A silent printer: the system still completes the connections, nobody reads them.
        if (behaviour == Behaviour::Silent)
            server.pauseAccepting();
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, [socket, buffer] { buffer->append(socket->readAll()); });
                QObject::connect(socket, &QTcpSocket::disconnected, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    jobs.append(*buffer);
                    socket->deleteLater();
                    if (onJob)
                        onJob();
                });
            }
        });
    }

    // A silent printer starts reading.
    void wakeUp() { server.resumeAccepting(); }

    int port() const { return server.serverPort(); }

    // Drives the event loop until count jobs were received.
    bool waitForJobs(int count, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (jobs.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return jobs.size() >= count;
    }

    QTcpServer server;
    QList<QByteArray> jobs;
    std::function<void()> onJob;
};

// A port on 127.0.0.1 where nothing listens: connections are refused.
inline int refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Widens the raw print policy to loopback with short limits for one test, and restores it.
class RawPrintPolicyScope {
public:
    explicit RawPrintPolicyScope(std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
        : m_saved(p4vRawPrintPolicy())
    {
        p4vRawPrintPolicy().allowLoopback = true;
        p4vRawPrintPolicy().connectLimit = limit;
        p4vRawPrintPolicy().flushLimit = limit;
        p4vRawPrintPolicy().closeLimit = limit;
    }
    ~RawPrintPolicyScope() { p4vRawPrintPolicy() = m_saved; }

private:
    P4VRawPrintPolicy m_saved;
};

class FakeUrlLauncher : public p4v::engine::UrlLauncherPlugin {
public:
    QCoro::Task<bool> launch(QUrl url) override
    {
        opened.append(url);
        co_return accepts ? accepts(url) : true;
    }
    bool canLaunch(const QUrl &) const override { return true; }

    QList<QUrl> opened;
    std::function<bool(const QUrl &)> accepts;
};

// Installs the launcher for one test.
class UrlLauncherScope {
public:
    explicit UrlLauncherScope(p4v::engine::UrlLauncherPlugin *launcher) : m_saved(p4vPrintUrlLauncher())
    {
        p4vSetPrintUrlLauncher(launcher);
    }
    ~UrlLauncherScope() { p4vSetPrintUrlLauncher(m_saved); }

private:
    p4v::engine::UrlLauncherPlugin *m_saved;
};

} // namespace p4v::test
