#pragma once
// The temperature register (shell page 16): the readings of the period, a new reading, and the
// equipment settings.

#include <functional>

#include <QCoroTask>

#include "api/hygiene_records.h"
#include "haccp/register_tab.h"

class CardHeaderAction;

class TemperaturesTab : public HygieneRegisterTabOf<P4VTemperaturesResult> {
    Q_OBJECT
public:
    struct Callbacks {
        // The reading dialog for a slot key; completes once it has closed.
        std::function<QCoro::Task<>(QString slotKey)> openReading;
        // The equipment list dialog; absent: the action is inert.
        std::function<void()> openEquipments;
    };

    static QString title() { return QString::fromUtf16(u"Températures"); }
    static QString emptyText() { return QString::fromUtf16(u"Aucune donnée pour ce module."); }
    static QString newEntryLabel() { return QStringLiteral("nouvelle saisie"); }
    static QString settingsToolTip() { return QStringLiteral("Configuration"); }
    static std::vector<P4VRegisterColumn> columns();
    // One reading's row.
    static P4VRegisterRow rowFor(const P4VTemperatureEntry &entry, const std::shared_ptr<P4VMobileApiClient> &client);

    TemperaturesTab(Inputs inputs, Callbacks callbacks, QWidget *parent = nullptr);

    CardHeaderAction *newEntryAction() const { return m_newEntry; }
    CardHeaderAction *settingsAction() const { return m_settings; }

    // "nouvelle saisie": the dialog with an empty slot key, then a load when still shown.
    QCoro::Task<> openNewEntry();

protected:
    std::vector<P4VRegisterRow> rows() const override;

private:
    Callbacks m_callbacks;
    CardHeaderAction *m_newEntry = nullptr;
    CardHeaderAction *m_settings = nullptr;
};
