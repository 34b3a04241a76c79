#pragma once
// A latch living in the waiting coroutine's frame: several sources open it, the coroutine awaits
// it. (A single signal, with or without a limit: signal_wait.h.)

#include <QObject>

namespace p4v::engine {

class Latch : public QObject {
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

} // namespace p4v::engine
