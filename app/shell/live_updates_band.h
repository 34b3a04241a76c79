#pragma once
// The band at the top of the page area while live updates are not arriving: since when the event
// channel fails, while the loop keeps retrying, or the session sentence with "Se reconnecter" once
// the server has refused the session. It stays until the live data reports a working channel.

#include <functional>

#include <QPointer>
#include <QWidget>

class P4VCardActionButton;
class P4VIcon;
class P4VShellLiveData;
class QLabel;

// The sentence of a refused session: the server's "message" (also inside a JSON body), else a
// fixed sentence.
QString p4vRealtimeRefusalText(const QString &serverMessage);

class P4VLiveUpdatesBand : public QWidget {
    Q_OBJECT
public:
    P4VLiveUpdatesBand(P4VShellLiveData *data, std::function<void()> onReconnect, QWidget *parent = nullptr);

    QString text() const;
    // The "Se reconnecter" action, shown once the session was refused.
    P4VCardActionButton *reconnectButton() const { return m_reconnect; }
    // Shows or hides the band from the live data's state.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    QPointer<P4VShellLiveData> m_data;
    P4VIcon *m_icon = nullptr;
    QLabel *m_text = nullptr;
    P4VCardActionButton *m_reconnect = nullptr;
    bool m_refused = false;
};
