#pragma once
// "Restaurants connectés": the establishment's stores on the delivery platforms with their
// status as the server words it; one tap pauses or resumes a store (one switch at a time), after
// which the list is read again in place. Without any store, the banner that invites to connect
// the platforms leads to the integrations page.

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>

#include <QCoroTask>

#include "api/virtual_restaurant.h"
#include "core/site_dialog.h"

class P4VMobileApiClient;
class QVBoxLayout;

class VirtualRestaurantsDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    // openIntegrations: none when the user may not open the integrations page; changed: after
    // every successful pause or resume.
    VirtualRestaurantsDialog(std::shared_ptr<P4VMobileApiClient> client, std::function<void()> openIntegrations,
                             std::function<void()> changed, QWidget *parent = nullptr);
    ~VirtualRestaurantsDialog() override;

    QCoro::Task<> load();
    QCoro::Task<> load(bool withLoader);
    QCoro::Task<> toggle(P4VVirtualRestaurant store);

    static QColor toneColor(const P4VVirtualRestaurant &store);
    static QColor toneBg(const P4VVirtualRestaurant &store);

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QString tokenError() const { return m_tokenError; }
    const QList<P4VVirtualRestaurant> &stores() const { return m_stores; }
    std::optional<QString> switching() const { return m_switching; }
    bool emptyAnswer() const { return m_emptyAnswer; }

private:
    VirtualRestaurantsDialog(std::shared_ptr<P4VMobileApiClient> client, std::function<void()> openIntegrations,
                             std::function<void()> changed, QWidget *body, QWidget *parent);
    void render();
    QWidget *storeRow(const P4VVirtualRestaurant &store);
    QWidget *rowAction(const P4VVirtualRestaurant &store);
    QWidget *messageBox(const QString &text, const QColor &color, const QString &name);

    std::shared_ptr<P4VMobileApiClient> m_client;
    std::function<void()> m_openIntegrations;
    std::function<void()> m_changed;

    bool m_loading = true;
    QString m_error;
    QString m_tokenError;
    QList<P4VVirtualRestaurant> m_stores;
    std::optional<QString> m_switching;
    bool m_emptyAnswer = false;

    QWidget *m_body = nullptr;
    QPointer<QWidget> m_content;
};
