#pragma once
// The server's print relay: relay proofs handed to desktop agents, the agents connected on
// "/print-relay/ws" with the printers they announce, and the raw jobs sent to them with the
// acknowledgements they answer. Jobs are sent (and sent again) only on a control command.

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebSocket>

#include "sandbox/json_values.h"

namespace p4v::sandbox {

class SandboxServer;
struct Session;

class PrintRelayHub : public QObject {
    Q_OBJECT
public:
    static constexpr const char *socketPath = "/print-relay/ws";
    static constexpr int proofMinutes = 10;

    struct Agent {
        QString agentId;
        int entreprise = 0;
        QString label;
        QString platform;
        QStringList printers;
        QPointer<QWebSocket> socket; // null once it left
    };
    struct Ack {
        QString status;
        QString message;
    };
    struct Job {
        QString jobId;
        QString agentId;
        int entreprise = 0;
        QString protocol;
        QByteArray bytes;
        QString printer;
        int deliveries = 0;
        QList<Ack> acks; // in arrival order
    };

    explicit PrintRelayHub(SandboxServer &server);

    // The answer to "relay_connect": {agent_id, proof, expires_at}, or the refusal's message.
    std::optional<json::object> issueProof(const Session &session, const QString &deviceId, QString *error);
    // Takes a socket of the relay path.
    void accept(QWebSocket *socket);

    // Sends a new job to a connected agent. description: entreprise (default 1), agent_id (default
    // the first connected agent of the establishment), printer (default the agent's first),
    // protocol (default "escpos"), and text (sent as UTF-8) or raw_base64.
    std::optional<Job> sendJob(const json::object &description, QString *error);
    // Sends a job again, unchanged, to its agent's current connection.
    std::optional<Job> redeliver(const QString &jobId, QString *error);

    const QList<Agent> &agents() const { return m_agents; }
    const Agent *agent(const QString &agentId) const;
    const Job *job(const QString &jobId) const;
    json::object state() const;
    static json::object jobJson(const Job &job);

Q_SIGNALS:
    void agentRegistered(const QString &agentId);
    void acknowledged(const QString &jobId, const QString &status, const QString &message);

private:
    struct Proof {
        QString agentId;
        int entreprise = 0;
        QDateTime expiresAt;
    };
    void onFrame(QWebSocket *socket, const QString &text);
    Agent *connectedAgent(const QWebSocket *socket);
    bool deliver(Job &job, QString *error);

    SandboxServer &m_server;
    QHash<QString, Proof> m_proofs;
    QList<Agent> m_agents;
    QList<Job> m_jobs;
    int m_jobCounter = 0;
};

} // namespace p4v::sandbox
