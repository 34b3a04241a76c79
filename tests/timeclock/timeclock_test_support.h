#pragma once
// What the time-clock tests share: a client on the fake server, the form a request sent, the
// painted buttons found by their tooltip or label, and the rows' texts.

#include <memory>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QUrlQuery>

#include "api/mobile_api_client.h"
#include "api/mobile_session.h"
#include "core/icons.h"
#include "core/notice.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

namespace p4v::test {

class TimeClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p4v::test::activateApplication();
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        P4VMobileSessionStorage::setSecureStorage(&store);
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        client->restoreToken(QStringLiteral("tok"));
    }
    void TearDown() override
    {
        p4vDismissNotice();
        P4VMobileSessionStorage::setSecureStorage(nullptr);
    }

    FakeServer server;
    FakeSecureStorage store;
    std::shared_ptr<P4VMobileApiClient> client;
};

// The form-encoded body of a request.
inline QUrlQuery formOf(const RecordedRequest &request)
{
    return QUrlQuery(QString::fromUtf8(request.body));
}

inline QString formValue(const RecordedRequest &request, const char *key)
{
    return formOf(request).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// Requests to a path whose form or JSON carries that action.
inline QList<RecordedRequest> actionRequests(FakeServer &server, const QString &path, const QString &action)
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : server.requestsTo(path)) {
        const bool form = formValue(request, "action") == action;
        const bool json = request.body.contains(("\"action\":\"" + action + "\"").toUtf8());
        if (form || json)
            found.append(request);
    }
    return found;
}

// The visible button whose tooltip or accessible name is text.
inline QAbstractButton *buttonNamed(QWidget *root, const QString &text)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && (button->toolTip() == text || button->accessibleName() == text))
            return button;
    }
    return nullptr;
}

// The text of the visible label with that object name (empty when none shows).
inline QString labelText(QWidget *root, const char *objectName)
{
    for (QLabel *label : root->findChildren<QLabel *>(QString::fromLatin1(objectName))) {
        if (label->isVisible())
            return label->text();
    }
    return {};
}

inline QString noticeText()
{
    P4VNotice *notice = p4vCurrentNotice();
    return notice ? notice->message() : QString();
}

} // namespace p4v::test
