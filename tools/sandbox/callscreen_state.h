#pragma once
// The sandbox's call screens: the appearance and announced categories of each establishment's
// public call screen, the screen keys handed out by "open", the warm-ups received and the screen
// sockets listening. Found in process with server.findChild<SandboxCallScreens *>().

#include <map>
#include <vector>

#include <QMap>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWebSocket;

namespace p4v::sandbox {

struct CallScreenLook {
    QString background;
    QString secondary;
    QString primary;
    QByteArray logo; // PNG or JPEG; empty: none
    int logoRevision = 0;
    QStringList displayed; // category keys announced
    bool displayedSet = false; // false: every category
};

class SandboxCallScreens : public QObject {
    Q_OBJECT
public:
    explicit SandboxCallScreens(QObject *parent = nullptr) : QObject(parent) {}

    CallScreenLook &look(int entreprise) { return m_looks[entreprise]; }
    void resetLooks() { m_looks.clear(); }
    // A new screen key (32 lower-case hex digits) for the establishment.
    QString open(int entreprise);
    // The establishment of a key; 0 when unknown.
    int establishmentOf(const QString &key) const;
    QStringList keys() const { return m_keys.keys(); }

    // Warm-ups received, as "key:order id", in order.
    QStringList warmups;
    // Voice clips asked for, as order ids, in order.
    QList<int> voices;

    struct Listener {
        QString key;
        QPointer<QWebSocket> socket;
        QString lastCursor;
    };
    std::vector<Listener> listeners;
    int openListeners() const;

private:
    std::map<int, CallScreenLook> m_looks;
    QMap<QString, int> m_keys;
};

} // namespace p4v::sandbox
