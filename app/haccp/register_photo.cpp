#include "haccp/register_photo.h"

#include <algorithm>
#include <cmath>

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/theme.h"
#include "core/progress_ring.h"
#include "haccp/hygiene_dialog_parts.h"

namespace {

constexpr double kMaxPictureHeight = 480;

// Runs the request; the dialog may be gone long before it ends.
QCoro::Task<> runPhotoRequest(std::shared_ptr<P4VPhotoRequest> request, std::shared_ptr<P4VMobileApiClient> client,
                              std::int64_t logId)
{
    QByteArray bytes;
    bool failed = false;
    try {
        bytes = co_await client->fetchHygieneLogPhoto(logId);
    } catch (...) {
        // Any failure, the server's or the picture's, shows the same sentence.
        failed = true;
    }
    if (failed)
        request->fail();
    else
        request->finish(std::move(bytes));
}

} // namespace

void P4VPhotoRequest::finish(QByteArray bytes)
{
    m_bytes = std::move(bytes);
    m_state = State::done;
    Q_EMIT changed();
}

void P4VPhotoRequest::fail()
{
    m_state = State::failed;
    Q_EMIT changed();
}

// The picture within the width given, at most 480 logical pixels high, proportions kept.
class HygienePhotoDialog::PictureView : public QWidget {
public:
    explicit PictureView(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setImage(const QImage &image)
    {
        m_image = image;
        updateGeometry();
        update();
    }
    QSize shownSize(int width) const
    {
        if (m_image.isNull() || width <= 0)
            return {};
        const QSizeF bound(width, p4vScaled(kMaxPictureHeight));
        const QSizeF fitted = QSizeF(m_image.size()).scaled(bound, Qt::KeepAspectRatio);
        return {std::max(1, int(std::lround(fitted.width()))), std::max(1, int(std::lround(fitted.height())))};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return shownSize(width).height(); }
    QSize sizeHint() const override
    {
        const int width = p4vScaledPx(632);
        return {width, heightForWidth(width)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QSize size = shownSize(width());
        if (size.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint((width() - size.width()) / 2, 0), size), m_image);
    }

private:
    QImage m_image;
};

struct HygienePhotoDialog::Parts {
    QWidget *body = nullptr;
    QWidget *spinner = nullptr;
    QLabel *message = nullptr;
    PictureView *picture = nullptr;
};

HygienePhotoDialog::Parts HygienePhotoDialog::makeParts()
{
    Parts parts;
    parts.body = new QWidget;
    auto *column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *ring = new P4VProgressRing(26, 2.5, parts.body);
    ring->setColor(p4vInk());
    parts.spinner = ring;
    column->addWidget(parts.spinner, 0, Qt::AlignHCenter);
    parts.message = p4vHygieneDialogLabel(QString(), 14, p4vInk(), parts.body);
    parts.message->setAlignment(Qt::AlignCenter);
    column->addWidget(parts.message);
    parts.picture = new PictureView(parts.body);
    column->addWidget(parts.picture);
    return parts;
}

HygienePhotoDialog::HygienePhotoDialog(std::shared_ptr<P4VPhotoRequest> request, QWidget *parent)
    : HygienePhotoDialog(makeParts(), std::move(request), parent)
{
}

HygienePhotoDialog::HygienePhotoDialog(Parts parts, std::shared_ptr<P4VPhotoRequest> request, QWidget *parent)
    : WhiteSiteDialog(p4vHygieneDialogFrame(QStringLiteral("Photo"), parts.body, 680, 640), parent),
      m_request(std::move(request)), m_spinner(parts.spinner), m_message(parts.message), m_picture(parts.picture)
{
    setObjectName(QStringLiteral("hygienePhotoDialog"));
    connect(m_request.get(), &P4VPhotoRequest::changed, this, &HygienePhotoDialog::refresh);
    refresh();
}

void HygienePhotoDialog::refresh()
{
    const P4VPhotoRequest::State state = m_request->state();
    QString message;
    if (state == P4VPhotoRequest::State::failed) {
        message = loadFailedText();
    } else if (state == P4VPhotoRequest::State::done) {
        m_image = QImage::fromData(m_request->bytes());
        if (m_image.isNull())
            message = unreadableText();
    }
    m_spinner->setVisible(state == P4VPhotoRequest::State::running);
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    m_picture->setImage(state == P4VPhotoRequest::State::done ? m_image : QImage());
    m_picture->setVisible(!m_image.isNull());
    updateGeometry();
}

QString HygienePhotoDialog::message() const
{
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

bool HygienePhotoDialog::showsSpinner() const
{
    return m_spinner->isVisibleTo(this);
}

QSize HygienePhotoDialog::shownImageSize() const
{
    return m_picture->isVisibleTo(this) ? m_picture->shownSize(m_picture->width()) : QSize();
}

P4VDialogRoute *p4vShowHygieneLogPhoto(QWidget *context, std::shared_ptr<P4VMobileApiClient> client, std::int64_t logId)
{
    if (!context || !client)
        return nullptr;
    auto request = std::make_shared<P4VPhotoRequest>();
    // Started once, before the dialog: redrawing or closing the dialog never touches it.
    runPhotoRequest(request, std::move(client), logId);
    const P4VDialogBuilder builder = [request]() -> QWidget * { return new HygienePhotoDialog(request); };
    return p4vPushBlurDialog(context, builder);
}

std::function<void(QWidget *context)> p4vHygieneLogPhotoAction(std::shared_ptr<P4VMobileApiClient> client,
                                                              std::int64_t logId, bool hasPhoto)
{
    if (!hasPhoto || logId <= 0 || !client)
        return {};
    return [client, logId](QWidget *context) { p4vShowHygieneLogPhoto(context, client, logId); };
}
