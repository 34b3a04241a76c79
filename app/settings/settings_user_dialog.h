#pragma once
// The dialog that adds or edits one staff account: names, e-mail, phone, password, role, the
// time-clock and delivery flags, the lock code, a picture and the delivery colour. The role,
// flags and colour change only for an administrator; the text fields stay editable for all.
// Saving hands the assembled map to the caller's save and closes once it has been stored.

#include <functional>
#include <optional>

#include <boost/json/object.hpp>
#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include "core/site_dialog.h"
#include "settings/users_rules.h"

class OutlineSiteBtn;
class P4VColorPalette;
class SettingsModalSelect;
class SettingsUserPhotoTile;
class SolidSiteBtn;
namespace p4v::engine {
class FileSelectorPlugin;
}

class SettingsUserDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    // Completes once the server has stored the map; a failure is thrown back to the dialog.
    using SaveCallback = std::function<QCoro::Task<>(boost::json::object data)>;

    SettingsUserDialog(boost::json::object user, bool admin, SaveCallback onSave,
                       p4v::engine::FileSelectorPlugin *fileSelector, QWidget *parent = nullptr);

    QCoro::Task<> save();
    QCoro::Task<> pickImage();
    // What a save sends now.
    boost::json::object saveData() const;

    const settings::SettingsUserForm &form() const { return m_form; }
    bool isAdmin() const { return m_admin; }
    bool saving() const { return m_saving; }
    QString role() const { return m_role; }
    QString pointage() const { return m_pointage; }
    QString delivery() const { return m_delivery; }
    QString color() const { return m_color; }
    bool hasPickedImage() const { return m_pickedImage.has_value(); }
    QString pickedImageDataUrl() const { return m_pickedImageUrl; }

    // Parts, for the page and tests.
    WhiteField *field(const QString &label) const;
    SettingsModalSelect *roleSelect() const { return m_roleSelect; }
    SettingsModalSelect *pointageSelect() const { return m_pointageSelect; }
    SettingsModalSelect *deliverySelect() const { return m_deliverySelect; }
    P4VColorPalette *palette() const { return m_palette; }
    // The picture's tap target.
    QWidget *photoTile() const;
    SolidSiteBtn *saveButton() const { return m_saveButton; }
    OutlineSiteBtn *cancelButton() const { return m_cancelButton; }

private:
    static Options frame(const boost::json::object &user, QWidget *body, QWidget *footer);
    WhiteField *modalField(const QString &label, const QString &text, Qt::InputMethodHints keyboardType = Qt::ImhNone,
                           P4VTextInputFormatters inputFormatters = {}, bool obscureText = false,
                           std::function<void(const QString &)> onSubmitted = {});
    void buildBody();
    void buildFooter();
    void rebuildPalette();
    void refresh();

    settings::SettingsUserForm m_form;
    bool m_admin = false;
    SaveCallback m_onSave;
    p4v::engine::FileSelectorPlugin *m_fileSelector = nullptr;

    QString m_role;
    QString m_pointage;
    QString m_delivery;
    QString m_color;
    bool m_phoneEdited = false;
    bool m_saving = false;
    bool m_picking = false;
    std::optional<QByteArray> m_pickedImage;
    QString m_pickedImageUrl;

    WhiteField *m_prenom = nullptr;
    WhiteField *m_nom = nullptr;
    WhiteField *m_email = nullptr;
    WhiteField *m_phone = nullptr;
    WhiteField *m_password = nullptr;
    WhiteField *m_lock = nullptr;
    SettingsModalSelect *m_roleSelect = nullptr;
    SettingsModalSelect *m_pointageSelect = nullptr;
    SettingsModalSelect *m_deliverySelect = nullptr;
    P4VColorPalette *m_palette = nullptr;
    QWidget *m_paletteHolder = nullptr;
    SettingsUserPhotoTile *m_photo = nullptr;
    SolidSiteBtn *m_saveButton = nullptr;
    OutlineSiteBtn *m_cancelButton = nullptr;
};

// Asks "Supprimer cet utilisateur ?" ("Annuler", "Supprimer"); true only for "Supprimer".
QCoro::Task<bool> settingsConfirmUserDeletion(QWidget *context);
