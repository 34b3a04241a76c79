#include "first_frame.h"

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
        view->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            watched->removeEventFilter(this);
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
    std::function<void()> m_callback;
    bool m_seen = false;
};
} // namespace

void notifyFirstFrame(QWidget *view, std::function<void()> onFirstFrame)
{
    if (view)
        new FirstFrameWatcher(view, std::move(onFirstFrame));
}

} // namespace p4v::engine
