// Support, help, customer and loyalty endpoints.
#include <algorithm>

#include <boost/json/object.hpp>

#include "api/crm_records.h"
#include "api/mobile_api_client.h"
#include "api/support_records.h"
#include "core/readers.h"

namespace json = boost::json;

namespace {

// Unpaired surrogates replaced, then trimmed.
QString cleaned(const QString &text)
{
    return p4vTrim(P4VMobileApiClient::sanitizeUtf16(text));
}

// For JSON bodies. Query and form values use cleaned directly, because they are not JSON strings.
json::string cleanedJson(const QString &text)
{
    return P4VMobileApiClient::jsonText(cleaned(text));
}

// Free texts typed into tickets travel as base64 of their UTF-8 bytes.
json::string base64Field(const QString &text)
{
    // "Été" is C3 89 74 C3 A9 in UTF-8 and becomes "w4l0w6k=". Cleaning comes first, since an
    // encoded text can no longer be trimmed; an empty text stays empty.
    const QByteArray encoded = cleaned(text).toUtf8().toBase64();
    // The length is passed explicitly, and the result holds its own characters, because encoded is
    // gone once the function returns.
    return json::string(json::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())));
}

P4VRequestOptions jsonBody(json::object body)
{
    P4VRequestOptions options;
    options.body = std::move(body);
    return options;
}

} // namespace

// Blank filters are left out: status open with search abc gives ?st=open&q=abc, and two blanks
// give the bare path with no question mark.
QCoro::Task<P4VSupportTicketsResult> P4VMobileApiClient::fetchSupportTickets(QString search, QString status)
{
    P4VForm query;
    const QString statusFilter = p4vTrim(status);
    const QString text = p4vTrim(search);
    if (!statusFilter.isEmpty())
        query.emplace_back(QStringLiteral("st"), statusFilter);
    if (!text.isEmpty())
        query.emplace_back(QStringLiteral("q"), text);
    QString path = QStringLiteral("/support_tickets.php");
    if (!query.empty())
        path += QLatin1Char('?') + p4vEncodeForm(query);
    const auto result = co_await request(QStringLiteral("GET"), path);
    co_return P4VSupportTicketsResult::fromApiJson(asMapStatic(result.data));
}

// The code is cleaned and then form-encoded, so characters such as & cannot break up the query. An
// empty code is not stopped here.
QCoro::Task<P4VSupportTicketDetailResult> P4VMobileApiClient::fetchSupportTicketDetail(QString code)
{
    const P4VForm query{{QStringLiteral("ticket"), cleaned(code)}};
    const QString path = QStringLiteral("/support_tickets.php?") + p4vEncodeForm(query);
    const auto result = co_await request(QStringLiteral("GET"), path);
    co_return P4VSupportTicketDetailResult::fromApiJson(asMapStatic(result.data));
}

// The parameters are in alphabetical order, not in order of use, and all are QString, so two
// swapped arguments compile without a warning. Check calls against this list.
QCoro::Task<> P4VMobileApiClient::createSupportTicket(QString attachmentBase64, QString attachmentMime,
                                                      QString attachmentName, QString category, QString message,
                                                      QString priority, QString subject)
{
    json::object body;
    // Subject and message use the encoded form and keys ending in _b64; category, priority and the
    // attachment's name and type go as plain text.
    body["subject_b64"] = base64Field(subject);
    body["category"] = cleanedJson(category);
    body["priority"] = cleanedJson(priority);
    body["message_b64"] = base64Field(message);
    body["attachment_name"] = cleanedJson(attachmentName);
    body["attachment_mime"] = cleanedJson(attachmentMime);
    // The caller has already encoded the attachment, so it is neither trimmed nor encoded again.
    // The three attachment keys are sent even when there is no attachment.
    body["attachment_base64"] = jsonText(attachmentBase64);
    co_await request(QStringLiteral("POST"), QStringLiteral("/support_tickets.php"), jsonBody(std::move(body)));
}

// Posts to the same path as createSupportTicket. The action key marks a reply to an existing
// ticket; creation sends no action.
QCoro::Task<> P4VMobileApiClient::replySupportTicket(QString attachmentBase64, QString attachmentMime,
                                                     QString attachmentName, QString code, QString message)
{
    json::object body;
    body["action"] = "reply";
    body["ticket_code"] = cleanedJson(code);
    body["message_b64"] = base64Field(message);
    body["attachment_name"] = cleanedJson(attachmentName);
    body["attachment_mime"] = cleanedJson(attachmentMime);
    body["attachment_base64"] = jsonText(attachmentBase64);
    co_await request(QStringLiteral("POST"), QStringLiteral("/support_tickets.php"), jsonBody(std::move(body)));
}

// The status is cleaned but not compared with a list of known values.
QCoro::Task<> P4VMobileApiClient::updateSupportTicketStatus(QString code, QString status)
{
    json::object body;
    body["action"] = "status";
    body["ticket_code"] = cleanedJson(code);
    body["status"] = cleanedJson(status);
    co_await request(QStringLiteral("POST"), QStringLiteral("/support_tickets.php"), jsonBody(std::move(body)));
}

QCoro::Task<P4VSupportCodePayload> P4VMobileApiClient::fetchSupportCode(QString action)
{
    json::object body;
    // Anything but generate_manual, compared without case or outer blanks, becomes status, so a
    // mistyped action cannot ask for a new code.
    body["action"] = p4vTrim(action).toLower() == QLatin1String("generate_manual") ? "generate_manual" : "status";
    const auto result
        = co_await request(QStringLiteral("POST"), QStringLiteral("/support_code.php"), jsonBody(std::move(body)));
    co_return P4VSupportCodePayload::fromApiJson(asMapStatic(result.data));
}

QCoro::Task<std::vector<json::object>> P4VMobileApiClient::fetchHelpCenter()
{
    const auto result = co_await request(QStringLiteral("GET"), QStringLiteral("/help_center.php"));
    // Points into result.data, so result has to stay alive until the list has been built. Without
    // topics the list is simply empty.
    const json::value *topics = asMapStatic(result.data).if_contains("topics");
    std::vector<json::object> list;
    if (topics)
        list = p4vMapList(*topics);
    co_return list;
}

// One request with a limit of 600 and no search text.
QCoro::Task<P4VCustomersResult> P4VMobileApiClient::fetchCrmCustomers()
{
    const auto result = co_await request(QStringLiteral("GET"), QStringLiteral("/customers.php?limit=600"));
    co_return P4VCustomersResult::fromApiJson(asMapStatic(result.data));
}

QCoro::Task<P4VCustomerDetail> P4VMobileApiClient::fetchCrmCustomer(long long customerId)
{
    const auto result = co_await request(QStringLiteral("GET"),
                                         QStringLiteral("/customer_detail.php?id=") + QString::number(customerId));
    co_return P4VCustomerDetail::fromApiJson(asMapStatic(result.data));
}

// Sent as a form, not as JSON. All ten fields go out even when blank, so the caller must pass a
// complete record: a field left unfilled is submitted as empty.
QCoro::Task<P4VCustomerDetail> P4VMobileApiClient::saveCrmCustomer(AppCustomer customer)
{
    const P4VForm form{{QStringLiteral("id"), QString::number(customer.id)},
                       {QStringLiteral("first_name"), cleaned(customer.firstName)},
                       {QStringLiteral("last_name"), cleaned(customer.lastName)},
                       {QStringLiteral("phone"), cleaned(customer.phone)},
                       {QStringLiteral("email"), cleaned(customer.email)},
                       {QStringLiteral("adresse"), cleaned(customer.adresse)},
                       {QStringLiteral("complement"), cleaned(customer.complement)},
                       {QStringLiteral("zip"), cleaned(customer.zip)},
                       {QStringLiteral("city"), cleaned(customer.city)},
                       {QStringLiteral("pays"), cleaned(customer.pays)}};
    const auto result = co_await requestForm(form, QStringLiteral("/customer_detail.php"));
    co_return P4VCustomerDetail::fromApiJson(asMapStatic(result.data));
}

QCoro::Task<P4VLoyaltyConfigData> P4VMobileApiClient::fetchLoyaltyConfig()
{
    const auto result = co_await request(QStringLiteral("GET"), QStringLiteral("/loyalty.php"));
    co_return P4VLoyaltyConfigData::fromApiJson(asMapStatic(result.data));
}

// The reward is named by its article, and the id is fixed at 0; deleteLoyaltyReward works with the
// reward's own id instead.
QCoro::Task<P4VLoyaltyConfigData> P4VMobileApiClient::saveLoyaltyReward(long long articleId, long long pointsRequired)
{
    json::object body;
    body["action"] = "reward";
    body["id"] = 0;
    body["article_id"] = static_cast<std::int64_t>(articleId);
    // Kept between 1 and 999999999: a request for 0 points is sent as 1, so a reward is never
    // submitted as free.
    body["points_required"] = static_cast<std::int64_t>(std::clamp<long long>(pointsRequired, 1, 999'999'999));
    const auto result = co_await request(QStringLiteral("POST"), QStringLiteral("/loyalty.php"), jsonBody(std::move(body)));
    co_return P4VLoyaltyConfigData::fromApiJson(asMapStatic(result.data));
}

// Takes the id of the reward, not of the article it gives. Both are plain integers, so a mix-up
// compiles.
QCoro::Task<P4VLoyaltyConfigData> P4VMobileApiClient::deleteLoyaltyReward(long long rewardId)
{
    json::object body;
    body["action"] = "delete_reward";
    body["id"] = static_cast<std::int64_t>(rewardId);
    const auto result = co_await request(QStringLiteral("POST"), QStringLiteral("/loyalty.php"), jsonBody(std::move(body)));
    co_return P4VLoyaltyConfigData::fromApiJson(asMapStatic(result.data));
}

QCoro::Task<P4VLoyaltyConfigData> P4VMobileApiClient::saveLoyaltySettings(long long pointsPerEuro)
{
    json::object body;
    body["action"] = "settings";
    // Zero is allowed here, unlike for a reward's points; -5 becomes 0 and 2000000 becomes 999999.
    body["points_per_euro"] = static_cast<std::int64_t>(std::clamp<long long>(pointsPerEuro, 0, 999'999));
    const auto result = co_await request(QStringLiteral("POST"), QStringLiteral("/loyalty.php"), jsonBody(std::move(body)));
    // The loyalty calls all return the configuration read from the reply, so a screen can replace
    // its state after a change without fetching again.
    co_return P4VLoyaltyConfigData::fromApiJson(asMapStatic(result.data));
}
