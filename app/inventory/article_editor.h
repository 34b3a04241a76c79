#pragma once
// The article editor of the articles page: photo, name, price, VAT, UUID, description, three
// rayons, six option groups, preparation zones, availability, the kiosk product link (saved as
// soon as it is picked) and the Uber Eats product links (saved with the article), in the side
// panel. The save closes the panel with true; a refused save keeps it open with the message.

#include <cstdint>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <QPointer>

#include "desktop/desktop_photo_picker.h"
#include "inventory/article_editor_state.h"
#include "inventory/inventory_modal_kit.h"

class P4VMobileApiClient;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class InventoryCopyField;
class InventoryDeliveryLinksSection;
class OutlineSiteBtn;
class SolidSiteBtn;

class InventoryArticleEditor : public QWidget {
    Q_OBJECT
    // Read-only, for observers that only see the widget tree.
    Q_PROPERTY(QString formError READ formError)
    Q_PROPERTY(bool saving READ saving)
    Q_PROPERTY(bool uberLoading READ uberLoading)
public:
    InventoryArticleEditor(InventoryArticleEditorFields fields, std::shared_ptr<P4VMobileApiClient> client,
                           int entreprise, QString apiOrigin, DesktopPhotoPicker picker, QWidget *parent = nullptr);

    const InventoryArticleEditorFields &fields() const { return m_fields; }
    QString formError() const { return m_fields.formError; }
    bool saving() const { return m_fields.saving; }
    bool uberLoading() const;
    InventoryDeliveryLinksSection *links() const { return m_links; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *priceField() const { return m_price; }
    QPlainTextEdit *descriptionField() const { return m_description; }

    QCoro::Task<> save();
    QCoro::Task<> pickPhoto();
    QCoro::Task<> loadQuivaneLink(std::int64_t articleId);
    QCoro::Task<> pickQuivaneArticle(std::int64_t articleId);

    // The photo square's picture of an image value: none for no photo or the default product
    // image, the decoded picture of a data URL, else the network picture of its address.
    static QWidget *buildInventoryArticlePreview(const QString &image, const QString &apiOrigin);

private:
    // Draws the panel again from the state (the text fields keep what was typed).
    void rebuild();
    QWidget *compactSelect(const QString &label, std::int64_t value, const std::vector<P4VModalSelectItem> &items,
                           std::function<void(std::int64_t)> onChanged);
    QWidget *textSelect(const QString &label, const QString &shown, QString current,
                        std::vector<P4VModalSelectItem> items, std::function<void(const QString &)> onChanged);
    void fillLinks(QWidget *slot);
    // The form once a running link load ended (a static on a guard: the editor may go meanwhile).
    static QCoro::Task<InventorySavePlan> prepareSave(QPointer<InventoryArticleEditor> editor);
    bool shown() const;

    InventoryArticleEditorFields m_fields;
    std::shared_ptr<P4VMobileApiClient> m_client;
    int m_entreprise = 0;
    QString m_apiOrigin;
    DesktopPhotoPicker m_picker;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_price = nullptr;
    QPlainTextEdit *m_description = nullptr;
    InventoryCopyField *m_uuid = nullptr;
    QWidget *m_photoSlot = nullptr;
    QWidget *m_vatSlot = nullptr;
    QWidget *m_rayonSlot = nullptr;
    QWidget *m_optionSlot = nullptr;
    QWidget *m_zoneSlot = nullptr;
    QWidget *m_dispoSlot = nullptr;
    QWidget *m_linksSlot = nullptr; // the kiosk link
    InventoryDeliveryLinksSection *m_links = nullptr;
    QLabel *m_error = nullptr;
    OutlineSiteBtn *m_cancel = nullptr;
    SolidSiteBtn *m_submit = nullptr;
};

// Reads the option groups, the preparation zones (a failure gives none) and, for an existing
// article, the article; a failure of the groups or the article ends the opening silently. Shows
// the editor unless context is gone. True once it closed after a save.
QCoro::Task<bool> openInventoryArticleEditor(QWidget *context, std::shared_ptr<P4VMobileApiClient> client,
                                             int entreprise, std::optional<InventoryArticle> article,
                                             QList<InventoryRayon> rayons, std::int64_t openedRayonId,
                                             DesktopPhotoPicker picker);
