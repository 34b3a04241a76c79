#pragma once
// The printer directory of the fake server ("printer_directory" and "ip_print_test" of
// "/settings.php"), answering as the real one does and recording each request; a print relay of
// this computer with a printer inventory; and helpers that reach the printer card and dialog.

#include <boost/json.hpp>

#include "api/order_endpoints_types.h"
#include "api/print_channel.h"
#include "settings/company_printer_dialog.h"
#include "settings/settings_print_card.h"
#include "settings/settings_registration.h"
#include "settings_test_support.h"

namespace p4v::test {

struct PrinterServer {
    json::array printers;
    bool configured = false;
    int nextId = 100;
    json::array agents;
    bool agentsFail = false;
    std::optional<FakeResponse> listAnswer;     // replaces the list's answer
    std::optional<FakeResponse> changeAnswer;   // replaces the next save's or delete's answer
    bool holdChanges = false;     // holds each save and delete
    QStringList holdActions;      // holds these actions too (answered by releaseChanges)
    QList<std::shared_ptr<Responder>> heldChanges;
    QByteArray testTicket = QByteArray("\x1b@TEST\n", 7);
    bool holdTickets = false;
    QList<std::shared_ptr<Responder>> heldTickets;

    QList<json::object> sent;       // each directory request's `data`, in order
    QList<QUrlQuery> ticketQueries; // each test ticket request's query

    void install(FakeServer &server, BusinessServer &business)
    {
        business.otherPost = [this](const RecordedRequest &, const json::object &body, std::shared_ptr<Responder> responder) {
            const json::value *data = body.if_contains("data");
            const json::object request = data && data->is_object() ? data->as_object() : json::object();
            sent.append(request);
            const QString action = textAt(request, "action");
            if (((action == u"save" || action == u"delete") && holdChanges) || holdActions.contains(action)) {
                heldChanges.append(responder);
                return;
            }
            responder->respond(answerFor(request));
        };
        business.serve(server);
        // The test ticket is answered apart so that it can be held.
        server.onDeferred("GET", "/settings.php", [this, &business](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
            if (request.query.queryItemValue(QStringLiteral("action")) != u"ip_print_test")
                return responder->respond(FakeResponse::json(business.answer()));
            ticketQueries.append(request.query);
            if (holdTickets)
                return heldTickets.append(responder);
            responder->respond(ticketAnswer());
        });
    }

    FakeResponse ticketAnswer() const
    {
        json::object out{{"ok", true}, {"bytes_base64", testTicket.toBase64().toStdString()}};
        return FakeResponse::json(QByteArray::fromStdString(json::serialize(out)));
    }

    FakeResponse directoryAnswer() const
    {
        json::object out{{"ok", true}, {"printers", printers}, {"configured", configured}};
        return FakeResponse::json(QByteArray::fromStdString(json::serialize(out)));
    }

    FakeResponse answerFor(const json::object &request)
    {
        const QString action = textAt(request, "action");
        if (action == u"list")
            return listAnswer ? *listAnswer : directoryAnswer();
        if (action == u"relay_printers") {
            if (agentsFail)
                return FakeResponse::json(R"({"ok":false,"message":"Relais hors ligne."})", 503);
            json::object out{{"ok", true}, {"agents", agents}};
            return FakeResponse::json(QByteArray::fromStdString(json::serialize(out)));
        }
        if (changeAnswer)
            return *std::exchange(changeAnswer, std::nullopt);
        const json::value id = request.contains("id") ? request.at("id") : json::value();
        const auto sameId = [&](const json::value &printer) { return printer.as_object().at("id") == id; };
        if (action == u"delete") {
            json::array kept;
            for (const json::value &printer : printers)
                if (!sameId(printer))
                    kept.push_back(printer);
            printers = kept;
        } else if (action == u"save") {
            json::object entry = request;
            entry.erase("action");
            entry.erase("legacy_ip");
            if (id.is_string() && id.as_string().empty()) {
                entry["id"] = nextId++;
                printers.push_back(entry);
            } else {
                for (json::value &printer : printers)
                    if (sameId(printer))
                        printer = entry;
            }
        }
        configured = true;
        return directoryAnswer();
    }

    void releaseChanges()
    {
        for (const auto &responder : std::exchange(heldChanges, {}))
            responder->respond(answerFor(sent.last()));
    }

    int count(const QString &action) const
    {
        int n = 0;
        for (const json::object &request : sent)
            n += textAt(request, "action") == action;
        return n;
    }
};

// This computer's print relay, with the printers it lists.
class FakePrintRelay : public P4VPrintRelay, public P4VPrintRelayInventory {
public:
    void close() override {}
    QCoro::Task<json::object> localPrinterInventory() override
    {
        ++asked;
        if (fails)
            throw std::runtime_error("spooler unavailable");
        json::array names;
        for (const QString &printer : printers)
            names.push_back(json::string(printer.toStdString()));
        co_return json::object{{"agent_id", agentId.toStdString()}, {"label", "Cet ordinateur"}, {"printers", names}};
    }
    QString agentId = QStringLiteral("desktop-1-local");
    QStringList printers;
    bool fails = false;
    int asked = 0;
};

class PrinterTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        p4vRegisterPrinterCards();
        printerServer.install(server, businessServer);
    }

    // A loaded page with its directory read.
    std::unique_ptr<SettingsBusinessTab> printersTab(SettingsBusinessTabArguments arguments = {})
    {
        auto tab = loadedTab(std::move(arguments));
        EXPECT_TRUE(waitFor([&] { return printCard(*tab) && printCard(*tab)->printersLoaded(); }))
            << "the printers did not load";
        return tab;
    }

    static SettingsPrintCard *printCard(SettingsBusinessTab &tab)
    {
        return qobject_cast<SettingsPrintCard *>(tab.card(QStringLiteral("Impression")));
    }

    // The printer dialog open over the page, nullptr when none is.
    static CompanyPrinterDialog *openDialog(QWidget *page)
    {
        P4VDialogRoute *route = topRoute(page);
        return route ? qobject_cast<CompanyPrinterDialog *>(route->content()) : nullptr;
    }

    // Opens the dialog from the card: a new printer, or the row's edit button.
    CompanyPrinterDialog *openPrinter(SettingsBusinessTab &tab, int row = -1)
    {
        SettingsPrintCard *card = printCard(tab);
        if (!card)
            return nullptr;
        if (row < 0) {
            click(card->addButton());
        } else {
            // Rows built by the last redraw show on the next turn of the loop.
            QList<SettingsIconButton *> edits;
            const bool found = waitFor([&] {
                edits.clear();
                for (SettingsIconButton *button : card->findChildren<SettingsIconButton *>())
                    if (button->toolTip() == QString::fromUtf16(u"Modifier l’imprimante") && button->isVisible())
                        edits.append(button);
                return row < edits.size();
            });
            if (!found)
                return nullptr;
            click(edits[row]);
        }
        CompanyPrinterDialog *dialog = nullptr;
        waitFor([&] { return (dialog = openDialog(&tab)) != nullptr; });
        return dialog;
    }

    // The last directory request that changed something.
    json::object lastChange() const
    {
        for (auto it = printerServer.sent.rbegin(); it != printerServer.sent.rend(); ++it)
            if (textAt(*it, "action") == u"save" || textAt(*it, "action") == u"delete")
                return *it;
        return {};
    }

    PrinterServer printerServer;
};

} // namespace p4v::test
