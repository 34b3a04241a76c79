// The ticket layout editor: configuration of its web view (once), loads guarded by the editor's
// address and a watchdog, the page's messages and the image hand-over.
#include "settings/ticket_appearance_editor.h"

#include <cmath>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/progress_ring.h"
#include "core/theme.h"
#include "core/web_view_controller.h"
#include "desktop/p4v_web_view.h"
#include "settings/business_card_parts.h"
#include "settings/ticket_appearance_rules.h"

using namespace settings;

namespace {

// The first two texts fill the error view in place of the page; the image ones appear as notices
// and leave the page as it is.
const char16_t kSignInAgain[] = u"Reconnectez-vous pour personnaliser les tickets.";
const char16_t kLoadFailure[] = u"Impossible de charger la personnalisation des tickets.";
const char16_t kImageRefused[] = u"Choisissez une image PNG ou JPEG de 2 Mo maximum.";
const char16_t kImageFailure[] = u"Impossible de charger cette image.";

// Lays the web view, the ring over it and the error view out over the whole editor.
class EditorLayout : public QLayout {
public:
    using QLayout::QLayout;
    // A layout owns its items and the base class does not delete them. The widgets inside are left
    // alone, as they belong to the editor.
    ~EditorLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    // Must give null past the end rather than fail: Qt walks a layout by raising the index until
    // it gets null.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    int count() const override { return int(m_items.size()); }
    // The children have no say in the editor's size; render sets its height from the page's.
    QSize sizeHint() const override { return {0, 0}; }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        for (QLayoutItem *item : std::as_const(m_items)) {
            QWidget *widget = item->widget();
            // The ring is recognised by its object name, so renaming it would stretch it over the
            // whole editor. It keeps its own size at the centre: in a 400 × 300 area at the
            // origin, a 40 px ring starts at (179, 129).
            if (widget && widget->objectName() == QLatin1String("ticketAppearanceRing")) {
                const QSize size = widget->sizeHint();
                widget->setGeometry(QRect(rect.center() - QPoint(size.width() / 2, size.height() / 2), size));
            } else {
                item->setGeometry(rect);
            }
        }
    }

private:
    QList<QLayoutItem *> m_items;
};

} // namespace

TicketAppearanceEditor::TicketAppearanceEditor(std::shared_ptr<P4VMobileApiClient> client,
                                               p4v::engine::WebViewPlugin *webView,
                                               p4v::engine::FileSelectorPlugin *fileSelector, QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_fileSelector(fileSelector)
{
    setObjectName(QStringLiteral("ticketAppearanceEditor"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    connect(m_loadTimer, &QTimer::timeout, this, [this] { showLoadError(); });

    // The controller is made once and kept for the editor's whole life.
    m_view = new P4vWebView(p4vCreateWebViewController(webView));
    m_ring = new P4VProgressRing();
    m_ring->setObjectName(QStringLiteral("ticketAppearanceRing"));
    m_errorView = new QWidget;
    auto *errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(p4vScaledPx(8));
    errorColumn->addStretch(1);
    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName(QStringLiteral("ticketAppearanceError"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setFont(p4vFont(13));
    errorColumn->addWidget(m_errorLabel);
    m_retry = retryButton([this] {
        if (m_url)
            load(*m_url);
    });
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    // Installed on the editor, the layout makes the three parentless widgets its children. All of
    // them must exist before followEnvironment, which renders.
    auto *layout = new EditorLayout(this);
    layout->addWidget(m_view);
    layout->addWidget(m_errorView);
    layout->addWidget(m_ring);

    p4vOnThemeChanged(this, [this] {
        render();
        // The page is drawn for one theme: another theme loads it again.
        followEnvironment();
    });
    followEnvironment();
    render();
}

TicketAppearanceEditor::~TicketAppearanceEditor() = default;

p4v::engine::WebViewHandle *TicketAppearanceEditor::controller() const
{
    return m_view->controller();
}

bool TicketAppearanceEditor::watchdogRunning() const
{
    return m_loadTimer->isActive();
}

// ---- loads -------------------------------------------------------------------------------------

void TicketAppearanceEditor::followEnvironment()
{
    // No client is treated like an empty token.
    const QString token = m_client ? m_client->token() : QString();
    if (token.isEmpty()) {
        // Without this the watchdog of an earlier load could replace the sign-in message with the
        // load failure.
        m_loadTimer->stop();
        m_loading = false;
        m_error = QString::fromUtf16(kSignInAgain);
        render();
        return;
    }
    // The address depends on the server, the token and the theme. As long as none of them changes,
    // a further call leaves the page alone, along with whatever is being edited in it.
    const QUrl url = ticketAppearanceUrl(m_client->baseUrl(), token, p4vIsDarkTheme());
    if (!m_url || *m_url != url)
        load(url);
}

void TicketAppearanceEditor::load(const QUrl &url)
{
    // Set first, because configureWebView and matchesEditor read it. The height is not reset, so
    // the editor keeps its size during a reload.
    m_url = url;
    m_loading = true;
    m_error.reset();
    m_focusRect.reset();
    render();
    // Starting a running timer begins it anew, so each load gets the full limit.
    m_loadTimer->start(int(m_loadLimit.count()));
    if (!configureWebView()) {
        showLoadError();
        return;
    }
    controller()->load(url);
}

bool TicketAppearanceEditor::configureWebView()
{
    // The first outcome is kept, whether true or false, so that later loads do not add the channel
    // and the handlers a second time. Without a controller each load ends in the error view.
    if (m_configuration)
        return *m_configuration;
    p4v::engine::WebViewHandle *view = controller();
    m_configuration = view != nullptr && m_url;
    if (!*m_configuration)
        return false;
    // Scripts run unrestricted (the engine's default); the card shows through until the page paints.
    view->setBackgroundColor(Qt::transparent);
    // The web view holds the callbacks below, which may be called after the editor is gone; the
    // pointer is then null and they do nothing.
    QPointer<TicketAppearanceEditor> self(this);
    view->addJavaScriptChannel(QString::fromLatin1(kTicketAppearanceChannel), *m_url, [self](const QString &message) {
        if (self)
            self->handleMessage(message);
    });
    // Links inside the page never lead elsewhere.
    view->setNavigationRule([self](const QUrl &url, bool) { return self && self->matchesEditor(url); });
    view->setOnLoadingChanged([self](const p4v::engine::WebViewHandle::LoadingEvent &event) {
        using Status = p4v::engine::WebViewHandle::LoadingEvent::Status;
        // A failed load is probed like a successful one: the height found in the page decides, not
        // the status.
        if (self && (event.status == Status::succeeded || event.status == Status::failed))
            self->pageFinished(event.url);
    });
    // Resource errors are left to the watchdog.
    return true;
}

bool TicketAppearanceEditor::matchesEditor(const QUrl &url) const
{
    // Compares with the current address, so the navigation rule installed once also follows later
    // loads.
    return matchesTicketEditor(m_url, url);
}

void TicketAppearanceEditor::pageFinished(const QUrl &url)
{
    // Events for another address, such as one left by an earlier theme, do not end the current
    // load.
    if (!matchesEditor(url))
        return;
    QPointer<TicketAppearanceEditor> self(this);
    // The answer comes later, hence the guard. A height above 0 shows that the page has been laid
    // out; otherwise the error view appears at once, without waiting for the watchdog.
    controller()->runJavaScriptReturningResult(ticketAppearanceHeightProbe(), [self](std::optional<QString> result) {
        if (!self)
            return;
        const double height = ticketAppearanceProbeHeight(result);
        if (height > 0)
            self->resizeEditor(height);
        else
            self->showLoadError();
    });
}

void TicketAppearanceEditor::resizeEditor(double height)
{
    // Written this way round to refuse NaN as well, which "height <= 0" would let through.
    if (!(height > 0))
        return;
    // A repeated height changes nothing once the page is shown. During a load the same 640 must
    // still pass, since it stops the watchdog and hides the ring; after an error it brings the
    // page back.
    if (!m_loading && !m_error && height == m_height)
        return;
    m_loadTimer->stop();
    m_height = height;
    m_loading = false;
    m_error.reset();
    render();
}

void TicketAppearanceEditor::showLoadError()
{
    // Reached from the watchdog, a failed configuration and an empty probe. The address is kept so
    // that the retry button can load it again.
    m_loadTimer->stop();
    m_loading = false;
    m_error = QString::fromUtf16(kLoadFailure);
    render();
}

// ---- the page's messages -----------------------------------------------------------------------

void TicketAppearanceEditor::handleMessage(const QString &message)
{
    const std::optional<TicketAppearanceMessage> parsed = parseTicketAppearanceMessage(message);
    if (!parsed)
        return;
    switch (parsed->kind) {
    case TicketAppearanceMessage::Kind::height:
        resizeEditor(parsed->height);
        break;
    case TicketAppearanceMessage::Kind::focus:
        m_focusRect = parsed->focus;
        revealEditor();
        break;
    case TicketAppearanceMessage::Kind::pickImage:
        // Not awaited: the task runs on by itself and reports its own failures as a notice.
        pickImage(parsed->text);
        break;
    case TicketAppearanceMessage::Kind::saved:
        p4vShowNotice(this, parsed->text, P4VNoticeTone::success);
        break;
    case TicketAppearanceMessage::Kind::error:
        p4vShowNotice(this, parsed->text, P4VNoticeTone::danger);
        break;
    }
}

// The slot is copied because the task outlives handleMessage, whose parsed message is gone while
// the dialog is still open.
QCoro::Task<> TicketAppearanceEditor::pickImage(QString slot)
{
    // One dialog at a time: a second request from the page is dropped while the first is open.
    if (m_picking)
        co_return;
    m_picking = true;
    QPointer<TicketAppearanceEditor> self(this);
    p4v::engine::FileSelectorPlugin *selector = m_fileSelector;
    std::optional<QString> failure;
    try {
        if (!selector)
            throw std::runtime_error("no file selector");
        QList<p4v::engine::FileFilter> filters{
            p4v::engine::FileFilter{QStringLiteral("Images"), {"png", "jpg", "jpeg", "gif", "webp", "bmp"}}};
        QCoro::Task<std::optional<QString>> choosing = selector->openFile(this, QStringLiteral("Choisir un fichier"), filters);
        const std::optional<QString> path = co_await choosing;
        // The editor may have been closed during the dialog, so no member is touched before this
        // check.
        if (!self)
            co_return;
        // A dialog left without a choice ends quietly, with no notice.
        if (path && !path->isEmpty()) {
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("unreadable image");
            // Checked before reading, so an oversized file never fills memory. A file of exactly
            // the limit is accepted.
            if (file.size() > kTicketImageMaxBytes)
                throw P4VApiException(QString::fromUtf16(kImageRefused));
            const QByteArray bytes = file.readAll();
            // readAll returns what it could read without reporting a failure; unchecked, a cut-off
            // image would go to the page.
            if (file.error() != QFileDevice::NoError)
                throw std::runtime_error("unreadable image");
            // Judged from the content, not from the file's extension.
            const std::optional<QString> type = ticketImageType(bytes);
            if (!type)
                throw P4VApiException(QString::fromUtf16(kImageRefused));
            p4v::engine::WebViewHandle *view = controller();
            if (!view)
                throw std::runtime_error("no web view");
            view->runJavaScript(ticketImageScript(slot, QFileInfo(*path).fileName(), *type, bytes));
        }
    } catch (const P4VApiException &error) {
        // These exceptions carry a text meant for the user; the others are technical and give way
        // to the general message.
        failure = error.message.isEmpty() ? QString::fromUtf16(kImageFailure) : error.message;
    } catch (...) {
        failure = QString::fromUtf16(kImageFailure);
    }
    // Needed again: if the dialog throws after the editor has gone, the check inside the try is
    // skipped.
    if (!self)
        co_return;
    // Success, failure and a cancelled dialog all pass here; otherwise no further image could be
    // picked.
    m_picking = false;
    if (failure)
        p4vShowNotice(this, *failure, P4VNoticeTone::danger);
}

void TicketAppearanceEditor::revealEditor()
{
    // Only an on-screen keyboard covers the page; the desktop has none.
    if (m_keyboardInset == 0 || !m_focusRect)
        return;
    QPointer<TicketAppearanceEditor> self(this);
    // Put off to the next turn of the event loop, so that pending events are handled before
    // positions are measured. The conditions are checked again because they may have changed by
    // then.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_focusRect || self->m_keyboardInset == 0)
            return;
        QScrollArea *scroll = nullptr;
        // Stops at the nearest scroll area around the editor.
        for (QWidget *w = self->parentWidget(); w && !scroll; w = w->parentWidget())
            scroll = qobject_cast<QScrollArea *>(w);
        if (!scroll)
            return;
        QScrollBar *bar = scroll->verticalScrollBar();
        // The editor's top within the visible area, negative once scrolled past. Adding the
        // field's own position puts both in the same coordinates: -120 and 300 give 180.
        const double top = self->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        const double target = ticketEditorRevealOffset(bar->value(), top + self->m_focusRect->top(),
                                                       top + self->m_focusRect->bottom(), scroll->viewport()->height());
        // Differences of up to one scaled pixel are ignored, so the page does not twitch over
        // rounding.
        if (std::abs(bar->value() - target) > p4vScaled(1))
            bar->setValue(std::clamp(int(std::lround(target)), bar->minimum(), bar->maximum()));
    });
}

// ---- view --------------------------------------------------------------------------------------

void TicketAppearanceEditor::render()
{
    // The one place where the state reaches the widgets: whoever changes the height, the error,
    // the loading flag or the address calls it afterwards. The height is rounded up, 640.2 to 641,
    // so the last row is not cut.
    ++m_renders;
    // The page's CSS pixels are the view's own pixels: the box is as high as the page's content.
    setFixedHeight(int(std::ceil(m_height)));
    m_view->setVisible(!m_error);
    m_ring->setVisible(m_loading && !m_error);
    m_ring->raise();
    m_errorView->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    // Read again at each render, so the error text follows a theme change.
    QPalette pal = m_errorLabel->palette();
    pal.setColor(QPalette::WindowText, p4vTheme().onSurface);
    m_errorLabel->setPalette(pal);
    // Before a first address there is nothing to load again, as when the editor opens signed out.
    m_retry->setVisible(m_url.has_value());
}
