#pragma once
// "Relevé de température": the readings due for the HACCP equipment in the current slot, one row
// per equipment with its temperature and an optional photo, saved in one request.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include <boost/json/object.hpp>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include "core/site_dialog.h"
#include "engine/plugins.h"
#include "haccp/temperature_rules.h"

class HomeShell;
class HygienePhotoField;
class QAbstractButton;
class QLabel;
class QLineEdit;
class SolidSiteBtn;

class TemperatureReadingDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    static QString title() { return QString::fromUtf16(u"Relevé de température"); }
    static QString saveLabel() { return QStringLiteral("Enregistrer"); }
    static QString savedText() { return QString::fromUtf16(u"Relevé enregistré."); }
    static QString loadFailedText() { return QStringLiteral("Erreur de chargement."); }
    static QString saveFailedText() { return QStringLiteral("Erreur d'enregistrement."); }

    // submit: sends the save's fields; the dialog is then saving until saveFailed() or its close.
    TemperatureReadingDialog(P4VTemperatureDue due, const p4v::engine::PluginRegistry &plugins,
                             std::function<void(boost::json::object fields)> submit, QWidget *parent = nullptr);

    const P4VTemperatureDue &due() const { return m_due; }
    QString slotKey() const { return m_due.slotKey; }
    QString serviceStart() const { return m_due.serviceStart; }
    bool saving() const { return m_saving; }
    QString errorText() const { return m_errorText; }
    // The photos held, by equipment id.
    const QMap<std::int64_t, QString> &photos() const { return m_photos; }

    // Controls of the row of an equipment id (null when it has no row), the save button (null
    // when nothing is due) and the line shown when nothing is due.
    QLineEdit *temperatureField(std::int64_t id) const;
    QAbstractButton *signButton(std::int64_t id) const;
    HygienePhotoField *photoField(std::int64_t id) const;
    SolidSiteBtn *saveButton() const { return m_saveButton; }
    QString nothingDueText() const;

    // "Enregistrer": checks the readings, then sends them.
    void save();
    // The save failed: the message in red, the fields as they were.
    void saveFailed(const QString &message);

private:
    struct Row {
        QLineEdit *temperature = nullptr;
        QAbstractButton *sign = nullptr;
        HygienePhotoField *photo = nullptr;
    };
    struct Parts;
    static Parts makeParts(const P4VTemperatureDue &due, const p4v::engine::PluginRegistry &plugins);
    TemperatureReadingDialog(Parts parts, P4VTemperatureDue due, std::function<void(boost::json::object)> submit,
                             QWidget *parent);
    void setPhoto(std::int64_t id, std::optional<QString> photo);
    void redraw();

    P4VTemperatureDue m_due;
    std::function<void(boost::json::object fields)> m_submit;
    std::map<std::int64_t, Row> m_rows;
    QMap<std::int64_t, QString> m_photos;
    bool m_saving = false;
    QString m_errorText;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_nothingDue = nullptr;
    SolidSiteBtn *m_saveButton = nullptr;
};

// Opens the dialog for the slot key (may be empty) after asking the server what is due;
// completes once it has closed and faded. A second call while one runs does nothing.
QCoro::Task<> openDashboardTemperatureModal(HomeShell &shell, QString slotKey);
