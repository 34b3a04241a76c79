/*
 * Plays the relay between the server and the print agents that connect over WebSocket. An agent
 * first gets a short-lived proof from issueProof, then presents it in an agent_hello frame on a
 * socket given to accept; other frames are ignored until that succeeds. sendJob picks an agent,
 * builds the job and hands it to deliver, and redeliver sends a stored job again. The agent's
 * job_ack frames come back through onFrame, are kept with the job and are signalled. Agents,
 * proofs and jobs are held in memory.
 */
#include "sandbox/print_relay_hub.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebSocket>

#include "sandbox/restaurant.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// The byte count must be a multiple of 4, since the buffer is filled as 32-bit words and a
// remainder would stay uninitialized. 4 bytes give 8 hex digits, 32 give 64.
QString randomHex(int bytes, bool upper)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    const QString hex = QString::fromLatin1(raw.toHex());
    return upper ? hex.toUpper() : hex;
}

// A frame for a null or unconnected socket is dropped without notice; deliver checks the
// connection itself because it has to report that.
void sendFrame(QWebSocket *socket, const json::object &frame)
{
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->sendTextMessage(QString::fromUtf8(toBytes(frame)));
}

QStringList textList(const json::value *value)
{
    QStringList texts;
    for (const json::value &item : arrayOf(value)) {
        // Entries that are not texts are skipped, and the rest keep their spaces, so a printer
        // name stays exactly as the agent reported it.
        if (item.is_string())
            texts << qText(item.get_string());
    }
    return texts;
}

json::array jsonList(const QStringList &texts)
{
    json::array list;
    for (const QString &text : texts)
        list.push_back(jsonString(text));
    return list;
}

} // namespace

// The server becomes the parent and deletes the hub, so the reference to it stays usable for the
// hub's whole life.
PrintRelayHub::PrintRelayHub(SandboxServer &server) : QObject(&server), m_server(server)
{
    setObjectName(QStringLiteral("printRelayHub"));
}

// Ties a random proof to one agent id, built from the session's establishment and the device:
// establishment 3 gives "desktop-3-" and the 32 digits. The error pointer must not be null here or
// in the other methods that take one.
std::optional<json::object> PrintRelayHub::issueProof(const Session &session, const QString &deviceId, QString *error)
{
    static const QRegularExpression deviceIdPattern(QStringLiteral("^[a-f0-9]{32}$"));
    if (!deviceIdPattern.match(deviceId).hasMatch()) {
        *error = QStringLiteral("Identifiant d’appareil invalide.");
        return std::nullopt;
    }
    Proof proof;
    proof.agentId = QStringLiteral("desktop-%1-%2").arg(session.entreprise).arg(deviceId);
    proof.entreprise = session.entreprise;
    proof.expiresAt = m_server.now().addSecs(proofMinutes * 60);
    // Proofs that expired leave with the next one.
    const QDateTime now = m_server.now();
    // Cleaning up on each issue keeps the table from growing without a timer. The test matches the
    // one in onFrame, where a proof is also expired at the exact moment of expiresAt.
    m_proofs.removeIf([&now](const QHash<QString, Proof>::iterator entry) { return entry.value().expiresAt <= now; });
    const QString text = randomHex(32, false);
    m_proofs.insert(text, proof);
    json::object out;
    out["agent_id"] = jsonString(proof.agentId);
    out["proof"] = jsonString(text);
    out["expires_at"] = jsonString(sqlDateTime(proof.expiresAt));
    return out;
}

void PrintRelayHub::accept(QWebSocket *socket)
{
    // The hub is the context object, so the connection ends when either the hub or the socket
    // goes, and the captured pointer isn't used after that.
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &text) { onFrame(socket, text); });
}

// The pointer leads into m_agents, so it must not be kept across a hello, which removes and
// appends entries.
PrintRelayHub::Agent *PrintRelayHub::connectedAgent(const QWebSocket *socket)
{
    for (Agent &agent : m_agents) {
        if (agent.socket && agent.socket == socket)
            return &agent;
    }
    return nullptr;
}

const PrintRelayHub::Agent *PrintRelayHub::agent(const QString &agentId) const
{
    for (const Agent &agent : m_agents) {
        if (agent.agentId == agentId)
            return &agent;
    }
    return nullptr;
}

const PrintRelayHub::Job *PrintRelayHub::job(const QString &jobId) const
{
    for (const Job &job : m_jobs) {
        if (job.jobId == jobId)
            return &job;
    }
    return nullptr;
}

// Text that is not a JSON object becomes an empty frame, whose empty type matches no branch, so it
// is ignored without an answer.
void PrintRelayHub::onFrame(QWebSocket *socket, const QString &text)
{
    const std::optional<json::value> parsed = parseJson(text.toUtf8());
    const json::object frame = parsed ? objectOf(&*parsed) : json::object();
    const QString type = textOf(member(frame, "type"));

    if (type == QLatin1String("agent_hello")) {
        const QString agentId = textOf(member(frame, "agent_id"));
        const json::value *proofValue = member(frame, "proof");
        // Read directly rather than with textOf, so the proof must be a JSON text and match to the
        // character, with no trimming.
        const QString proofText = proofValue && proofValue->is_string() ? qText(proofValue->get_string()) : QString();
        const auto proof = m_proofs.constFind(proofText);
        json::object ack;
        ack["type"] = "hello_ack";
        // The proof must exist, still be valid and have been issued for this very agent id. It
        // isn't removed on use, so an agent that reconnects can present it again until it expires.
        if (proof == m_proofs.constEnd() || proof->expiresAt <= m_server.now() || proof->agentId != agentId) {
            ack["ok"] = false;
            ack["agent_id"] = jsonString(agentId);
            ack["message"] = jsonString(QStringLiteral("Preuve du relais refusée."));
            // Sent before the close, so that the agent learns the reason for the refusal.
            sendFrame(socket, ack);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("proof refused"));
            return;
        }
        Agent registered;
        registered.agentId = agentId;
        // Taken from the proof and not from the frame, so an agent can't choose its establishment.
        registered.entreprise = proof->entreprise;
        registered.label = textOf(member(frame, "label"));
        registered.platform = textOf(member(frame, "platform"));
        registered.printers = textList(member(frame, "printers"));
        registered.socket = socket;
        // One connection per agent: a newer one replaces the older.
        for (qsizetype i = m_agents.size() - 1; i >= 0; --i) {
            // The loop runs backwards so that removeAt doesn't shift an entry that is still to be
            // visited.
            if (m_agents[i].agentId != agentId)
                continue;
            // A second hello on the same socket only replaces the entry; closing here would cut
            // the connection that has just been accepted.
            if (m_agents[i].socket && m_agents[i].socket != socket)
                m_agents[i].socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("replaced"));
            m_agents.removeAt(i);
        }
        m_agents.append(registered);
        ack["ok"] = true;
        ack["agent_id"] = jsonString(agentId);
        sendFrame(socket, ack);
        Q_EMIT agentRegistered(agentId);
        return;
    }

    Agent *agent = connectedAgent(socket);
    if (!agent)
        return; // nothing before an accepted hello
    if (type == QLatin1String("printer_inventory")) {
        // The list sent replaces the former one as a whole, so a printer left out of it is gone.
        agent->printers = textList(member(frame, "printers"));
    } else if (type == QLatin1String("job_ack")) {
        const QString jobId = textOf(member(frame, "job_id"));
        for (Job &job : m_jobs) {
            // An acknowledgement counts only from the agent the job was addressed to.
            if (job.jobId != jobId || job.agentId != agent->agentId)
                continue;
            Ack ack{textOf(member(frame, "status")), textOf(member(frame, "message"))};
            // Stored before the signal, so a listener that looks the job up already finds this
            // acknowledgement.
            job.acks.append(ack);
            Q_EMIT acknowledged(jobId, ack.status, ack.message);
        }
    }
}

// The job keeps its id each time it is sent, so the agent can recognise a repeat. The count goes
// up when the frame is handed to the socket, not when the agent acknowledges it.
bool PrintRelayHub::deliver(Job &job, QString *error)
{
    const Agent *target = agent(job.agentId);
    if (!target || !target->socket || target->socket->state() != QAbstractSocket::ConnectedState) {
        *error = QStringLiteral("L’agent %1 n’est pas connecté.").arg(job.agentId);
        return false;
    }
    json::object payload;
    payload["job_id"] = jsonString(job.jobId);
    payload["agent_id"] = jsonString(job.agentId);
    payload["enterprise_id"] = job.entreprise;
    payload["protocol"] = jsonString(job.protocol);
    // Printer data can hold any byte, which JSON text can't carry directly, hence base64.
    payload["raw_base64"] = jsonString(QString::fromLatin1(job.bytes.toBase64()));
    payload["printer"] = jsonString(job.printer);
    json::object frame;
    frame["type"] = "print_job";
    frame["job"] = std::move(payload);
    sendFrame(target->socket, frame);
    ++job.deliveries;
    return true;
}

std::optional<PrintRelayHub::Job> PrintRelayHub::sendJob(const json::object &description, QString *error)
{
    Job job;
    job.entreprise = int(intOf(member(description, "entreprise")).value_or(1));
    job.agentId = textOf(member(description, "agent_id"));
    // Without a named agent, the first registered one of the establishment that has a socket is
    // taken. Whether it is really connected is checked later, in deliver.
    if (job.agentId.isEmpty()) {
        for (const Agent &candidate : m_agents) {
            if (candidate.entreprise == job.entreprise && candidate.socket) {
                job.agentId = candidate.agentId;
                break;
            }
        }
    }
    // Covers both cases: a named agent that isn't known, and a search that found none.
    const Agent *target = agent(job.agentId);
    if (!target) {
        *error = QStringLiteral("Aucun agent d’impression connecté pour l’établissement %1.").arg(job.entreprise);
        return std::nullopt;
    }
    // An agent without printers gives an empty name, as value returns a default text where an
    // index would fail.
    job.printer = textOf(member(description, "printer"), target->printers.value(0));
    job.protocol = textOf(member(description, "protocol"), QStringLiteral("escpos"));
    if (const json::value *raw = member(description, "raw_base64")) {
        // Strict decoding refuses a damaged text; the lenient default would skip the bad
        // characters and print something else. When both are present, raw_base64 wins over text.
        const auto decoded = QByteArray::fromBase64Encoding(textOf(raw).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            *error = QStringLiteral("raw_base64 n’est pas du base64.");
            return std::nullopt;
        }
        job.bytes = *decoded;
    } else {
        const json::value *text = member(description, "text");
        // Not trimmed, because leading spaces and blank lines are part of the printed layout. A
        // missing text gives a job with no bytes.
        job.bytes = text && text->is_string() ? qText(text->get_string()).toUtf8() : QByteArray();
    }
    // The counter goes up even when delivery then fails, so numbers may have gaps but don't
    // repeat.
    job.jobId = QStringLiteral("JOB-%1-%2").arg(++m_jobCounter).arg(randomHex(4, true));
    if (!deliver(job, error))
        return std::nullopt;
    // Only a job that went out is stored, already with a delivery count of 1. One that failed
    // can't be sent again with redeliver.
    m_jobs.append(job);
    return job;
}

std::optional<PrintRelayHub::Job> PrintRelayHub::redeliver(const QString &jobId, QString *error)
{
    // Iterates by reference so that the stored job's count rises, from 1 to 2 on the first repeat.
    // The caller gets a copy.
    for (Job &job : m_jobs) {
        if (job.jobId != jobId)
            continue;
        if (!deliver(job, error))
            return std::nullopt;
        return job;
    }
    *error = QStringLiteral("Travail d’impression introuvable.");
    return std::nullopt;
}

json::object PrintRelayHub::jobJson(const Job &job)
{
    json::array acks;
    for (const Ack &ack : job.acks) {
        json::object entry;
        entry["status"] = jsonString(ack.status);
        entry["message"] = jsonString(ack.message);
        acks.push_back(std::move(entry));
    }
    json::object out;
    out["job_id"] = jsonString(job.jobId);
    out["agent_id"] = jsonString(job.agentId);
    out["entreprise"] = job.entreprise;
    out["printer"] = jsonString(job.printer);
    out["protocol"] = jsonString(job.protocol);
    // Gives the size of the data, not the data itself.
    out["bytes"] = job.bytes.size();
    out["deliveries"] = job.deliveries;
    out["acks"] = std::move(acks);
    return out;
}

json::object PrintRelayHub::state() const
{
    json::array agents;
    for (const Agent &agent : m_agents) {
        json::object entry;
        entry["agent_id"] = jsonString(agent.agentId);
        entry["entreprise"] = agent.entreprise;
        entry["label"] = jsonString(agent.label);
        entry["platform"] = jsonString(agent.platform);
        entry["printers"] = jsonList(agent.printers);
        // An agent whose connection dropped stays in the list with false here, until a new hello
        // with its id replaces the entry.
        entry["connected"] = agent.socket && agent.socket->state() == QAbstractSocket::ConnectedState;
        agents.push_back(std::move(entry));
    }
    json::array jobs;
    for (const Job &job : m_jobs)
        jobs.push_back(jobJson(job));
    json::object out;
    out["agents"] = std::move(agents);
    out["jobs"] = std::move(jobs);
    return out;
}

} // namespace p4v::sandbox
