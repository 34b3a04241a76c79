#include "desktop/desktop_print_spool.h"

#include <algorithm>

#include <cups/cups.h>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "core/runtime_library.h"

namespace p4v::desktop {

namespace {

const char16_t kUnavailable[] = u"Impression indisponible.";
const char16_t kListFailed[] = u"Imprimantes Windows indisponibles.";
const char16_t kNotInstalled[] = u"Cette imprimante n’est plus installée.";
const char16_t kOpenFailed[] = u"Impossible d’ouvrir l’imprimante Windows.";
const char16_t kStartRefused[] = u"La file Windows a refusé l’impression.";
const char16_t kDocumentRefused[] = u"Le document a été refusé par la file Windows.";
const char kDocumentName[] = "PLATEVORA";

// libcups is loaded by the first print operation, not with the program: it brings GnuTLS,
// Kerberos and Avahi along, megabytes and thousands of symbol bindings before the first frame.
struct CupsLibrary {
    bool loaded = false;
    decltype(&::cupsSetServer) setServer = nullptr;
    decltype(&::cupsServer) server = nullptr;
    decltype(&::cupsEncryption) encryption = nullptr;
    decltype(&::ippPort) port = nullptr;
    decltype(&::cupsGetDests2) getDests = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::cupsLastError) lastError = nullptr;
    decltype(&::httpConnect2) connect = nullptr;
    decltype(&::httpClose) close = nullptr;
    decltype(&::cupsCreateJob) createJob = nullptr;
    decltype(&::cupsStartDocument) startDocument = nullptr;
    decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
    decltype(&::cupsFinishDocument) finishDocument = nullptr;
    decltype(&::cupsCancelJob2) cancelJob = nullptr;
};

// Loaded once, from whichever pool thread asks first; stays loaded.
const CupsLibrary &cups()
{
    const auto bindAll = [](QLibrary &file, CupsLibrary &api) {
        return p4vBindSymbol(file, api.setServer, "cupsSetServer") && p4vBindSymbol(file, api.server, "cupsServer")
            && p4vBindSymbol(file, api.encryption, "cupsEncryption") && p4vBindSymbol(file, api.port, "ippPort")
            && p4vBindSymbol(file, api.getDests, "cupsGetDests2") && p4vBindSymbol(file, api.freeDests, "cupsFreeDests")
            && p4vBindSymbol(file, api.lastError, "cupsLastError") && p4vBindSymbol(file, api.connect, "httpConnect2")
            && p4vBindSymbol(file, api.close, "httpClose") && p4vBindSymbol(file, api.createJob, "cupsCreateJob")
            && p4vBindSymbol(file, api.startDocument, "cupsStartDocument")
            && p4vBindSymbol(file, api.writeRequestData, "cupsWriteRequestData")
            && p4vBindSymbol(file, api.finishDocument, "cupsFinishDocument")
            && p4vBindSymbol(file, api.cancelJob, "cupsCancelJob2");
    };
    static const CupsLibrary library = p4vOpenRuntimeLibrary<CupsLibrary>(QStringLiteral("cups"), 2, bindAll);
    return library;
}

// libcups keeps its server and its connection per thread, and pool threads are reused: each
// operation reads the server choice afresh and drops the thread's connection when it ends.
class FreshCupsServer {
public:
    FreshCupsServer()
    {
        if (cups().loaded)
            cups().setServer(nullptr);
    }
    ~FreshCupsServer()
    {
        if (cups().loaded)
            cups().setServer(nullptr);
    }
    FreshCupsServer(const FreshCupsServer &) = delete;
    FreshCupsServer &operator=(const FreshCupsServer &) = delete;
};

bool ippFailed(ipp_status_t status)
{
    return status > IPP_STATUS_OK_EVENTS_COMPLETE;
}

CupsPrinterList listQueues()
{
    const CupsLibrary &api = cups();
    CupsPrinterList list;
    if (!api.loaded) {
        list.error = QString::fromUtf16(kListFailed);
        return list;
    }
    cups_dest_t *dests = nullptr;
    const int count = api.getDests(CUPS_HTTP_DEFAULT, &dests);
    // No queue at all answers "not found"; a scheduler out of reach answers another error.
    if (count == 0 && ippFailed(api.lastError()) && api.lastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        api.freeDests(count, dests);
        list.error = QString::fromUtf16(kListFailed);
        return list;
    }
    for (int i = 0; i < count; ++i) {
        // Instances are option sets of a queue, not printers of their own.
        if (dests[i].instance || !dests[i].name)
            continue;
        list.names << QString::fromUtf8(dests[i].name);
    }
    api.freeDests(count, dests);
    std::sort(list.names.begin(), list.names.end());
    return list;
}

} // namespace

CupsPrinterList cupsPrinters()
{
    FreshCupsServer server;
    return listQueues();
}

QString spoolCups(const QString &printer, const QByteArray &bytes)
{
    FreshCupsServer server;
    const CupsPrinterList installed = listQueues();
    if (!installed.error.isEmpty())
        return installed.error;
    // Only a name the scheduler itself listed, compared exactly, ever reaches libcups.
    if (!installed.names.contains(printer))
        return QString::fromUtf16(kNotInstalled);

    const CupsLibrary &api = cups();
    http_t *http = api.connect(api.server(), api.port(), nullptr, AF_UNSPEC, api.encryption(), 1, 30000, nullptr);
    if (!http)
        return QString::fromUtf16(kOpenFailed);
    const QByteArray name = printer.toUtf8();
    QString error;
    const int job = api.createJob(http, name.constData(), kDocumentName, 0, nullptr);
    if (job == 0) {
        error = QString::fromUtf16(kStartRefused);
    } else if (api.startDocument(http, name.constData(), job, kDocumentName, CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        error = QString::fromUtf16(kStartRefused);
    } else {
        const bool written = api.writeRequestData(http, bytes.constData(), size_t(bytes.size())) == HTTP_STATUS_CONTINUE;
        // The request is finished either way so that the scheduler answers it.
        const bool finished = !ippFailed(api.finishDocument(http, name.constData()));
        if (!written || !finished)
            error = QString::fromUtf16(kDocumentRefused);
    }
    api.close(http);
    // A job that was created and then refused does not stay in the queue.
    if (job != 0 && !error.isEmpty())
        api.cancelJob(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
    return error;
}

} // namespace p4v::desktop

QCoro::Task<QStringList> CupsPrinterBackend::listDesktopPrinters()
{
    const p4v::desktop::CupsPrinterList list = co_await QtConcurrent::run(&p4v::desktop::cupsPrinters);
    if (!list.error.isEmpty())
        throw DesktopPrintStateError(list.error);
    co_return list.names;
}

QCoro::Task<> CupsPrinterBackend::spoolDesktopPrint(QString printer, QByteArray bytes)
{
    if (printer.isEmpty() || bytes.isEmpty())
        throw DesktopPrintStateError(QString::fromUtf16(p4v::desktop::kUnavailable));
    const QString error = co_await QtConcurrent::run(&p4v::desktop::spoolCups, printer, bytes);
    if (!error.isEmpty())
        throw DesktopPrintStateError(error);
}
