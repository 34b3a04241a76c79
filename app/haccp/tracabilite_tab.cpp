/*
 * Shows the received goods as a register table, starts a new capture and opens the label photos.
 * The base class loads the entries through listTracabilite, rows() turns the reply into cells with
 * rowFor, and a photo cell starts p4vOpenTracabilitePhoto, which shows a TracabilitePhotoDialog. A
 * saved capture comes back through refreshPage, which loads the page again. Work that can outlast
 * a widget holds it by QPointer. The photo dialog swaps its picture and its failure sentence
 * according to the state of the image.
 */
#include "haccp/tracabilite_tab.h"

#include <cmath>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/network_image.h"
#include "core/theme.h"
#include "haccp/haccp_shell.h"
#include "haccp/hygiene_dialog_parts.h"
#include "haccp/register_table.h"
#include "haccp/tracabilite_dialog.h"
#include "haccp/tracabilite_rules.h"

namespace {

constexpr char32_t kCameraIcon = 0xE013;

// The client and both dates are taken by value, so the coroutine's own frame keeps them alive
// until the reply arrives.
QCoro::Task<P4VTracabiliteResult> listTracabilite(std::shared_ptr<P4VMobileApiClient> client, QString startYmd,
                                                  QString endYmd)
{
    P4VTracabiliteResult reply = co_await client->fetchTracabilite(std::move(startYmd), std::move(endYmd));
    co_return reply;
}

QCoro::Task<> refreshPage(QPointer<TracabiliteTab> tab)
{
    // The capture can be saved after the page has been destroyed; the pointer is then null and
    // there is nothing to reload.
    if (tab)
        co_await tab->refresh();
}

} // namespace

// The cells of rowFor follow this order, so a column added or moved here needs the same change
// there.
std::vector<P4VRegisterColumn> TracabiliteTab::columns()
{
    const auto t = [](const char16_t *text) { return QString::fromUtf16(text); };
    return {
        {t(u"Produit"), 210},
        {t(u"Lot / DLC"), 230},
        {t(u"Employé"), 105},
        {t(u"Temp."), 95},
        {t(u"Fournisseur"), 145},
        {t(u"Date"), 170},
        {t(u"Statut"), 120},
        {t(u"Photo"), 70, 0, true, true},
    };
}

P4VRegisterRow TracabiliteTab::rowFor(const P4VTracabiliteEntry &entry, const QString &baseUrl)
{
    // Stays an empty function for an entry without a photo, and the photo cell receives it as
    // such.
    std::function<void(QWidget *)> openPhoto;
    if (!entry.photoUrl.trimmed().isEmpty()) {
        const QString address = ::resolvePhotoUrl(entry.photoUrl, baseUrl);
        // The address is captured by value because the click comes long after the entry passed in
        // here may be gone. The returned task is dropped: the dialog runs on its own.
        openPhoto = [address](QWidget *context) { p4vOpenTracabilitePhoto(context, address); };
    }
    return {
        P4VRegisterCell::textCell(entry.checkpoint, true),
        P4VRegisterCell::textCell(p4vTracabiliteLotText(entry)),
        P4VRegisterCell::textCell(entry.operatorShort, false, entry.operatorRaw),
        P4VRegisterCell::textCell(entry.temperatureDisplay),
        P4VRegisterCell::textCell(entry.supplier),
        P4VRegisterCell::textCell(entry.observedAt),
        P4VRegisterCell::badgeCell(entry.statusLabel, entry.statusTone, 30),
        P4VRegisterCell::photoCell(std::move(openPhoto)),
    };
}

// The base is built before the tab's own members, which works because title(), emptyText() and
// columns() are static and read none of them.
TracabiliteTab::TracabiliteTab(Inputs inputs, p4v::engine::PluginRegistry picker, QWidget *parent)
    : HygieneRegisterTabOf(std::move(inputs), Table{title(), emptyText(), columns(), P4VRegisterHeaderRow{8, 6, false}}, listTracabilite, parent),
      m_picker(std::move(picker))
{
    auto *icon = new P4VIcon(p4vOutlineIcon(kCameraIcon), 16.0, p4vRegisterTextPrimary());
    m_capture = new P4VCardActionButton([this] { openCaptureModal(); }, icon, captureLabel());
    m_capture->setLabelSize(13);
    // The icon was given a fixed colour above, so a theme change has to hand it the new one.
    p4vOnThemeChanged(m_capture, [icon] { icon->setColor(p4vRegisterTextPrimary()); });
    start({m_capture});
}

std::vector<P4VRegisterRow> TracabiliteTab::rows() const
{
    const QString baseUrl = inputs().client ? inputs().client->baseUrl() : QString();
    return rowsOfReply([&baseUrl](const P4VTracabiliteEntry &entry, const auto &) { return rowFor(entry, baseUrl); });
}

QString TracabiliteTab::resolvePhotoUrl(const QString &text) const
{
    // The leading :: is needed: inside the class, this method hides the free function of the same
    // name, which takes the base URL as well.
    return ::resolvePhotoUrl(text, inputs().client ? inputs().client->baseUrl() : QString());
}

void TracabiliteTab::openCaptureModal()
{
    const QPointer<TracabiliteTab> self(this);
    // The action holds the guarded pointer and not the tab itself, because the capture can outlive
    // the page that opened it.
    DashboardTracabiliteDialog::AfterSave afterSave = [self] { return refreshPage(self); };
    openTracabiliteEntry(inputs().client, QPointer<QWidget>(this), m_picker, std::move(afterSave));
}

// ---- Photo dialog ---------------------------------------------------------------------------------

namespace {

// The frame's border, drawn over the picture.
class FrameBorder : public QWidget {
public:
    explicit FrameBorder(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = p4vScaled(8);
        painter.setPen(QPen(p4vRegisterBorder(), 1));
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole line inside
        // the widget: at a width of 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to
        // 1 and 99 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

// The picture across the width, its proportions kept, on white inside a 1 px frame with rounded
// corners that clip it. Nothing high until it has loaded.
class PhotoFrame : public QWidget {
public:
    PhotoFrame(P4VNetworkImage *image, QWidget *parent) : QWidget(parent), m_image(image)
    {
        // The frame becomes the owner of the image. There is no layout here; resizeEvent places
        // both children by hand.
        m_image->setParent(this);
        m_border = new FrameBorder(this);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QSize natural = m_image->naturalSize();
        // Without a picture the frame has no height, and the empty-size test also keeps the
        // division below away from zero.
        if (!m_image->pictureShown() || natural.isEmpty())
            return 0;
        // A 1600 x 1200 picture at a width of 712 gives 712 * 1200 / 1600 = 534.
        return int(std::lround(double(width) * natural.height() / natural.width()));
    }
    QSize sizeHint() const override
    {
        const int width = p4vScaledPx(712);
        return {width, heightForWidth(width)};
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_image->setGeometry(rect());
        m_border->setGeometry(rect());
        // The border and the image are siblings covering the same area, so the border has to be on
        // top to be seen.
        m_border->raise();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The radius of 8 is the same as that of the border and of the image's own corners; change
        // the three together or the white shows past the picture.
        shape.addRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
        painter.fillPath(shape, Qt::white);
    }

private:
    P4VNetworkImage *m_image;
    FrameBorder *m_border = nullptr;
};

} // namespace

// Carries the widgets from makeParts to the constructor: the base class needs the finished body
// before the dialog's own members exist.
struct TracabilitePhotoDialog::Parts {
    QWidget *body = nullptr;
    P4VNetworkImage *image = nullptr;
    QWidget *frame = nullptr;
    QLabel *failed = nullptr;
};

TracabilitePhotoDialog::Parts TracabilitePhotoDialog::makeParts(const QString &address)
{
    Parts parts;
    parts.body = new QWidget;
    auto *column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    parts.image = new P4VNetworkImage();
    parts.image->setObjectName(QStringLiteral("tracabilitePhoto"));
    parts.image->setFit(P4VImageFit::contain);
    parts.image->setCornerRadius(8);
    parts.image->setFallbackPainter([](QPainter &, const QRectF &) {});
    parts.image->setAutoFillBackground(false);
    auto *frame = new PhotoFrame(parts.image, parts.body);
    parts.frame = frame;
    column->addWidget(frame);
    parts.failed = p4vHygieneDialogLabel(failedText(), 13, p4vRegisterTextMuted(), parts.body);
    parts.failed->setAlignment(Qt::AlignCenter);
    parts.failed->hide();
    column->addWidget(parts.failed);
    // The load starts last, once the image is configured and placed in its frame.
    parts.image->setUrl(address);
    return parts;
}

TracabilitePhotoDialog::TracabilitePhotoDialog(const QString &address, QWidget *parent)
    : TracabilitePhotoDialog(makeParts(address), parent)
{
}

TracabilitePhotoDialog::TracabilitePhotoDialog(Parts parts, QWidget *parent)
    : WhiteSiteDialog(p4vHygieneDialogFrame(title(), parts.body, 760, 900), parent), m_image(parts.image), m_frame(parts.frame),
      m_failed(parts.failed)
{
    setObjectName(QStringLiteral("tracabilitePhotoDialog"));
    connect(m_image, &P4VNetworkImage::loaded, this, &TracabilitePhotoDialog::refresh);
    connect(m_image, &P4VNetworkImage::failed, this, &TracabilitePhotoDialog::refresh);
    // The load was started in makeParts, before the two connections above, so the current state is
    // read once here in case it has already changed.
    refresh();
}

void TracabilitePhotoDialog::refresh()
{
    const bool failed = m_image->state() == P4VNetworkImage::State::failed;
    m_failed->setVisible(failed);
    m_frame->setVisible(!failed);
    // The frame's height depends on the picture and goes from 0 to its real value when it loads,
    // so the layouts have to be told to ask again.
    m_frame->updateGeometry();
    updateGeometry();
}

QString TracabilitePhotoDialog::message() const
{
    // isVisibleTo looks at the label's own visibility within the dialog, so the answer also holds
    // while the dialog is not on screen.
    return m_failed->isVisibleTo(this) ? m_failed->text() : QString();
}

QCoro::Task<> p4vOpenTracabilitePhoto(QPointer<QWidget> context, QString address)
{
    if (address.isEmpty() || !context || !context->isVisible())
        co_return;
    // The builder owns a copy of the address, and both it and the task live in this coroutine's
    // frame until the dialog has closed.
    const P4VDialogBuilder builder = [address]() -> QWidget * { return new TracabilitePhotoDialog(address); };
    QCoro::Task<> shown = p4vShowHygieneDialog(context, builder);
    co_await shown;
}
