#pragma once
// The capture of one thermal process (thawing, cooling or reheating): product, optional
// equipment, start and end times and temperatures, with the live conformity message.

#include <functional>

#include <boost/json/object.hpp>
#include <QStringList>

#include <QCoroTask>

#include "core/site_dialog.h"
#include "haccp/thermal_rules.h"

class HomeShell;
class ModalAlertBanner;
class QAbstractButton;
class QLabel;
class QLineEdit;
class SettingsModalSelect;
class SolidSiteBtn;

class ThermalCaptureDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    static QString noEquipmentLabel() { return QString::fromUtf16(u"Aucun équipement"); }
    static QString savedText() { return QString::fromUtf16(u"Enregistrement effectué."); }
    static QString saveFailedText() { return QStringLiteral("Erreur d'enregistrement."); }
    static QString thawingOkText() { return QString::fromUtf16(u"Températures relevées dans la limite de +4 °C."); }

    // submit: the fields of `hygieneSaveThermal`; the dialog is then busy until saveFailed() or its close.
    struct Fields {
        QString kind, product, startTime, endTime, startTemp, endTemp, equipment;
    };
    ThermalCaptureDialog(const QString &kind, const QStringList &equipment, std::function<void(Fields)> submit,
                         QWidget *parent = nullptr);

    const P4VThermalTexts &texts() const { return m_texts; }
    QLineEdit *productField() const { return m_product; }
    QLineEdit *startTimeField() const { return m_startTime; }
    QLineEdit *endTimeField() const { return m_endTime; }
    QLineEdit *startTempField() const { return m_startTemp; }
    QLineEdit *endTempField() const { return m_endTemp; }
    SettingsModalSelect *equipmentSelect() const { return m_equipment; }
    SolidSiteBtn *saveButton() const { return m_saveButton; }
    QString equipment() const { return m_chosenEquipment; }
    void setEquipment(const QString &name);
    bool busy() const { return m_busy; }
    QString errorText() const { return m_errorText; }
    // The message shown (red banner, orange box), else the green note, else empty.
    QString shownConformity() const;

    void save();
    void saveFailed(const QString &message);

private:
    struct Parts;
    ThermalCaptureDialog(Parts parts, const P4VThermalTexts &texts, std::function<void(Fields)> submit, QWidget *parent);
    void redraw();

    P4VThermalTexts m_texts;
    std::function<void(Fields)> m_submit;
    QString m_chosenEquipment;
    bool m_busy = false;
    QString m_errorText;
    QLineEdit *m_product = nullptr;
    QLineEdit *m_startTime = nullptr;
    QLineEdit *m_endTime = nullptr;
    QLineEdit *m_startTemp = nullptr;
    QLineEdit *m_endTemp = nullptr;
    QAbstractButton *m_startSign = nullptr;
    QAbstractButton *m_endSign = nullptr;
    SettingsModalSelect *m_equipment = nullptr;
    QLabel *m_okNote = nullptr;
    ModalAlertBanner *m_banner = nullptr;
    QLabel *m_warning = nullptr;
    QLabel *m_errorLabel = nullptr;
    SolidSiteBtn *m_saveButton = nullptr;
};

// `_openDashboardThermalModal`: reads the equipment, shows the capture for the kind; completes
// once it has closed and faded. After a save (even one ending after the dialog closed): the
// notice, a silent dashboard refresh, then the label preview for a non-empty `label_data`.
QCoro::Task<> openDashboardThermalModal(HomeShell &shell, QString kind);
