#pragma once
// A raw TCP network printer on 127.0.0.1 that records what it received, for print tests.

#include <functional>

#include <QByteArray>
#include <QList>
#include <QTcpServer>

namespace p4v::test {

// A network printer: every connection's bytes, recorded once the sender closed it.
class PrinterEmulator {
public:
    enum class Behaviour { Reads, Silent };

    explicit PrinterEmulator(Behaviour behaviour = Behaviour::Reads);

    // A silent printer starts reading.
    void wakeUp() { server.resumeAccepting(); }

    int port() const { return server.serverPort(); }

    // Drives the event loop until count jobs were received.
    bool waitForJobs(int count, int timeoutMs = 10000);

    QTcpServer server;
    QList<QByteArray> jobs;
    std::function<void()> onJob;
};

// A port on 127.0.0.1 where nothing listens: connections are refused.
int refusedPort();

} // namespace p4v::test
