#include "first_frame.h"

#include <QApplication>
#include <QFile>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace p4v::engine {

namespace {
class FirstFrameWatcher : public QObject {
public:
    FirstFrameWatcher(QWidget *view, std::function<void()> callback) : QObject(view), m_callback(std::move(callback))
    {
        // The application usually covers the view with opaque children, so the view itself may
        // never be painted: the first paint of the view or of anything inside it counts.
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && isInsideView(watched)) {
            m_seen = true;
            qApp->removeEventFilter(this);
            // The paint event is still being handled: report once it has reached the screen.
            QTimer::singleShot(0, this, [this] {
                auto callback = std::move(m_callback);
                deleteLater();
                if (callback)
                    callback();
            });
        }
        return false;
    }

private:
    bool isInsideView(QObject *watched) const
    {
        auto *view = static_cast<QWidget *>(parent());
        auto *widget = qobject_cast<QWidget *>(watched);
        return widget && (widget == view || view->isAncestorOf(widget));
    }

    std::function<void()> m_callback;
    bool m_seen = false;
};
} // namespace

void notifyFirstFrame(QWidget *view, std::function<void()> onFirstFrame)
{
    if (view)
        new FirstFrameWatcher(view, std::move(onFirstFrame));
}

long long residentMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:")) {
            bool ok = false;
            const long long kb = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kb : -1;
        }
    }
    return -1;
}

} // namespace p4v::engine
