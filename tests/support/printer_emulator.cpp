/*
 * Listens on a loopback port chosen by the system and stores what each connection sent as one job,
 * added when that connection ends. All of it runs from socket signals, so jobs grows only while an
 * event loop turns, which waitForJobs sees to.
 */
#include "support/printer_emulator.h"

#include <memory>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>

namespace p4v::test {

PrinterEmulator::PrinterEmulator(Behaviour behaviour)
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
                // Bytes can still be buffered when the socket closes, so they are drained before
                // the job is stored and onJob runs.
                buffer->append(socket->readAll());
                jobs.append(*buffer);
                socket->deleteLater();
                if (onJob)
                    onJob();
            });
        }
    });
}

bool PrinterEmulator::waitForJobs(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (jobs.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return jobs.size() >= count;
}

int refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    // Closing the probe leaves its port number without a listener, which is what callers need.
    probe.close();
    return port;
}

} // namespace p4v::test
