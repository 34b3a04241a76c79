#pragma once
// The HACCP equipment of the establishment: "Température à relever" (the list, with removal),
// "Ajouter un équipement" (the presets with their target ranges, or a free type) and the
// bottom-sheet picker of the free types.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <boost/json/object.hpp>
#include <QAbstractButton>
#include <QStringList>

#include <QCoroTask>

#include "core/site_dialog.h"

class HomeShell;
class P4VSelectBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class SolidSiteBtn;

// An equipment preset: name (also its type) and target range texts.
struct P4VEquipmentPreset {
    QString name;
    QString targetMin;
    QString targetMax;
};
const std::vector<P4VEquipmentPreset> &p4vEquipmentPresets();
// The free types the picker offers, in order.
QStringList p4vFreeEquipmentTypes();

class EquipmentListDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    static QString title() { return QString::fromUtf16(u"Température à relever"); }
    static QString emptyText() { return QString::fromUtf16(u"Aucun équipement enregistré."); }

    // onRemove(id, name as shown); onAdd: "Ajouter".
    EquipmentListDialog(std::vector<boost::json::object> items, std::function<void(std::int64_t, QString)> onRemove,
                        std::function<void()> onAdd, QWidget *parent = nullptr);

    // Each row's "name | range label".
    QStringList rowTexts() const;
    QAbstractButton *deleteButton(std::int64_t id) const;
    SolidSiteBtn *addButton() const { return m_add; }
    bool removing() const { return m_removing; }
    void setRemoving(bool removing);
    // Drops every appliance of that id.
    void dropEquipment(std::int64_t id);

private:
    void rebuild();

    std::vector<boost::json::object> m_items;
    std::function<void(std::int64_t, QString)> m_onRemove;
    std::function<void()> m_onAdd;
    bool m_removing = false;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    SolidSiteBtn *m_add = nullptr;
    std::vector<std::pair<std::int64_t, QAbstractButton *>> m_deletes;
};

class AddEquipmentDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Ajouter un équipement"); }
    static QString otherLabel() { return QStringLiteral("Autre"); }
    static QString saveFailedText() { return QStringLiteral("Impossible d'enregistrer."); }
    static QString savedText() { return QString::fromUtf16(u"Équipement enregistré."); }

    struct Fields {
        QString name, type, targetMin, targetMax;
    };
    // submit: the save's fields (saving until saveFailed or the close); pickType(current): the
    // type picker's answer, none when nothing came back.
    AddEquipmentDialog(std::function<void(Fields)> submit,
                       std::function<QCoro::Task<std::optional<QString>>(QString current)> pickType,
                       QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    // The preset tiles in order, then "Autre".
    const QList<QAbstractButton *> &tiles() const { return m_tiles; }
    P4VSelectBox *typeBox() const { return m_typeBox; }
    SolidSiteBtn *saveButton() const { return m_save; }
    int selectedPreset() const { return m_preset; }
    bool freeMode() const { return m_freeMode; }
    QString freeType() const { return m_freeType; }
    bool saving() const { return m_saving; }
    QString errorText() const { return m_errorText; }

    void selectPreset(int index);
    void selectOther();
    QCoro::Task<> openTypePicker();
    void save();
    void saveFailed(const QString &message);

private:
    void redraw();

    std::function<void(Fields)> m_submit;
    std::function<QCoro::Task<std::optional<QString>>(QString)> m_pickType;
    QLineEdit *m_name = nullptr;
    QList<QAbstractButton *> m_tiles;
    QWidget *m_freeBox = nullptr;
    P4VSelectBox *m_typeBox = nullptr;
    QLabel *m_errorLabel = nullptr;
    SolidSiteBtn *m_save = nullptr;
    int m_preset = -1;
    bool m_freeMode = false;
    QString m_freeType;
    bool m_saving = false;
    QString m_errorText;
};

// The picker's rows and "Valider"; the highlighted option is what any close returns.
class EquipmentTypeSheet : public QWidget {
    Q_OBJECT
public:
    EquipmentTypeSheet(QStringList options, int highlighted, QWidget *parent = nullptr);
    QString highlighted() const { return m_options.value(m_highlighted); }
    QList<QAbstractButton *> rows() const { return m_rows; }
    QAbstractButton *validateButton() const { return m_validate; }

private:
    QStringList m_options;
    int m_highlighted = 0;
    QList<QAbstractButton *> m_rows;
    QAbstractButton *m_validate = nullptr;
};

// The highlighted first option equal to current (trimmed, ignoring case), else the first.
int p4vEquipmentTypeHighlight(const QStringList &options, const QString &current);

QCoro::Task<> openDashboardEquipmentsModal(HomeShell &shell);
QCoro::Task<bool> openDashboardAddEquipmentModal(HomeShell &shell);
QCoro::Task<std::optional<QString>> openEquipmentTypePicker(QPointer<QWidget> context, QString current, QStringList options);
