#pragma once
// The add/edit dialog of one printer of the establishment's printer directory: its print
// method, the Expedy keys, the relay printer chosen among the printers of the computers running
// the print relay, the network address with its test print, the printer language and paper, the
// kitchen zone and the documents it prints. A save or delete closes it with the server's answer.

#include <memory>
#include <optional>
#include <vector>

#include <boost/json/object.hpp>
#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>

#include "api/preparation_zone.h"
#include "core/site_dialog.h"
#include "settings/printer_directory_rules.h"

class ModalAlertBanner;
class P4VMobileApiClient;
class QLabel;
class SettingsIconButton;
class SettingsPrintCheck;
class SettingsSelect;
class SolidSiteBtn;

// What a successful save or delete closes the dialog with.
struct CompanyPrinterDialogResult {
    boost::json::object data; // the directory answer
    QString message;
};

class CompanyPrinterDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    // printer: the entry edited, none for a new printer. The result goes to result before the
    // dialog closes with true.
    CompanyPrinterDialog(std::shared_ptr<P4VMobileApiClient> client, std::optional<boost::json::object> printer,
                         bool configured, std::vector<PreparationZone> zones,
                         std::shared_ptr<std::optional<CompanyPrinterDialogResult>> result, QWidget *parent = nullptr);

    // ---- operations (also for tests)
    QCoro::Task<> submit(bool remove);
    QCoro::Task<> loadRelayPrinters();
    QCoro::Task<> testIp();
    void chooseMode(const QString &mode);
    void toggleType(const QString &type);
    void chooseRelayPrinter(const QString &key);

    // ---- state
    bool legacyAgent() const;
    // The form as it is now, with the fields' texts.
    settings::PrinterForm form() const;
    P4VForm currentProtocolFields() const { return settings::protocolFields(form()); }
    settings::RelayPrinterOptions relayOptions() const;
    bool saving() const { return m_saving; }
    bool testing() const { return m_testing; }
    bool loadingRelays() const { return m_loadingRelays; }
    QString relayError() const { return m_relayError; }
    QString status() const { return m_status; }
    bool statusIsError() const { return m_statusIsError; }
    WhiteField *field(const QString &key) const { return m_fields.value(key); }

private:
    static Options frame(bool editing, QWidget *body, QWidget *footer);
    void build();
    QWidget *textField(const QString &key, const QString &label, const QString &hint = {},
                       Qt::InputMethodHints keyboard = Qt::ImhNone, bool secret = false);
    void render();
    void setStatus(const QString &status, bool isError);

    std::shared_ptr<P4VMobileApiClient> m_client;
    boost::json::object m_entry; // empty for a new printer
    bool m_editing = false;
    bool m_configured = false;
    std::vector<PreparationZone> m_zones;
    std::shared_ptr<std::optional<CompanyPrinterDialogResult>> m_result;

    // State
    settings::PrinterForm m_form; // choices; the texts live in the fields
    std::optional<settings::RelayAgent> m_localAgent;
    std::vector<settings::RelayAgent> m_relayAgents;
    bool m_loadingRelays = false;
    QString m_relayError;
    bool m_saving = false;
    bool m_testing = false;
    QString m_status;
    bool m_statusIsError = false;

    // Views
    QMap<QString, WhiteField *> m_fields;
    QList<SettingsPrintCheck *> m_methodRows;
    QList<SettingsPrintCheck *> m_documentRows;
    QWidget *m_expedyBlock = nullptr;
    QWidget *m_agentBlock = nullptr;
    QWidget *m_channelBlock = nullptr;
    QWidget *m_ipBlock = nullptr;
    QWidget *m_protocolBlock = nullptr;
    QWidget *m_labelHeightRow = nullptr;
    QWidget *m_labelGapRow = nullptr;
    SettingsSelect *m_relaySelect = nullptr;
    SettingsIconButton *m_relayRefresh = nullptr;
    QLabel *m_relayNote = nullptr;
    SettingsSelect *m_channelSelect = nullptr;
    SettingsSelect *m_protocolSelect = nullptr;
    SettingsSelect *m_dpiSelect = nullptr;
    SettingsSelect *m_zoneSelect = nullptr;
    ModalAlertBanner *m_statusBox = nullptr;
    SolidSiteBtn *m_deleteButton = nullptr;
    SolidSiteBtn *m_testButton = nullptr;
    SolidSiteBtn *m_submitButton = nullptr;
};
