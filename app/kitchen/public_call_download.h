#pragma once
// Every HTTP request of the public call screen: on the screen's own network manager, with no
// header of the signed-in session, no redirect followed, a time limit for each step (the
// connection, the response head, every chunk of the body) and a cap on the body's bytes.

#include <chrono>
#include <memory>
#include <stdexcept>

#include <QByteArray>
#include <QUrl>

#include <QCoroTask>

class QNetworkAccessManager;

// A failed download; the text says which step failed.
class PublicCallDownloadError : public std::runtime_error {
public:
    enum class Kind { transport, timeout, http, format };
    PublicCallDownloadError(Kind kind, const char *text) : std::runtime_error(text), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

inline constexpr qint64 kPublicCallDefaultMaxBytes = 6 * 1024 * 1024;

// The body's bytes of a 2xx answer no longer than maxBytes (0: the body must be empty).
QCoro::Task<QByteArray> publicCallDownload(std::shared_ptr<QNetworkAccessManager> network, QUrl url, qint64 maxBytes,
                                           QByteArray method, std::chrono::milliseconds timeout);
