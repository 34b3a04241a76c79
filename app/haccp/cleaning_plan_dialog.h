#pragma once
// "Paramètres du plan de nettoyage": one row per element of the cleaning plan with its cleaning
// frequency chosen among those the server offers; the whole plan is saved at once.

#include <functional>
#include <vector>

#include <QString>

#include "core/site_dialog.h"
#include "haccp/cleaning_rules.h"

class QLabel;
class QScrollArea;
class SolidSiteBtn;

class CleaningPlanSettingsDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    static QString title() { return QString::fromUtf16(u"Paramètres du plan de nettoyage"); }
    static QString introText() { return QString::fromUtf16(u"Fréquence de nettoyage par équipement."); }
    static QString emptyText() { return QString::fromUtf16(u"Aucun élément disponible."); }
    static QString saveLabel() { return QStringLiteral("Enregistrer"); }
    static QString savedText() { return QString::fromUtf16(u"Plan de nettoyage enregistré."); }
    static QString saveFailedText() { return QStringLiteral("Impossible d'enregistrer."); }
    // The choice's accessible name for an element.
    static QString choiceName(const QString &element) { return QString::fromUtf16(u"Fréquence de ") + element; }

    // onSave: starts the save of the draft; the dialog stays saving until saveFailed() or its close.
    CleaningPlanSettingsDialog(P4VCleaningPlanDraft draft, std::function<void(CleaningPlanSettingsDialog *dialog)> onSave,
                               QWidget *parent = nullptr);

    const P4VCleaningPlanDraft &draft() const { return m_draft; }
    bool saving() const { return m_saving; }
    QString errorText() const { return m_errorText; }
    // The choice of the element's row, in the elements' order.
    const std::vector<ModalDropdownField *> &choices() const { return m_choices; }
    SolidSiteBtn *saveButton() const { return m_saveButton; }
    QString emptyLineText() const;

    // A value picked in a row (an invalid value changes nothing).
    void choose(const QString &element, const QVariant &minutes);
    void save();
    void saveFailed(const QString &message);

private:
    struct Parts;
    static Parts makeParts(const P4VCleaningPlanDraft &draft);
    CleaningPlanSettingsDialog(Parts parts, const P4VCleaningPlanDraft &draft,
                               std::function<void(CleaningPlanSettingsDialog *)> onSave, QWidget *parent);
    void redraw();
    void fitRows();
    bool eventFilter(QObject *watched, QEvent *event) override;

    P4VCleaningPlanDraft m_draft;
    std::function<void(CleaningPlanSettingsDialog *dialog)> m_onSave;
    bool m_saving = false;
    QString m_errorText;
    std::vector<ModalDropdownField *> m_choices;
    QWidget *m_rows = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_errorLabel = nullptr;
    SolidSiteBtn *m_saveButton = nullptr;
};

// `_cleanPlanSettingRow`: the element's name on a light grey box and its choice, 150 wide.
// Without onChanged the choice is disabled.
QWidget *p4vCleanPlanSettingRow(const P4VCleaningPlanElement &element, const P4VCleaningPlanDraft &draft,
                                std::function<void(const QString &element, const QVariant &minutes)> onChanged,
                                ModalDropdownField **choice = nullptr);
