#pragma once
// The option-group editor of the options page, in the side panel: name, internal name, type, the
// maximum of choices (type 2 only), "Obligatoire" and "N'afficher que lors d'une modification de
// produit". The save closes the panel with true; a refused save keeps it open with the message.

#include <memory>
#include <optional>

#include <QCoroTask>
#include <QWidget>

#include "inventory/options_rules.h"

class P4VMobileApiClient;
class P4VCheckRow;
class QLabel;
class QLineEdit;
class OutlineSiteBtn;
class SolidSiteBtn;

class InventoryGroupEditor : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString formError READ formError)
    Q_PROPERTY(bool saving READ saving)
public:
    InventoryGroupEditor(InventoryGroupEditorFields fields, std::shared_ptr<P4VMobileApiClient> client,
                         QWidget *parent = nullptr);

    const InventoryGroupEditorFields &fields() const { return m_fields; }
    QString formError() const { return m_fields.error; }
    bool saving() const { return m_fields.saving; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *maximumField() const { return m_maximum; }
    QCoro::Task<> save();
    QCoro::Task<> pickType();

private:
    void refresh();

    InventoryGroupEditorFields m_fields;
    std::shared_ptr<P4VMobileApiClient> m_client;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_internal = nullptr;
    QLineEdit *m_maximum = nullptr;
    QWidget *m_typeSlot = nullptr;
    QWidget *m_maximumBlock = nullptr;
    P4VCheckRow *m_required = nullptr;
    P4VCheckRow *m_editOnly = nullptr;
    QLabel *m_error = nullptr;
    OutlineSiteBtn *m_cancel = nullptr;
    SolidSiteBtn *m_submit = nullptr;
};

// Reads an existing group afresh (a failure keeps the list's values), then shows the editor
// unless context is gone. True once it closed after a save.
QCoro::Task<bool> openInventoryGroupEditor(QWidget *context, std::shared_ptr<P4VMobileApiClient> client,
                                           std::optional<InventoryOptionGroup> group);
