/*
 * Answers the engine's plug-in interfaces from member variables a test sets, and writes down what
 * was asked so the test can check it. Calls that a gate can hold note the request first where they
 * keep a record, then wait, and look at the configured answer or failure only once the gate opens,
 * so a value changed during the wait still counts. Failures are thrown as the engine's own
 * exception types. Camera events and positions travel through maps of callbacks keyed by ids that
 * start at 1.
 */
#include "support/fake_plugins.h"

#include <QCoroSignal>
#include <QPalette>
#include <QTimer>
#include <QWidget>

namespace p4v::test {

QCoro::Task<std::optional<QString>> FakeSecureStorage::read(QString key)
{
    if (readGate)
        co_await readGate->wait();
    // A stored empty string still counts as a value; nullopt means the key is absent or the store
    // is off.
    if (!m_available || !values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<> FakeSecureStorage::write(QString key, QString value)
{
    if (!m_available)
        throw p4v::engine::SecureStorageUnavailable{QStringLiteral("no keyring")};
    // Reached only when the store is available, so a refused write changes neither the count nor
    // the values. Writing the same key twice counts twice.
    ++writeCount;
    values.insert(key, value);
    co_return;
}

QCoro::Task<> FakeSecureStorage::remove(QString key)
{
    if (!m_available)
        throw p4v::engine::SecureStorageUnavailable{QStringLiteral("no keyring")};
    values.remove(key);
    co_return;
}

QCoro::Task<bool> FakeUrlLauncher::launch(QUrl url)
{
    // Recorded before accepts decides, so refused addresses are listed too.
    opened.append(url);
    co_return accepts ? accepts(url) : true;
}

void FakeGate::open()
{
    // Set before the signal, so a waiter resumed by it that calls pass() again goes straight
    // through.
    m_open = true;
    Q_EMIT opened();
}

QCoro::Task<> FakeGate::pass()
{
    // Tested once, not in a loop: a waiter released by open() goes on even if the gate has been
    // closed again by then.
    if (!m_open)
        co_await qCoro(this, &FakeGate::opened);
}

FakeCamera::FakeCamera()
{
    devices.append(p4v::engine::CameraDescription{QByteArrayLiteral("fake-0"), QStringLiteral("Caméra de test")});
}

QCoro::Task<QList<p4v::engine::CameraDescription>> FakeCamera::availableCameras()
{
    // Thrown inside a coroutine, so the caller meets it when awaiting the task, not at the call.
    if (failListing)
        throw p4v::engine::CameraException(QStringLiteral("listing failed"));
    // Copies: a member named in co_return is moved from.
    QList<p4v::engine::CameraDescription> listed = devices;
    co_return listed;
}

QCoro::Task<int> FakeCamera::createCamera(p4v::engine::CameraDescription, p4v::engine::CameraResolutionPreset preset)
{
    // Noted before the gate, so a held or failed creation shows here, while created gets an entry
    // and an id is used only on success.
    createdPresets.append(preset);
    co_await createGate.pass();
    if (failCreate)
        throw p4v::engine::CameraException(QStringLiteral("create failed"));
    const int id = m_nextId++;
    created.append(id);
    co_return id;
}

void FakeCamera::setEventListener(int cameraId, std::function<void(const p4v::engine::CameraEvent &)> listener)
{
    // An empty function means stop listening. Storing it would leave isListening() true.
    if (listener)
        m_listeners.insert(cameraId, std::move(listener));
    else
        m_listeners.remove(cameraId);
}

QCoro::Task<> FakeCamera::initializeCamera(int cameraId)
{
    if (failStart)
        throw p4v::engine::CameraException(QStringLiteral("start failed"));
    started.append(cameraId);
    if (reportsFrames || reportsError) {
        // reportsError wins when both flags are set. The event is built now, so a later change of
        // frameSize does not reach it.
        const p4v::engine::CameraEvent event = reportsError
            ? p4v::engine::CameraEvent{p4v::engine::CameraEvent::Kind::error, {}, QStringLiteral("device lost")}
            : p4v::engine::CameraEvent{p4v::engine::CameraEvent::Kind::initialized, frameSize, {}};
        // Like a real camera: the first frame comes later, from the event loop.
        QTimer::singleShot(0, &m_context, [this, cameraId, event] {
            // Looked up when the timer fires, so a listener set after this call is still served.
            // The copy stays alive if the listener unregisters itself while running.
            const auto listener = m_listeners.value(cameraId);
            if (listener && !disposed.contains(cameraId))
                listener(event);
        });
    }
    co_return;
}

QWidget *FakeCamera::buildPreview(int cameraId, QWidget *parent)
{
    if (!created.contains(cameraId) || disposed.contains(cameraId))
        return nullptr;
    auto *preview = new QWidget(parent);
    preview->setObjectName(QStringLiteral("fake-camera-preview"));
    // Without this a child widget would not paint the Window colour set below.
    preview->setAutoFillBackground(true);
    QPalette palette = preview->palette();
    palette.setColor(QPalette::Window, QColor(0x2F, 0x4F, 0x6F));
    preview->setPalette(palette);
    return preview;
}

QCoro::Task<QString> FakeCamera::takePicture(int)
{
    ++pictureRequests;
    co_await pictureGate.pass();
    if (pictureFile.isEmpty())
        throw p4v::engine::CameraException(QStringLiteral("capture failed"));
    QString file = pictureFile;
    co_return file;
}

QCoro::Task<> FakeCamera::dispose(int cameraId)
{
    // The listener stays: tests see whether the dialog itself stopped listening.
    disposed.append(cameraId);
    co_return;
}

QList<int> FakeCamera::live() const
{
    // With created {1, 2} and disposed {1} the result is {2}.
    QList<int> alive;
    for (const int id : created) {
        if (!disposed.contains(id))
            alive.append(id);
    }
    return alive;
}

QCoro::Task<std::optional<QString>> FakeFileSelector::openFile(QWidget *, QString title, QList<p4v::engine::FileFilter> filters)
{
    openCalls.append(Call{title, filters});
    // Runs before gate and answer are read, so the callback can still set either.
    if (onOpen)
        onOpen();
    if (gate)
        co_await gate->wait();
    std::optional<QString> chosen = answer;
    co_return chosen;
}

QCoro::Task<std::optional<QString>> FakeFileSelector::saveFile(QWidget *, QString title, QString,
                                                              QList<p4v::engine::FileFilter> filters)
{
    // Takes neither onOpen nor gate into account, and leaves the suggested name unrecorded.
    saveCalls.append(Call{title, filters});
    std::optional<QString> chosen = answer;
    co_return chosen;
}

QCoro::Task<bool> FakeGeolocation::isLocationServiceEnabled()
{
    ++serviceChecks;
    co_return serviceOn;
}

QCoro::Task<p4v::engine::LocationPermission> FakeGeolocation::checkPermission()
{
    ++permissionChecks;
    co_return permission;
}

QCoro::Task<p4v::engine::LocationPermission> FakeGeolocation::requestPermission()
{
    ++permissionRequests;
    permission = afterRequest;
    co_return permission;
}

QCoro::Task<p4v::engine::GeoPosition> FakeGeolocation::currentPosition()
{
    ++positionReads;
    co_await positionGate.pass();
    if (!position)
        throw p4v::engine::GeolocationException(QStringLiteral("no position"));
    const p4v::engine::GeoPosition at = *position;
    co_return at;
}

int FakeGeolocation::subscribe(double distanceFilterMetres,
                               std::function<void(const p4v::engine::GeoPosition &)> onPosition,
                               std::function<void(const QString &error)> onError)
{
    ++subscriptions;
    distanceFilters.append(distanceFilterMetres);
    // A plain function, so this reaches the caller at the call itself. The attempt is already
    // counted, but no id is used.
    if (failSubscribe)
        throw p4v::engine::GeolocationException(QStringLiteral("no stream"));
    const int id = m_nextId++;
    m_subscribers.insert(id, Subscriber{std::move(onPosition), std::move(onError)});
    return id;
}

void FakeGeolocation::unsubscribe(int id)
{
    m_subscribers.remove(id);
}

void FakeGeolocation::report(const p4v::engine::GeoPosition &at)
{
    // keys() is a snapshot, so callbacks may change the map. The fresh lookup skips an id that an
    // earlier callback unsubscribed, and a new subscriber waits for the next report.
    for (const int id : m_subscribers.keys()) {
        const auto found = m_subscribers.constFind(id);
        if (found != m_subscribers.constEnd() && found->onPosition)
            found->onPosition(at);
    }
}

void FakeGeolocation::failStream(const QString &error)
{
    // Emptied before any callback runs: liveSubscriptions() is already 0 inside onError, and a
    // callback that subscribes again is not failed by this loop.
    const QMap<int, Subscriber> ended = std::exchange(m_subscribers, {});
    for (const Subscriber &subscriber : ended)
        if (subscriber.onError)
            subscriber.onError(error);
}

} // namespace p4v::test
