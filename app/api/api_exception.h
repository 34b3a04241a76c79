#pragma once
// The one failure of every server call: a French sentence for the user, the HTTP status when a
// reply came back, and the envelope's machine-readable status code.

#include <exception>
#include <optional>

#include <QByteArray>
#include <QString>

class P4VApiException : public std::exception {
public:
    explicit P4VApiException(QString message, std::optional<int> statusCode = std::nullopt, QString code = {})
        : message(std::move(message)), statusCode(statusCode), code(std::move(code)), m_what(this->message.toUtf8())
    {
    }

    const char *what() const noexcept override { return m_what.constData(); }

    QString message;
    std::optional<int> statusCode;
    QString code;

private:
    QByteArray m_what;
};

// What a screen tells the user of a failure: the server's sentence of a P4VApiException, else (an
// empty sentence, any other failure) the operation's own fixed one.
inline QString p4vFailureText(const std::exception_ptr &failure, const QString &fallback)
{
    try {
        std::rethrow_exception(failure);
    } catch (const P4VApiException &error) {
        return error.message.trimmed().isEmpty() ? fallback : error.message;
    } catch (...) {
        return fallback;
    }
}
