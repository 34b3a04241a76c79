/*
 * Declares a dialog whose form depends on whether it is given a line. The caller supplies two
 * coroutines, one that loads the zones and one that saves, and the dialog keeps the entries, the
 * loading state and the saving state between them.
 */
#pragma once
// The custom article dialog: a new article that is not in the catalogue (name, unit price with
// VAT, VAT rate, quantity, the kitchen zones that receive it), or, on an existing custom line,
// only its quantity and kitchen note.

#include <cstdint>
#include <functional>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include "api/order.h"
#include "api/preparation_zone.h"
#include "core/site_dialog.h"

class ArticlePreparationZoneChecks;
class CartMoneyKeypad;
class CartQuantitySelector;
class ModalDropdownField;
class P4VTextController;
class QLabel;
class QProgressBar;
class QPushButton;
class SolidSiteBtn;

class CustomCartItemDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    using ZonesLoader = std::function<QCoro::Task<QList<PreparationZone>>()>;
    // (name, price, VAT, quantity, note, zone ids); fails with the reason.
    using Save = std::function<QCoro::Task<>(QString name, QString price, QString vat, int quantity, QString note,
                                             QList<std::int64_t> zoneIds)>;

    // The zones loader is used only when no line is given.
    CustomCartItemDialog(std::optional<OrderLineItem> line, ZonesLoader zonesLoader, Save save, QWidget *parent = nullptr);

    bool isNewArticle() const { return !m_line.has_value(); }
    bool saving() const { return m_saving; }
    QString errorText() const { return m_error; }
    // Unset until a load succeeds; an empty list means the load succeeded and there are no zones.
    const std::optional<QList<PreparationZone>> &zones() const { return m_zones; }
    bool zoneLoadFailed() const { return m_zoneLoadFailed; }
    QList<std::int64_t> selectedZoneIds() const { return m_selectedZoneIds; }
    QString vat() const { return m_vat; }
    void setVat(const QString &vat);
    std::int64_t quantity() const { return m_quantity; }
    void toggleZone(std::int64_t zoneId);

    // The fields for name, price, VAT and the keypad are null for an existing line, and the note
    // field is null for a new article.
    WhiteField *nameField() const { return m_name; }
    WhiteField *priceField() const { return m_price; }
    P4VTextController *priceController() const { return m_priceText; }
    CartMoneyKeypad *keypad() const { return m_keypad; }
    ModalDropdownField *vatField() const { return m_vatField; }
    // This widget, the retry button and the progress bar are replaced as loading moves on, so
    // don't keep these pointers; at most one of the three is set.
    ArticlePreparationZoneChecks *zoneChecks() const { return m_zoneChecks; }
    QPushButton *retryButton() const { return m_retry; }
    QProgressBar *zonesProgress() const { return m_progress; }
    WhiteField *noteField() const { return m_note; }
    CartQuantitySelector *quantitySelector() const { return m_quantityBox; }
    SolidSiteBtn *saveButton() const { return m_saveButton; }

    // May be called again after a failure to try once more.
    QCoro::Task<> loadZones();
    // Does nothing while a save is running or while a new article still waits for its zones.
    QCoro::Task<> save();

private:
    void setQuantity(std::int64_t quantity);
    void setError(const QString &text);
    void refresh();
    // Must be followed by refresh, which puts the selection on the new checks.
    void rebuildZones();

    // Decides which form is shown; unset for a new article.
    std::optional<OrderLineItem> m_line;
    ZonesLoader m_zonesLoader;
    Save m_save;
    QString m_vat;
    bool m_saving = false;
    // Empty when there is no error to show.
    QString m_error;
    std::optional<QList<PreparationZone>> m_zones;
    bool m_zoneLoadFailed = false;
    QList<std::int64_t> m_selectedZoneIds; // in the order chosen
    std::int64_t m_quantity = 1;

    WhiteField *m_name = nullptr;
    WhiteField *m_price = nullptr;
    P4VTextController *m_priceText = nullptr;
    CartMoneyKeypad *m_keypad = nullptr;
    ModalDropdownField *m_vatField = nullptr;
    QWidget *m_zonesBox = nullptr;
    ArticlePreparationZoneChecks *m_zoneChecks = nullptr;
    QPushButton *m_retry = nullptr;
    QProgressBar *m_progress = nullptr;
    WhiteField *m_note = nullptr;
    QLabel *m_errorLabel = nullptr;
    // Replaced by refresh, together with its callbacks.
    CartQuantitySelector *m_quantityBox = nullptr;
    SolidSiteBtn *m_saveButton = nullptr;
};

// Opens the dialog over context; completes when it has closed.
QCoro::Task<> p4vShowCustomCartItemDialog(QWidget *context, std::optional<OrderLineItem> line,
                                          CustomCartItemDialog::ZonesLoader zonesLoader, CustomCartItemDialog::Save save);
