/*
 * Builds widgets and runs small coroutines that settings pages have in common. The request helpers
 * await a task and turn an exception into text, so a caller tests an optional instead of catching.
 * The layout helpers return raw pointers to the widgets they assembled; the caller fills them and
 * chooses what is visible. Picking a logo goes through the picture picker, which opens the
 * selector, reads the file and checks its bytes; the logo step then adds the notice on failure or
 * the data URL on success.
 */
#include "settings/settings_page_parts.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/progress_ring.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "engine/plugins.h"
#include "settings/business_settings_rules.h"
#include "shell/frame_widgets.h"

namespace settings {

namespace {

constexpr char32_t kRefreshIcon = 0xE056;

} // namespace

// The task and the fallback come in by value, so they live in the coroutine's own frame while it
// is suspended. Test failure before using answer: after an exception answer is just an empty
// object.
QCoro::Task<Outcome> outcomeOf(QCoro::Task<boost::json::object> request, QString fallback)
{
    Outcome out;
    try {
        out.answer = co_await std::move(request);
    } catch (...) {
        out.failure = p4vFailureText(std::current_exception(), fallback);
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> request, QString fallback)
{
    std::optional<QString> failure;
    try {
        co_await std::move(request);
    } catch (...) {
        failure = p4vFailureText(std::current_exception(), fallback);
    }
    co_return failure;
}

PageScroll pageScroll(const QString &objectName)
{
    PageScroll scroll;
    scroll.area = p4vTransparentScrollArea();
    scroll.area->setObjectName(objectName);
    auto *content = new QWidget;
    scroll.column = new QVBoxLayout(content);
    const int margin = p4vScaledPx(10);
    scroll.column->setContentsMargins(margin, margin, margin, margin);
    scroll.column->setSpacing(0);
    // The stretch is already the last item, so a card has to be inserted before it; one appended
    // with addWidget() would land underneath.
    scroll.column->addStretch(1);
    scroll.area->setWidget(content);
    // Has to follow setWidget(), which switches the content's background fill on.
    content->setAutoFillBackground(false);
    return scroll;
}

LoadErrorView loadErrorView(const QString &labelName, std::function<void()> retry)
{
    LoadErrorView out;
    out.view = new QWidget;
    auto *column = new QVBoxLayout(out.view);
    column->addStretch(1);
    out.label = new QLabel;
    out.label->setObjectName(labelName);
    // Failure text may contain angle brackets; plain text shows them as they are instead of
    // reading them as markup.
    out.label->setTextFormat(Qt::PlainText);
    out.label->setWordWrap(true);
    out.label->setAlignment(Qt::AlignCenter);
    out.label->setFont(p4vFont(14));
    column->addWidget(out.label);
    if (retry) {
        column->addSpacing(p4vScaledPx(10));
        auto *button = new SettingsSaveButton(QString::fromUtf16(u"Réessayer"), p4vOutlineIcon(kRefreshIcon), false,
                                              std::move(retry));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return out;
}

PageFrame pageFrame(QWidget *page, const QString &errorLabelName, const QString &scrollName, std::function<void()> retry)
{
    PageFrame frame;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    frame.spinner = new P4VProgressRing();
    column->addWidget(frame.spinner, 1, Qt::AlignCenter);

    const LoadErrorView error = loadErrorView(errorLabelName, std::move(retry));
    frame.errorView = error.view;
    frame.errorLabel = error.label;
    // Spinner, error view and scroll area sit in the same column with the same stretch, and none
    // is hidden here. The caller keeps one visible at a time, otherwise they split the page's
    // height.
    column->addWidget(frame.errorView, 1);
    QLabel *errorLabel = frame.errorLabel;
    // The lambda outlives this call, so it captures the label pointer and not the local frame.
    const auto recolour = [errorLabel] {
        QPalette pal = errorLabel->palette();
        pal.setColor(QPalette::WindowText, p4vSettingsColors().onSurface);
        errorLabel->setPalette(pal);
    };
    p4vOnThemeChanged(errorLabel, recolour);

    frame.scroll = new QScrollArea;
    frame.scroll->setObjectName(scrollName);
    frame.scroll->setFrameShape(QFrame::NoFrame);
    frame.scroll->setWidgetResizable(true);
    frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame.scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *contentColumn = new QVBoxLayout(content);
    const int margin = p4vScaledPx(10);
    contentColumn->setContentsMargins(margin, margin, margin, margin);
    contentColumn->setSpacing(0);
    frame.grid = new SettingsResponsiveGrid({}, 3, 2);
    contentColumn->addWidget(frame.grid);
    contentColumn->addStretch(1);
    frame.scroll->setWidget(content);
    column->addWidget(frame.scroll, 1);
    return frame;
}

QCoro::Task<PickedPicture> pickPicture(QWidget *context, p4v::engine::FileSelectorPlugin *selector, QString title)
{
    // The outcome starts as failed, so each bare co_return below reports a failure: no selector,
    // an exception from it, an unreadable file or bytes that are not an accepted image.
    PickedPicture out;
    if (!selector)
        co_return out;
    QList<p4v::engine::FileFilter> filters;
    filters.append(p4v::engine::FileFilter{QStringLiteral("Images"), {"png", "jpg", "jpeg"}});
    std::optional<QString> path;
    try {
        path = co_await selector->openFile(context, title, filters);
    } catch (...) {
        co_return out;
    }
    // An empty path counts as a cancel, like no path at all, so pickLogo() stays silent for both.
    if (!path || path->isEmpty()) {
        out.outcome = PickedPicture::Outcome::cancelled;
        co_return out;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        co_return out;
    // readAll() has no error result of its own; a read cut short shows only in file.error(),
    // tested next.
    QByteArray bytes = file.readAll();
    // The type is read from the bytes, never from the file's name.
    if (file.error() != QFileDevice::NoError || !isLogoImage(bytes))
        co_return out;
    out.outcome = PickedPicture::Outcome::picked;
    out.bytes = std::move(bytes);
    co_return out;
}

QCoro::Task<std::optional<PickedLogo>> pickLogo(QWidget *context, p4v::engine::FileSelectorPlugin *selector,
                                                QString title)
{
    // Taken before the wait, because the page can be destroyed while the selector is open. A
    // vanished context ends like a cancel, without a notice.
    const QPointer<QWidget> shown(context);
    const PickedPicture picked = co_await pickPicture(context, selector, std::move(title));
    std::optional<PickedLogo> logo;
    if (!shown || picked.outcome == PickedPicture::Outcome::cancelled)
        co_return logo;
    if (picked.outcome == PickedPicture::Outcome::failed) {
        // The previous logo stays.
        p4vShowNotice(shown, QStringLiteral("Impossible de charger l'image."), P4VNoticeTone::danger);
        co_return logo;
    }
    logo = PickedLogo{picked.bytes, logoDataUrl(picked.bytes)};
    co_return logo;
}

TableRule::TableRule()
{
    // The floor of 1 keeps the rule visible when a small display scale would shrink it to 0.
    setFixedHeight(std::max(1, p4vScaledPx(1)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TableRule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is read at each paint, so a repaint is enough to follow the theme.
    painter.fillRect(rect(), p4vSettingsColors().outline);
}

// The colour is fixed in the label's palette here: after a theme change the caller has to build
// the cell again or recolour it. Vertical centring is added below, so the alignment passed in is
// the horizontal one.
P4VElidedLabel *cellText(const QString &text, double size, const QColor &color, Qt::Alignment alignment)
{
    auto *label = new P4VElidedLabel(text);
    label->setFont(p4vFont(size, kP4VRegularWeight, label));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(alignment | Qt::AlignVCenter);
    // Ignored takes the text's own width out of the layout's sums, so a long label cannot widen
    // its column and break the line-up with other rows.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

} // namespace settings
