#pragma once
// The QR time clock: the badge dialog that shows an employee's short-lived code, the reader
// dialog fed by a QR reader acting as a keyboard, and the surface that offers the reader to the
// panels built inside it when this device may scan.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "core/site_dialog.h"
#include "timeclock/pointage_rules.h"

class P4VMobileApiClient;
class P4VQrCode;
class QLabel;
class QTimer;
class SolidSiteBtn;

// ---- badge -----------------------------------------------------------------------------------

// The "Pointer" dialog: asks the server for a code, shows it as a QR code with a countdown and
// renews it before it expires, until the server says the last code was read.
class PointageQrBadge : public WhiteSiteDialog {
    Q_OBJECT
public:
    struct Options {
        // A steady clock in milliseconds; tests move it.
        std::function<std::int64_t()> steadyMs;
        int retryMs = 250; // after a code that arrived already expired
        int tickMs = 100;  // countdown tick
    };

    explicit PointageQrBadge(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent = nullptr);
    PointageQrBadge(std::shared_ptr<P4VMobileApiClient> client, Options options, QWidget *parent = nullptr);
    ~PointageQrBadge() override;

    // Asks for a code; reset forgets the last one, so the server is not asked whether it was read.
    void renew(bool reset = false);
    // Qt's application state: Active resumes, any other state hides the code and voids the answer
    // on its way.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    QString code() const { return m_code; }
    QString lastCode() const { return m_lastCode; }
    QString message() const { return m_message; }
    int secondsLeft() const { return m_secondsLeft; }
    bool failed() const { return m_failed; }
    bool done() const { return m_done; }
    int generation() const { return m_generation; }
    bool timerActive() const;
    P4VQrCode *qrCode() const { return m_qr; }

private:
    struct Parts {
        QWidget *body = nullptr;
        QLabel *message = nullptr;
        P4VQrCode *qr = nullptr;
        QLabel *countdown = nullptr;
        SolidSiteBtn *newQr = nullptr;
    };
    static Parts makeParts();
    PointageQrBadge(std::shared_ptr<P4VMobileApiClient> client, Options options, Parts parts, QWidget *parent);

    QCoro::Task<> renewTask(bool reset);
    void onTimer();
    void tick();
    void showFailure(const QString &message);
    void render();

    std::shared_ptr<P4VMobileApiClient> m_client;
    Options m_options;
    enum class TimerUse { retry, tick };
    QTimer *m_timer = nullptr;
    TimerUse m_timerUse = TimerUse::retry;
    int m_secondsLeft = 0;
    QString m_code;
    QString m_lastCode;
    QString m_message;
    bool m_failed = false;
    bool m_done = false;
    int m_generation = 0;
    std::int64_t m_requestStartedMs = 0; // the stopwatch of the code shown
    std::int64_t m_lifetimeMs = 0;

    QLabel *m_messageLabel = nullptr;
    P4VQrCode *m_qr = nullptr;
    QLabel *m_countdown = nullptr;
};

// ---- reader ----------------------------------------------------------------------------------

// The "Scanner un QR de pointage" dialog: a field fed by a USB or Bluetooth QR reader that types
// the code and Enter; the code's form is checked here before it is sent.
class PointageQrScanner : public WhiteSiteDialog {
    Q_OBJECT
public:
    // onChanged runs, without being awaited, after every accepted scan.
    PointageQrScanner(std::shared_ptr<P4VMobileApiClient> client, std::function<QCoro::Task<>()> onChanged,
                      QWidget *parent = nullptr);

    // Takes the field's text, clears the field and scans it.
    void submitReader();
    void scan(const QString &text);
    // "Scanner un autre QR": the field comes back.
    void scanAnother();

    QString message() const { return m_message; }
    bool busy() const { return m_busy; }
    bool done() const { return m_done; }
    WhiteField *readerField() const { return m_field; }

private:
    struct Parts {
        QWidget *body = nullptr;
        QLabel *message = nullptr;
        QWidget *readerRow = nullptr;
        WhiteField *field = nullptr;
        SolidSiteBtn *validate = nullptr;
        SolidSiteBtn *another = nullptr;
    };
    static Parts makeParts();
    PointageQrScanner(std::shared_ptr<P4VMobileApiClient> client, std::function<QCoro::Task<>()> onChanged, Parts parts,
                      QWidget *parent);

    QCoro::Task<> scanTask(QString text);
    void render();

    std::shared_ptr<P4VMobileApiClient> m_client;
    std::function<QCoro::Task<>()> m_onChanged;
    QString m_message;
    bool m_busy = false;
    bool m_done = false;

    QLabel *m_messageLabel = nullptr;
    QWidget *m_readerRow = nullptr;
    WhiteField *m_field = nullptr;
    SolidSiteBtn *m_validate = nullptr;
};

// ---- surface ---------------------------------------------------------------------------------

// Reads the QR time-clock state now and every 20 s and builds its content with the "Pointer"
// action (opening the reader) when this device may scan, else with an empty box.
class PointageQrSurface : public QWidget {
    Q_OBJECT
public:
    // Builds what the surface shows: qrDisabled is false while no state is known.
    using Builder = std::function<QWidget *(bool qrDisabled, QWidget *action)>;
    struct Options {
        int pollMs = 20000;
    };

    PointageQrSurface(std::shared_ptr<P4VMobileApiClient> client, std::function<QCoro::Task<>()> onChanged,
                      Builder builder, QWidget *parent = nullptr);
    PointageQrSurface(std::shared_ptr<P4VMobileApiClient> client, std::function<QCoro::Task<>()> onChanged,
                      Builder builder, Options options, QWidget *parent = nullptr);

    // Builds the content again (the owner's data changed).
    void rebuild();
    // Reads the state unless a read is on its way.
    void refresh();
    // Another client forgets the state and reads it again at once.
    void setClient(std::shared_ptr<P4VMobileApiClient> client);
    void openScanner();

    const std::optional<PointageQrState> &state() const { return m_state; }
    bool loading() const { return m_loading; }
    QWidget *content() const { return m_content; }

private:
    QCoro::Task<> refreshTask();
    QCoro::Task<> openScannerTask();

    std::shared_ptr<P4VMobileApiClient> m_client;
    std::function<QCoro::Task<>()> m_onChanged;
    Builder m_builder;
    std::optional<PointageQrState> m_state;
    bool m_loading = false;
    QTimer *m_timer = nullptr;
    QPointer<QWidget> m_content;
};

namespace timeclock {
// Runs an awaited callback without waiting for it; its failures are dropped.
void runDetached(std::function<QCoro::Task<>()> callback);
} // namespace timeclock
