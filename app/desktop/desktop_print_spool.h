#pragma once
// This computer's printers as the print relay sees them: the sorted list of queue names and the
// spooling of one raw job (ESC/POS, TSPL or ZPL bytes, untouched) to one of them. On Linux the
// spooler is CUPS; every libcups call blocks, so each operation runs in a pool thread that gets
// its inputs by value and hands back only its result or its failure text.

#include <exception>

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

// A failure whose French text goes back to the server unchanged (the job's acknowledgement).
class DesktopPrintStateError : public std::exception {
public:
    explicit DesktopPrintStateError(QString message) : message(std::move(message)), m_what(this->message.toUtf8()) {}
    const char *what() const noexcept override { return m_what.constData(); }

    QString message;

private:
    QByteArray m_what;
};

// The two spooler operations; tests put a fake in their place.
class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    // Queue names, ascending by UTF-16 code units. No printer: an empty list. Throws
    // DesktopPrintStateError when the spooler cannot be asked.
    virtual QCoro::Task<QStringList> listDesktopPrinters() = 0;
    // Completes when the job was handed to the spooler; throws DesktopPrintStateError.
    virtual QCoro::Task<> spoolDesktopPrint(QString printer, QByteArray bytes) = 0;
};

// The scheduler libcups finds (CUPS_SERVER, client.conf, else the local one), asked again by
// every operation.
class CupsPrinterBackend : public PrinterBackend {
public:
    QCoro::Task<QStringList> listDesktopPrinters() override;
    QCoro::Task<> spoolDesktopPrint(QString printer, QByteArray bytes) override;
};

namespace p4v::desktop {

// What a worker thread hands back: its result, or the failure text (empty: success).
struct CupsPrinterList {
    QStringList names;
    QString error;
};

// The blocking halves, run inside the worker.
CupsPrinterList cupsPrinters();
QString spoolCups(const QString &printer, const QByteArray &bytes);

} // namespace p4v::desktop
