#pragma once
// Page 36, the settings of the public call screen: its three colours and its logo, and the order
// categories whose ready orders it announces. Read and written on the server's "/call_screen.php"
// through the signed-in client; the two cards save separately.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

class P4VMobileApiClient;
class QAbstractButton;
class QLabel;
class QVBoxLayout;
class SettingsColorField;
class SettingsSaveButton;
class P4VCheckRow;

class SettingsCallScreenTab : public QWidget {
    Q_OBJECT
public:
    // Picks an image file (the gallery); none when the person gave up.
    using PickImage = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;

    SettingsCallScreenTab(std::shared_ptr<P4VMobileApiClient> client, PickImage pickImage, QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> save(QString action);
    QCoro::Task<> pickLogo();
    void removeLogo();
    void toggleCategory(const QString &key);
    // Puts a reply into the form; applyDisplay is false when the reply's categories cannot be read.
    void applyAppearance(const boost::json::object &reply);
    bool applyDisplay(const boost::json::object &reply);
    // The body a save sends now.
    boost::json::object saveBody(const QString &action) const;

    // ---- Read by tests
    bool loading() const { return m_loading; }
    std::optional<QString> loadError() const { return m_loadError; }
    QString savingAction() const { return m_savingAction; }
    QString logoUrl() const { return m_logoUrl; }
    const std::optional<QByteArray> &pickedLogo() const { return m_pickedLogo; }
    bool removeLogoFlag() const { return m_removeLogo; }
    const std::vector<std::pair<QString, QString>> &categories() const { return m_categories; }
    const QStringList &displayedCategories() const { return m_displayed; }
    SettingsColorField *colorField(int index) const;

private:
    void render();
    QWidget *buildForm();
    void refreshLogoField();
    void refreshCategories();
    void refreshBusy();

    std::shared_ptr<P4VMobileApiClient> m_client;
    PickImage m_pickImage;
    QString m_colorTexts[3];
    QString m_logoUrl;
    std::optional<QByteArray> m_pickedLogo;
    bool m_removeLogo = false;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    QString m_savingAction;
    std::vector<std::pair<QString, QString>> m_categories; // key, label, in the server's order
    QStringList m_displayed;

    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_blocker;
    QPointer<SettingsColorField> m_fields[3];
    QPointer<QWidget> m_logoBox;
    QPointer<QWidget> m_categoryBox;
    QPointer<SettingsSaveButton> m_appearanceSave;
    QPointer<SettingsSaveButton> m_displaySave;
};
