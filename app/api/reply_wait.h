#pragma once
// Step-by-step reads of a QNetworkReply with a time limit per step: the request written, the
// response head, the next chunk of the body. For downloads that keep raw bytes or headers, which
// the shared exchange does not.

#include <chrono>
#include <coroutine>
#include <utility>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>

namespace p4v::detail {

enum class ReplyStage { Sent, Head, Chunk };

// co_await ReplyWait(reply, stage, limit): true when the step came, false when the limit passed
// first. A finished reply ends every wait at once.
class ReplyWait {
public:
    ReplyWait(QNetworkReply *reply, ReplyStage stage, std::chrono::milliseconds limit)
        : m_reply(reply), m_stage(stage), m_limit(limit)
    {
    }
    // Copied only before it waits, while it holds nothing.
    ReplyWait(const ReplyWait &) = default;
    // A coroutine destroyed while it waits must not be resumed by the reply's later signals.
    ~ReplyWait() { release(); }

    bool await_ready() const
    {
        if (m_reply->isFinished())
            return true;
        switch (m_stage) {
        case ReplyStage::Head:
            return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        case ReplyStage::Chunk:
            return m_reply->bytesAvailable() > 0;
        default:
            return false;
        }
    }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_guard = new QObject(m_reply);
        QObject::connect(m_reply, &QNetworkReply::finished, m_guard, [this] { resume(false); });
        if (m_stage == ReplyStage::Sent)
            QObject::connect(m_reply, &QNetworkReply::requestSent, m_guard, [this] { resume(false); });
        if (m_stage == ReplyStage::Head) {
            QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_guard, [this] {
                if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                    resume(false);
            });
        }
        if (m_stage == ReplyStage::Chunk)
            QObject::connect(m_reply, &QNetworkReply::readyRead, m_guard, [this] { resume(false); });
        m_timer = new QTimer(m_guard);
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, m_guard, [this] { resume(true); });
        m_timer->start(m_limit);
    }

    bool await_resume() const { return !m_timedOut; }

private:
    void release()
    {
        if (!m_guard)
            return;
        m_timer->stop();
        QObject::disconnect(m_timer, nullptr, m_guard, nullptr);
        QObject::disconnect(m_reply, nullptr, m_guard, nullptr);
        m_guard->deleteLater();
        m_guard = nullptr;
        m_timer = nullptr;
    }

    void resume(bool timedOut)
    {
        if (!m_handle)
            return;
        m_timedOut = timedOut;
        release();
        std::exchange(m_handle, {}).resume();
    }

    QNetworkReply *m_reply;
    ReplyStage m_stage;
    std::chrono::milliseconds m_limit;
    std::coroutine_handle<> m_handle;
    QObject *m_guard = nullptr;
    QTimer *m_timer = nullptr;
    bool m_timedOut = false;
};

// Owner of a reply read step by step: aborts it when still running, deletes it later.
struct ReplyCloser {
    void operator()(QNetworkReply *reply) const
    {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

} // namespace p4v::detail
