#pragma once
// A private CUPS scheduler for tests, never the machine's: cupsd on 127.0.0.1 (a free port) with
// its folders and logs in the build tree, and raw queues whose jobs land in capture files. While
// it runs, CUPS_SERVER points this process (and the programs it starts) at it.

#include <memory>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace p4v::test {

class CupsFixture {
public:
    CupsFixture();
    ~CupsFixture();
    CupsFixture(const CupsFixture &) = delete;
    CupsFixture &operator=(const CupsFixture &) = delete;

    // Starts the scheduler and waits until it answers; false with the reason.
    bool start(QString *error);
    // Stops it and gives CUPS_SERVER its former value back.
    void stop();

    bool running() const;
    quint16 port() const { return m_port; }
    QString server() const; // "127.0.0.1:<port>"

    // A raw queue whose jobs are appended to capturePath(name).
    bool addQueue(const QString &name, QString *error);
    bool removeQueue(const QString &name, QString *error);
    QString capturePath(const QString &name) const;
    QByteArray captured(const QString &name) const;
    // Waits until the scheduler holds no pending or printing job.
    bool waitUntilIdle(int timeoutMs = 10000) const;
    // Jobs of the queue the scheduler finished; -1 when it cannot be asked.
    int completedJobs(const QString &name) const;

private:
    bool runTool(const QString &program, const QStringList &arguments, QString *output, QString *error) const;
    QString logTail() const;

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QProcess> m_daemon;
    quint16 m_port = 0;
    QByteArray m_previousServer;
    bool m_hadServer = false;
};

} // namespace p4v::test
