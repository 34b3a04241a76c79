// Print requests, the printer directory and the dispatch of the server's print plans.

#include <limits>
#include <map>
#include <memory>

#include <boost/json/serialize.hpp>
#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "api/device_print.h"
#include "api/mobile_api_client.h"
#include "api/order_endpoints_detail.h"
#include "api/order_endpoints_types.h"
#include "api/raw_print.h"
#include "core/readers.h"

using p4v::detail::jsonField;
using p4v::detail::jsonString;

namespace {

const QString kInvalidTicketUrl = QStringLiteral("URL de ticket invalide.");
const QString kIllegible = QStringLiteral("Contenu du ticket illisible.");

// Base64 text or an address that cannot be decoded.
struct Illegible {};

QByteArray decodeBase64(const QString &text)
{
    // Without the abort flag Qt skips characters outside the alphabet and still returns bytes, so
    // a damaged ticket would reach the printer as if it were whole. Empty text is valid and
    // decodes to no bytes, which is why loadTicket and fetchIpPrinterTestTicket test for it first.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding
                                                                      | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw Illegible{};
    // A member of a local object is not moved implicitly on return, hence the explicit move.
    return std::move(decoded.decoded);
}

// The reason of one failed printer or window, as its warning line shows it.
QString failureReason(const std::exception_ptr &failure)
{
    // Rethrowing is the way to sort a stored exception by type. The pointer must not be null,
    // which attempt() ensures by returning earlier when nothing failed. Only the text of a
    // P4VApiException is shown as it stands; other types get a fixed sentence.
    try {
        std::rethrow_exception(failure);
    } catch (const P4VApiException &error) {
        return error.message;
    } catch (const Illegible &) {
        return kIllegible;
    } catch (...) {
        return QStringLiteral("Envoi du ticket impossible.");
    }
}

// Scheme, host and port, the port written out even when it is the scheme's default, so that
// "https://h/…" and "https://h:443/…" compare equal.
QString comparableOrigin(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const int fallback = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower() + QLatin1Char(':')
        + QString::number(url.port(fallback));
}

QString origin(const QUrl &url)
{
    // Unlike comparableOrigin, this keeps the port only if it was written, and the result is meant
    // to be extended with a path rather than compared.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

QString lastSegment(const QUrl &url)
{
    // The encoded path keeps "%2F" from counting as a separator. Without any slash lastIndexOf
    // gives -1, so mid(0) returns the whole path; a path ending in a slash gives an empty segment,
    // which matches none of the accepted views.
    const QString path = url.path(QUrl::FullyEncoded);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A width written with at least one fractional digit (80 → "80.0").
QString widthText(double width)
{
    return p4vTextForm(boost::json::value(width));
}

QStringList textsOf(const boost::json::value &list, bool anyValue)
{
    // Anything but an array counts as an empty list. With `anyValue` false, items that are not
    // strings are dropped; with true they are kept in their text form.
    QStringList texts;
    if (!list.is_array())
        return texts;
    for (const auto &item : list.get_array()) {
        if (item.is_string())
            texts << p4vString(item);
        else if (anyValue)
            texts << p4vTextForm(item);
    }
    return texts;
}

boost::json::value profileValue(const std::optional<boost::json::object> &profile)
{
    // A missing profile is sent as an explicit null, so the field is present in the body either
    // way.
    return profile ? boost::json::value(*profile) : boost::json::value(nullptr);
}

QString kindLabel(const QString &kind)
{
    if (kind == QLatin1String("preparation"))
        return QStringLiteral("Préparation");
    if (kind == QLatin1String("haccp"))
        return QStringLiteral("HACCP");
    // Every other kind, "receipt" included, falls through to this label.
    return QStringLiteral("Caisse");
}

// Runs one print and answers its failure reason, or nothing when it printed.
QCoro::Task<std::optional<QString>> attempt(QCoro::Task<> print)
{
    // Turning the exception into a value lets the loops over printers and windows carry on after
    // one of them fails. QCoro tasks start running when they are created, so the print passed in
    // may already be under way, or even finished, when it is awaited here.
    std::exception_ptr failure;
    try {
        co_await std::move(print);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return std::nullopt;
    co_return failureReason(failure);
}

QCoro::Task<> sendJob(QString host, std::int64_t port, std::function<QByteArray()> bytes)
{
    // The bytes are produced inside this coroutine on purpose: if bytes() throws, the exception is
    // stored in the task and attempt() reports it as this printer's reason, instead of it escaping
    // from the loop that starts the jobs.
    co_await p4vSendRawPrintJob(std::move(host), port, bytes());
}

} // namespace

namespace p4v::detail {

QString cleanText(const QString &text)
{
    return p4vTrim(P4VMobileApiClient::sanitizeUtf16(text));
}

QString editedQuery(const QString &rawQuery, const QStringList &removed, const P4VForm &set)
{
    // Parts that are neither removed nor set are copied as they are, without decoding and encoding
    // them again. With "a=1&token=x&format=pdf&format=z", `token` removed and format=escpos set,
    // the result is "a=1&format=escpos": the first `format` is replaced in place and the second is
    // dropped.
    QStringList parts;
    std::vector<bool> placed(set.size(), false);
    const auto keyOf = [](const QString &part) {
        const QString raw = part.section(QLatin1Char('='), 0, 0);
        // The plus sign is turned into a space before percent-decoding; the other way round, an
        // encoded "%2B" would end up as a space too.
        return QUrl::fromPercentEncoding(QString(raw).replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
    };
    for (const QString &part : rawQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString key = keyOf(part);
        // Removal is tested first. A key that is both removed and set therefore loses its old
        // place and is appended at the end with the new value.
        if (removed.contains(key))
            continue;
        bool replaced = false;
        for (std::size_t i = 0; i < set.size(); ++i) {
            if (set[i].first != key)
                continue;
            replaced = true;
            if (!placed[i]) {
                parts << p4vEncodeForm({set[i]});
                placed[i] = true;
            }
        }
        if (!replaced)
            parts << part;
    }
    // Keys that did not occur in the query are appended in the order of `set`, so each entry of
    // `set` is written once.
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (!placed[i])
            parts << p4vEncodeForm({set[i]});
    }
    return parts.join(QLatin1Char('&'));
}

} // namespace p4v::detail

// ---- Print plans ----------------------------------------------------------------------------

std::optional<QString> P4VMobileApiClient::ticketPrintWarning(const QStringList &errors, std::int64_t printed)
{
    // The outcome depends on both values. No errors means no warning, whatever the count. With two
    // printers and one failure the text is returned as a warning; if both failed, `printed` is 0
    // and the same text is thrown, so callers can tell a partial print from a complete failure.
    if (errors.isEmpty())
        return std::nullopt;
    const QString text = errors.join(QLatin1Char('\n'));
    if (printed != 0)
        return text;
    throw P4VApiException(text);
}

QCoro::Task<std::optional<QString>> P4VMobileApiClient::handleTicketPrint(boost::json::object plan)
{
    // The plan is a by-value parameter and so lives in the coroutine's frame, where it survives
    // every await below. `mode` then selects one of three paths: "directory", "ip", or the
    // device's own print handling for anything else.
    const QString mode = p4vString(jsonField(plan, "mode"));
    const QString printUrl = p4vString(jsonField(plan, "print_url"));
    const QUrl base(m_baseUrl);

    // The ESC/POS ticket of one paper width, from the ticket view the plan names.
    const auto loadTicket = [this, printUrl, base](double paperWidth) -> QCoro::Task<QByteArray> {
        // The captures belong to the closure, not to the frame of the coroutine it starts, so
        // loadTicket has to outlive its tasks. It does, because the "ip" path awaits every load
        // before this method goes on.
        const QUrl url(printUrl, QUrl::StrictMode);
        const QString segment = lastSegment(url);
        // The whole path must equal the base path plus one of the two view names: with a base path
        // of "/api", "/api/ticket_caisse_print_view.php" passes and
        // "/other/ticket_caisse_print_view.php" does not. Afterwards only the segment and the
        // query are used, and request() is given a relative path.
        if (!url.isValid()
            || (segment != QLatin1String("ticket_caisse_print_view.php")
                && segment != QLatin1String("ticket_preparation_print_view.php"))
            || url.path(QUrl::FullyEncoded) != base.path(QUrl::FullyEncoded) + QLatin1Char('/') + segment)
            throw P4VApiException(kInvalidTicketUrl);
        P4VForm set{{QStringLiteral("format"), QStringLiteral("escpos")}};
        // Zero stands for "no width given", so the parameter is left out rather than sent as 0.
        if (paperWidth != 0)
            set.emplace_back(QStringLiteral("paper_width"), widthText(paperWidth));
        // `token` and `autoprint` are taken out of the plan's query before it goes to request();
        // the remaining parameters select the ticket and stay as they were.
        const QString query = p4v::detail::editedQuery(url.query(QUrl::FullyEncoded),
                                                       {QStringLiteral("token"), QStringLiteral("autoprint")}, set);
        const auto reply = co_await request(QStringLiteral("GET"), QLatin1Char('/') + segment + QLatin1Char('?') + query);
        const QString text = p4vString(jsonField(asMapStatic(reply.data), "escpos_base64"));
        if (text.isEmpty())
            throw P4VApiException(QStringLiteral("Contenu du ticket indisponible."));
        try {
            co_return decodeBase64(text);
        } catch (const Illegible &) {
            // The local marker type is translated into the exception with a message, using the
            // same text that failureReason gives for it.
            throw P4VApiException(kIllegible);
        }
    };

    if (mode == QLatin1String("directory")) {
        // The plan may already contain the result of the dispatch. Only when it is missing or
        // empty are the two requests below made to obtain one.
        boost::json::object result = asMap(jsonField(plan, "directory_job"));
        if (result.empty()) {
            static const QStringList views{QStringLiteral("ticket_caisse_print_view.php"),
                                           QStringLiteral("ticket_preparation_print_view.php"),
                                           QStringLiteral("ticket_z_print_view.php"),
                                           QStringLiteral("ticket_z_periodique_print_view.php")};
            const QUrl url(printUrl, QUrl::StrictMode);
            const QString segment = lastSegment(url);
            // More views are accepted here than in loadTicket, and the origin is compared as well.
            // A relative address is refused because its host is empty.
            if (!url.isValid() || url.host().isEmpty() || comparableOrigin(url) != comparableOrigin(base) || !views.contains(segment)
                || url.path(QUrl::FullyEncoded) != base.path(QUrl::FullyEncoded) + QLatin1Char('/') + segment)
                throw P4VApiException(kInvalidTicketUrl);
            const QString query = p4v::detail::editedQuery(
                url.query(QUrl::FullyEncoded), {QStringLiteral("token"), QStringLiteral("autoprint")},
                {{QStringLiteral("print_mode"), QStringLiteral("default")}});
            // This must come first: the `message` of the page just read is the ticket that the
            // dispatch request below sends.
            const auto page = co_await request(QStringLiteral("GET"), QLatin1Char('/') + segment + QLatin1Char('?') + query);
            P4VRequestOptions options;
            boost::json::object body;
            body["ticket_url"] = jsonField(plan, "ticket_url");
            body["ticket"] = jsonField(asMapStatic(page.data), "message");
            options.body = std::move(body);
            const auto dispatched
                = co_await request(QStringLiteral("POST"), QStringLiteral("/printer_dispatch.php"), std::move(options));
            result = asMap(dispatched.data);
        }
        const auto &handled = jsonField(result, "handled");
        // Only the JSON value true passes; 1 or "true" is refused like a missing field. The check
        // stands before any raw job or window is started, so a refused result prints nothing from
        // here.
        if (!handled.is_bool() || !handled.get_bool())
            throw P4VApiException(QStringLiteral("La liste des imprimantes a changé. Relancez l’impression."));

        // Non-string entries are kept as text, so an error in an unexpected form still counts as
        // one and is shown.
        QStringList errors = textsOf(jsonField(result, "errors"), true);
        // Queued prints are reported as an error line but not added to `printed`. With one queued,
        // none dispatched and no job or window succeeding here, the final call therefore throws
        // this sentence rather than returning it.
        if (p4vInt(jsonField(result, "queued")) > 0)
            errors << QStringLiteral("Impression en attente de reconnexion du logiciel PLATEVORA.");
        // Kept wide: a server's count must not wrap to 0 (all failed) or overflow.
        std::int64_t printed = p4vInt(jsonField(result, "dispatched"));
        // The count stops at the largest value, since adding one more to a signed integer would be
        // undefined behaviour.
        const auto countPrinted = [&printed] {
            if (printed < std::numeric_limits<std::int64_t>::max())
                ++printed;
        };

        // Every raw job at once; all of them end before any window opens.
        struct Job {
            QString label;
            // Already running when it is stored; awaiting it only collects the result.
            QCoro::Task<std::optional<QString>> outcome;
        };
        std::vector<Job> jobs;
        for (const auto &job : p4vMapList(jsonField(result, "ip_jobs"))) {
            const QString host = p4vString(jsonField(job, "host"));
            QString label = p4vTrim(p4vString(jsonField(job, "name")));
            if (label.isEmpty())
                label = QStringLiteral("Imprimante ") + host;
            // Two field names are accepted for the ticket, and `bytes_base64` wins when both are
            // filled.
            QString encoded = p4vString(jsonField(job, "bytes_base64"));
            if (encoded.isEmpty())
                encoded = p4vString(jsonField(job, "escpos_base64"));
            const std::int64_t port = p4vInt(jsonField(job, "port"), 9100);
            // push_back does not wait, so one slow printer does not delay the start of the next.
            // Decoding is deferred to the lambda, which runs inside the job: bad Base64 costs this
            // printer its ticket and leaves the others alone.
            jobs.push_back({label, attempt(sendJob(host, port, [encoded] { return decodeBase64(encoded); }))});
        }
        // The results are collected in list order, so the error lines follow the server's order
        // whichever printer finishes first.
        for (auto &job : jobs) {
            if (const auto reason = co_await std::move(job.outcome))
                errors << job.label + QStringLiteral(" — ") + *reason;
            else
                countPrinted();
        }

        std::vector<boost::json::object> windows;
        // Only the JSON value true asks for a window, as for `handled`.
        const auto wantsWindow = [](const boost::json::object &job) {
            const auto &browser = jsonField(job, "browser");
            return browser.is_bool() && browser.get_bool();
        };
        // The result can itself describe a window, in addition to those in its list of preparation
        // jobs; its own window comes first.
        if (wantsWindow(result))
            windows.push_back(result);
        for (auto &item : p4vMapList(jsonField(result, "preparation_print_jobs"))) {
            if (wantsWindow(item))
                windows.push_back(std::move(item));
        }
        // Windows open one after the other: each attempt is awaited before the next starts, unlike
        // the raw jobs above.
        for (const auto &window : windows) {
            QString label = p4vTrim(p4vString(jsonField(window, "browser_name")));
            if (label.isEmpty())
                label = QStringLiteral("Impression système");
            const std::int64_t zone = p4vInt(jsonField(window, "zone_id"));
            // The lambda captures nothing and takes its values as parameters, which are copied
            // into the coroutine's frame and stay valid while it is suspended.
            const auto open = [](QString printUrl, std::int64_t zone) -> QCoro::Task<> {
                const QUrl url(printUrl);
                // This is caught by attempt() and becomes the "illegible" line under the window's
                // label.
                if (!url.isValid())
                    throw Illegible{};
                P4VForm set{{QStringLiteral("print_mode"), QStringLiteral("default")},
                            {QStringLiteral("autoprint"), QStringLiteral("1")}};
                // A missing zone reads as 0 and adds nothing. Zone 3 adds "preparation_zone_id=3"
                // and "preparation_ticket=1", replacing values the address may already hold.
                if (zone > 0) {
                    set.emplace_back(QStringLiteral("preparation_zone_id"), QString::number(zone));
                    set.emplace_back(QStringLiteral("preparation_ticket"), QStringLiteral("1"));
                }
                QUrl target = url;
                // Nothing is removed here, in contrast to the queries given to request(): the page
                // is opened by its full address, so a token in the plan's URL stays in it.
                target.setQuery(p4v::detail::editedQuery(url.query(QUrl::FullyEncoded), {}, set), QUrl::StrictMode);
                co_await p4vOpenPrintUrlOnDevice(target.toString(QUrl::FullyEncoded));
            };
            if (const auto reason = co_await attempt(open(printUrl, zone)))
                errors << label + QStringLiteral(" — ") + *reason;
            else
                countPrinted();
        }
        // By now `printed` is the server's `dispatched` count plus the raw jobs and windows that
        // succeeded here.
        co_return ticketPrintWarning(errors, printed);
    }

    if (mode == QLatin1String("ip")) {
        const auto &listed = jsonField(plan, "ip_printers");
        std::vector<boost::json::value> printers;
        // An empty or missing list falls back to the single `ip_printer` field. That leaves at
        // least one entry even when this field is missing too, so the count at the end cannot come
        // out as zero errors for zero printers.
        if (listed.is_array() && !listed.get_array().empty())
            printers.assign(listed.get_array().begin(), listed.get_array().end());
        else
            printers.push_back(jsonField(plan, "ip_printer"));
        // A ticket supplied by the plan is used for all printers regardless of their width, and
        // nothing is fetched.
        const QString escpos = p4vString(jsonField(plan, "escpos_base64"));

        struct Target {
            QString host;
            std::int64_t port = 9100;
            double width = 0;
            QString label;
        };
        std::vector<Target> targets;
        for (const auto &printer : printers) {
            const auto &map = asMapStatic(printer);
            Target target;
            target.host = p4vString(jsonField(map, "host"));
            target.port = p4vInt(jsonField(map, "port"), 9100);
            // Width 0 is the default and makes loadTicket leave `paper_width` out; printers
            // without a width share that one ticket.
            target.width = p4vDouble(jsonField(map, "paper_width"), 0);
            target.label = p4vTrim(p4vString(jsonField(map, "name")));
            // A printer without a name is identified by its address: host "bar" on the default
            // port gives "Imprimante bar:9100".
            if (target.label.isEmpty())
                target.label = QStringLiteral("Imprimante ") + target.host + QLatin1Char(':') + QString::number(target.port);
            targets.push_back(std::move(target));
        }

        // One ticket per distinct paper width, fetched at once and shared by its printers.
        std::map<double, std::shared_ptr<std::variant<QByteArray, std::exception_ptr>>> tickets;
        if (escpos.isEmpty()) {
            std::vector<std::pair<double, QCoro::Task<QByteArray>>> loads;
            for (const auto &target : targets) {
                // The null pointer stored below marks a width as taken while its load is still
                // running. For widths 80, 58 and 80 this starts two loads, and the third printer
                // finds its entry present.
                if (tickets.count(target.width))
                    continue;
                tickets[target.width] = nullptr;
                // Creating the task starts the request, so all widths load side by side before the
                // first one is awaited.
                loads.emplace_back(target.width, loadTicket(target.width));
            }
            for (auto &[width, load] : loads) {
                try {
                    tickets[width] = std::make_shared<std::variant<QByteArray, std::exception_ptr>>(co_await std::move(load));
                } catch (...) {
                    // The failure is stored as the ticket of this width, so it affects only the
                    // printers that need it. Once this loop ends, no null placeholder is left in
                    // the map, which the lambda below relies on when it dereferences the pointer.
                    tickets[width] = std::make_shared<std::variant<QByteArray, std::exception_ptr>>(std::current_exception());
                }
            }
        }

        std::vector<QCoro::Task<std::optional<QString>>> sends;
        for (const auto &target : targets) {
            std::function<QByteArray()> bytes;
            if (!escpos.isEmpty()) {
                bytes = [escpos] { return decodeBase64(escpos); };
            } else {
                // The shared pointer is captured by value, so several jobs can read the same
                // ticket. A stored load failure is thrown again within each job and thus appears
                // once under the label of every printer of that width.
                bytes = [ticket = tickets[target.width]]() -> QByteArray {
                    if (const auto *failure = std::get_if<std::exception_ptr>(ticket.get()))
                        std::rethrow_exception(*failure);
                    return std::get<QByteArray>(*ticket);
                };
            }
            // One send is added per target and in the same order; the loop below uses the shared
            // index to find the label.
            sends.push_back(attempt(sendJob(target.host, target.port, std::move(bytes))));
        }
        QStringList errors;
        for (std::size_t i = 0; i < sends.size(); ++i) {
            if (const auto reason = co_await std::move(sends[i]))
                errors << targets[i].label + QStringLiteral(" — ") + *reason;
        }
        // Each failed printer adds exactly one line, so the difference is the number that printed.
        // Three targets with one error give 2 and a warning; three errors give 0 and an exception.
        co_return ticketPrintWarning(errors, static_cast<std::int64_t>(targets.size()) - errors.size());
    }

    // This path has no count per printer. If the call throws, the exception goes to the caller;
    // once it returns, the print counts as one success, so the plan's own warnings are returned
    // and not thrown. Entries of that list that are not strings are ignored.
    co_await p4vHandlePrintPayloadForMobile(
        p4vString(jsonField(plan, "message"), QStringLiteral("Configuration d'impression invalide.")), mode, printUrl);
    co_return ticketPrintWarning(textsOf(jsonField(plan, "print_warnings"), false), 1);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::devicePrintSettings()
{
    co_return co_await P4VDevicePrintSettingsStore::load();
}

QCoro::Task<std::optional<boost::json::object>> P4VMobileApiClient::devicePrintProfile(QString kind)
{
    // The settings are kept in a local so that they exist for the whole lookup of the profile.
    const boost::json::object settings = co_await P4VDevicePrintSettingsStore::load();
    co_return p4vDevicePrintProfile(settings, kind);
}

// ---- Print requests -------------------------------------------------------------------------

QCoro::Task<boost::json::object> P4VMobileApiClient::printOrder(std::int64_t orderId)
{
    P4VPrintOrderOptions options;
    boost::json::object reply = co_await printOrder(orderId, std::move(options));
    co_return reply;
}

QCoro::Task<boost::json::object> P4VMobileApiClient::printOrder(std::int64_t orderId, P4VPrintOrderOptions options)
{
    // \z, not $: a context ending in a line feed is not a zone context.
    static const QRegularExpression zoneContext(QStringLiteral("^preparation_zone:(\\d+)\\z"));
    QString contextWord;
    std::optional<std::int64_t> zone;
    const auto match = zoneContext.match(options.context);
    // "preparation_zone:12" is split into the context word "preparation" and zone 12, sent as
    // separate fields. Any other context is only trimmed: " bar " is sent as "bar" without a zone.
    if (match.hasMatch()) {
        contextWord = QStringLiteral("preparation");
        zone = p4vIntFromText(match.captured(1));
    } else {
        contextWord = p4vTrim(options.context);
    }
    QString profileKind;
    if (contextWord == QLatin1String("preparation"))
        profileKind = QStringLiteral("preparation");
    else
        profileKind = QStringLiteral("receipt");
    // The pointer must be taken before the await. Loading the profile can suspend this coroutine,
    // and the client may be destroyed meanwhile; throwIfGone has to run before `m_printChannel` or
    // request() is touched.
    QPointer<P4VMobileApiClient> self(this);
    const auto profile = co_await devicePrintProfile(std::move(profileKind));
    throwIfGone(self);
    boost::json::object body;
    body["order_id"] = orderId;
    body["print_channel"] = p4vNormalizePrintChannel(m_printChannel);
    body["supports_ip_print"] = true;
    body["supports_printer_directory"] = true;
    body["supports_partial_print"] = true;
    // Optional values are left out when unset, whereas the profile is sent as null. `billing` is
    // sent whenever it holds a value, but `simplified` only when it is true.
    if (zone)
        body["preparation_zone_id"] = *zone;
    body["device_print_profile"] = profileValue(profile);
    if (options.paymentId)
        body["payment_id"] = *options.paymentId;
    if (options.preparationChangeId)
        body["preparation_change_id"] = *options.preparationChangeId;
    if (options.simplified)
        body["simplified"] = true;
    if (options.billing)
        body["billing"] = *options.billing;
    if (!contextWord.isEmpty())
        body["context"] = jsonString(contextWord);
    P4VRequestOptions request;
    request.body = std::move(body);
    // `this->` is required, because the local options object named `request` hides the method.
    const auto reply = co_await this->request(QStringLiteral("POST"), QStringLiteral("/order_print.php"), std::move(request));
    co_return asMap(reply.data);
}

QCoro::Task<> P4VMobileApiClient::printAfterPreparation(std::int64_t orderId, P4VPrintNoticeCallback onPrintNotice)
{
    // Not a coroutine itself: it passes on the task of the other overload, with no preparation
    // change.
    return printAfterPreparation(orderId, std::move(onPrintNotice), std::nullopt);
}

QCoro::Task<> P4VMobileApiClient::printAfterPreparation(std::int64_t orderId, P4VPrintNoticeCallback onPrintNotice,
                                                        std::optional<std::int64_t> preparationChangeId)
{
    // Runs on after the action that started it: the client may be gone by then.
    QPointer<P4VMobileApiClient> self(this);
    // Capturing the parameter by reference works because notify is used only inside this
    // coroutine, whose frame holds the callback. An empty callback silently drops the message.
    const auto notify = [&onPrintNotice](const QString &message, P4VNoticeTone tone) {
        if (onPrintNotice)
            onPrintNotice(message, tone);
    };
    try {
        P4VPrintOrderOptions options;
        options.context = QStringLiteral("preparation");
        options.preparationChangeId = preparationChangeId;
        const boost::json::object plan = co_await printOrder(orderId, std::move(options));
        // handleTicketPrint is a member and would use the destroyed client, so the print ends here
        // without a notice.
        if (!self)
            co_return;
        const auto warning = co_await handleTicketPrint(plan);
        // A warning tone means that something printed; when every printer failed,
        // handleTicketPrint throws and the handler below reports it with the danger tone.
        if (warning)
            notify(*warning, P4VNoticeTone::warning);
    } catch (const P4VApiException &error) {
        notify(error.message, P4VNoticeTone::danger);
    } catch (...) {
        // Failures become notices instead of leaving the coroutine, because
        // handlePreparationChangePrint drops the task and an exception stored in it would go
        // unseen.
        notify(QStringLiteral("Impossible d’envoyer le ticket."), P4VNoticeTone::danger);
    }
}

void P4VMobileApiClient::handlePreparationChangePrint(const boost::json::object &reply, std::int64_t orderId,
                                                      P4VPrintNoticeCallback onPrintNotice)
{
    const std::int64_t changeId = p4vInt(jsonField(asMapStatic(jsonField(reply, "preparation_change_print")), "id"));
    // A reply without this object or with an unusable id reads as 0 or less, meaning there is no
    // change to print.
    if (changeId <= 0)
        return;
    // Not awaited: the change is reported at once, the print reports through onPrintNotice.
    auto running = printAfterPreparation(orderId, std::move(onPrintNotice), changeId);
    // Destroying a QCoro task does not cancel its coroutine, which continues on its own. That is
    // why printAfterPreparation checks whether the client still exists.
    Q_UNUSED(running);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::hygienePrintLabel(QString dlc, QStringList lots, QString operatorName,
                                                                       QString printedAt, QString productName,
                                                                       QString type)
{
    using p4v::detail::cleanText;
    boost::json::array lotList;
    // Lots that are blank after cleaning are dropped: "A1" and "  " send only "A1". If none
    // remain, an empty array is sent rather than no field.
    for (const QString &lot : lots) {
        const QString cleaned = cleanText(lot);
        if (!cleaned.isEmpty())
            lotList.push_back(jsonString(cleaned));
    }
    boost::json::object body;
    body["supports_ip_print"] = true;
    body["supports_printer_directory"] = true;
    // As in printOrder, the guard is set before the profile is awaited and tested before request()
    // is called. The text parameters are held by value and can be read after the wait.
    QPointer<P4VMobileApiClient> self(this);
    body["device_print_profile"] = profileValue(co_await devicePrintProfile(QStringLiteral("haccp")));
    throwIfGone(self);
    body["type"] = jsonString(cleanText(type));
    body["product_name"] = jsonString(cleanText(productName));
    body["lots"] = std::move(lotList);
    body["dlc"] = jsonString(cleanText(dlc));
    body["operator"] = jsonString(cleanText(operatorName));
    body["printed_at"] = jsonString(cleanText(printedAt));
    P4VRequestOptions options;
    options.body = std::move(body);
    const auto reply = co_await request(QStringLiteral("POST"), QStringLiteral("/hygiene_label_print.php"), std::move(options));
    co_return asMap(reply.data);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::hygienePrintThermalLabel(QString endedAt, QString operatorName,
                                                                              QString printedAt, QString productName,
                                                                              QString startedAt, QString status,
                                                                              QString type)
{
    using p4v::detail::cleanText;
    boost::json::object body;
    body["supports_ip_print"] = true;
    body["supports_printer_directory"] = true;
    // The same guard as for the label above, set before the only await that precedes the request.
    QPointer<P4VMobileApiClient> self(this);
    body["device_print_profile"] = profileValue(co_await devicePrintProfile(QStringLiteral("haccp")));
    throwIfGone(self);
    // Blank texts are sent as empty strings here; no field is left out.
    body["type"] = jsonString(cleanText(type));
    body["product_name"] = jsonString(cleanText(productName));
    body["started_at"] = jsonString(cleanText(startedAt));
    body["ended_at"] = jsonString(cleanText(endedAt));
    body["status"] = jsonString(cleanText(status));
    body["operator"] = jsonString(cleanText(operatorName));
    body["printed_at"] = jsonString(cleanText(printedAt));
    P4VRequestOptions options;
    options.body = std::move(body);
    const auto reply
        = co_await request(QStringLiteral("POST"), QStringLiteral("/hygiene_thermal_label_print.php"), std::move(options));
    co_return asMap(reply.data);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::comptabilitePrintDispatch(QString printUrl)
{
    const QString url = p4vTrim(printUrl);
    if (url.isEmpty())
        throw P4VApiException(QStringLiteral("URL d'impression manquante."));
    boost::json::object body;
    body["print_url"] = jsonString(url);
    // The channel is read before the await, while the client still exists; the check further down
    // then protects the call to request().
    body["print_channel"] = p4vNormalizePrintChannel(m_printChannel);
    body["supports_ip_print"] = true;
    body["supports_printer_directory"] = true;
    QPointer<P4VMobileApiClient> self(this);
    body["device_print_profile"] = profileValue(co_await devicePrintProfile(QStringLiteral("receipt")));
    throwIfGone(self);
    P4VRequestOptions options;
    options.body = std::move(body);
    const auto reply
        = co_await request(QStringLiteral("POST"), QStringLiteral("/comptabilite_print_dispatch.php"), std::move(options));
    co_return asMap(reply.data);
}

QString P4VMobileApiClient::invoicePrintUrl(std::int64_t invoiceId) const
{
    // The token is tested before the invoice id, so without a session the caller gets the session
    // message even for a bad id.
    if (m_token.isEmpty())
        throw P4VApiException(QStringLiteral("Session API absente."));
    if (invoiceId < 1)
        throw P4VApiException(QStringLiteral("Facture invalide."));
    // `_ts` holds the current time in milliseconds, so calls made at different moments give
    // different addresses for the same invoice.
    const P4VForm query{{QStringLiteral("token"), m_token},
                        {QStringLiteral("id"), QString::number(invoiceId)},
                        {QStringLiteral("autoprint"), QStringLiteral("1")},
                        {QStringLiteral("print_mode"), QStringLiteral("default")},
                        {QStringLiteral("_ts"), QString::number(QDateTime::currentMSecsSinceEpoch())}};
    return origin(QUrl(m_baseUrl)) + QStringLiteral("/admin/mobile_api/facture_print_view.php?") + p4vEncodeForm(query);
}

// ---- Printer directory ----------------------------------------------------------------------

QCoro::Task<boost::json::object> P4VMobileApiClient::companyPrinters()
{
    return companyPrinters(std::nullopt);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::companyPrinters(std::optional<boost::json::object> data)
{
    boost::json::object body;
    body["action"] = "printer_directory";
    // The outer action names the directory, while the action inside `data` says what to do with
    // it. Callers that pass data must therefore include their own inner action; without data the
    // list is requested for the current channel.
    if (data) {
        body["data"] = std::move(*data);
    } else {
        boost::json::object list;
        list["action"] = "list";
        list["legacy_channel"] = m_printChannel;
        body["data"] = std::move(list);
    }
    P4VRequestOptions options;
    options.body = std::move(body);
    const auto reply = co_await request(QStringLiteral("POST"), QStringLiteral("/settings.php"), std::move(options));
    co_return asMap(reply.data);
}

QCoro::Task<std::vector<boost::json::object>> P4VMobileApiClient::desktopPrinterAgents()
{
    boost::json::object data;
    data["action"] = "relay_printers";
    // Goes through companyPrinters with its own inner action and keeps only the objects under
    // `agents`.
    const boost::json::object reply = co_await companyPrinters(std::move(data));
    co_return p4vMapList(jsonField(reply, "agents"));
}

QCoro::Task<std::optional<boost::json::object>> P4VMobileApiClient::localDesktopPrinterAgent()
{
    // The local copy shares ownership, so the relay stays alive during the await below even if the
    // member is replaced or the client goes away.
    const std::shared_ptr<P4VPrintRelay> relay = m_printRelay;
    auto *inventory = dynamic_cast<P4VPrintRelayInventory *>(relay.get());
    // The cast yields null both when there is no relay and when the relay offers no inventory, so
    // one test covers both cases.
    if (!inventory)
        co_return std::nullopt;
    co_return co_await inventory->localPrinterInventory();
}

QCoro::Task<std::vector<boost::json::object>> P4VMobileApiClient::legacyNetworkPrinters()
{
    const boost::json::object settings = co_await P4VDevicePrintSettingsStore::load();
    std::vector<boost::json::object> entries;
    // Runs parallel to `entries`: the identity at an index belongs to the entry at the same index,
    // so both lists must grow together.
    std::vector<std::string> identities;
    for (const QString &kind : {QStringLiteral("receipt"), QStringLiteral("preparation"), QStringLiteral("haccp")}) {
        const auto profile = p4vDevicePrintProfile(settings, kind);
        // Profiles that print by another method hold no network printers to list.
        if (!profile || p4vString(jsonField(*profile, "method")) != QLatin1String("ip"))
            continue;
        for (const auto &printer : p4vMapList(jsonField(*profile, "printers"))) {
            if (p4vTrim(p4vString(jsonField(printer, "host"))).isEmpty())
                continue;
            // Host, port and paper width together identify a printer, compared as JSON text. The
            // same printer under "receipt" and "haccp" gives one entry with both types, while a
            // different width gives a second entry. Since the JSON form counts, port 9100 and port
            // "9100" are different.
            const std::string identity = boost::json::serialize(boost::json::array{
                jsonField(printer, "host"), jsonField(printer, "port"), jsonField(printer, "paper_width")});
            auto found = std::find(identities.begin(), identities.end(), identity);
            std::size_t index = static_cast<std::size_t>(found - identities.begin());
            if (found == identities.end()) {
                boost::json::object entry = printer;
                entry["method"] = "ip";
                // The name from the profile is replaced by one built from the first kind that
                // lists the printer; later kinds only add to `types`. A printer found under
                // "receipt" and then "haccp" is thus called "Imprimante Caisse".
                entry["name"] = jsonString(QStringLiteral("Imprimante ") + kindLabel(kind));
                entry["types"] = boost::json::array();
                identities.push_back(identity);
                entries.push_back(std::move(entry));
                index = entries.size() - 1;
            }
            entries[index]["types"].as_array().push_back(jsonString(kind));
        }
    }
    co_return entries;
}

QCoro::Task<QByteArray> P4VMobileApiClient::fetchIpPrinterTestTicket(P4VForm printerFields, bool haccp)
{
    // The action comes first, then the caller's fields, and `haccp` only when requested; the
    // fields are added without checking for a repeated key.
    P4VForm query{{QStringLiteral("action"), QStringLiteral("ip_print_test")}};
    for (auto &field : printerFields)
        query.push_back(std::move(field));
    if (haccp)
        query.emplace_back(QStringLiteral("haccp"), QStringLiteral("1"));
    const auto reply = co_await request(QStringLiteral("GET"), QStringLiteral("/settings.php?") + p4vEncodeForm(query));
    const auto &map = asMapStatic(reply.data);
    // The same two field names in the same order of preference as for the raw jobs of a directory
    // print.
    QString text = p4vString(jsonField(map, "bytes_base64"));
    if (text.isEmpty())
        text = p4vString(jsonField(map, "escpos_base64"));
    if (text.isEmpty())
        throw P4VApiException(QStringLiteral("Ticket de test indisponible."));
    try {
        co_return decodeBase64(text);
    } catch (const Illegible &) {
        // The marker type is local to these helpers, so it is replaced by an exception with a
        // message about the test ticket before it can reach the caller.
        throw P4VApiException(QStringLiteral("Ticket de test illisible."));
    }
}
