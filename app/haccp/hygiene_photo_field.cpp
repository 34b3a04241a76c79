/*
 * Runs one camera pick at a time and passes the result to the host as text. The field does not
 * change its own photo: takePhoto and removePhoto only call onChanged, and the badge and labels
 * change once the host answers with setPhoto. The constructor builds one of two sets of controls
 * and leaves the pointers of the other null. After that, redraw brings the controls in line with
 * the photo, the host's enabled flag, m_busy and m_error, so code that changes one of these must
 * call it.
 */
#include "haccp/hygiene_photo_field.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/theme.h"
#include "desktop/desktop_photo_picker.h"
#include "haccp/temperature_inputs.h"

namespace {

constexpr char32_t kCameraIcon = 0xE013;
constexpr char32_t kCheckIcon = 0xE016;
constexpr double kBadgeSide = 15;
// Used twice, for the margins the constructor leaves free and for the offset in placeBadge. The
// two must stay equal, or the badge is cut off at the edge of the field.
constexpr double kBadgeOverlap = 4;
constexpr int kImageQuality = 75;
constexpr double kMaxSide = 1280;

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The green check pinned on the control's top-right corner; taps go through it.
class CheckBadge : public QWidget {
public:
    explicit CheckBadge(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("hygienePhotoBadge"));
        // The badge is raised above the control, so without this attribute it would swallow clicks
        // on the corner it covers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(p4vScaledSize(kBadgeSide, kBadgeSide));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vSuccessGreen());
        painter.drawEllipse(QRectF(rect()));
        p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(kCheckIcon), p4vScaled(10), Qt::white);
    }
};

// The compact form's tap target: the framed camera icon, rounded corners of radius 6.
class PhotoTapTarget : public QAbstractButton {
public:
    PhotoTapTarget(const QColor &color, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("hygienePhotoTapTarget"));
        // The framed icon is a child that fills the button, and the button takes its fixed size
        // from it.
        m_control = new TemperatureControl(p4vOutlineIcon(kCameraIcon), 18, color, 5, p4vWithOpacity(color, 0.25), this);
        setFixedSize(m_control->size());
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return m_control->size(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only the pressed state is painted here. Qt paints a parent before its children, so the
        // tint lies under the icon.
        if (!isDown())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const double radius = p4vScaled(6);
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(shape, p4vWithOpacity(m_control->borderColor(), 0.4));
    }

private:
    TemperatureControl *m_control;
};

} // namespace

// The registry is copied into m_plugins, so the pointer in the options only has to be valid during
// construction. A null pointer gives an empty registry instead.
HygienePhotoField::HygienePhotoField(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)),
      m_plugins(m_options.plugins ? *m_options.plugins : p4v::engine::PluginRegistry())
{
    setObjectName(QStringLiteral("hygienePhotoField"));
    // Must come before the controls are built, since both forms read this colour while being set
    // up.
    if (!m_options.color.isValid())
        m_options.color = p4vInk();
    auto *column = new QVBoxLayout(this);
    // Room for the badge that overlaps the control upwards and to the right.
    column->setContentsMargins(0, px(kBadgeOverlap), px(kBadgeOverlap), 0);
    column->setSpacing(px(6));
    if (m_options.compact) {
        m_tapTarget = new PhotoTapTarget(m_options.color, this);
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("hygienePhotoMenu"));
        m_menu->addAction(QStringLiteral("Changer la photo"), this, [this] { takePhoto(); });
        m_menu->addAction(QStringLiteral("Retirer la photo"), this, [this] { removePhoto(); });
        connect(m_tapTarget, &QAbstractButton::clicked, this, [this] {
            if (!isActive())
                return;
            // Without a photo there is nothing to change or remove, so a tap goes straight to the
            // camera. With one, the menu opens just below the left edge of the target.
            if (hasPhoto())
                m_menu->popup(m_tapTarget->mapToGlobal(QPoint(0, m_tapTarget->height())));
            else
                takePhoto();
        });
        column->addWidget(m_tapTarget, 0, Qt::AlignLeft | Qt::AlignTop);
    } else {
        SolidSiteBtn::Options button;
        button.label = QStringLiteral("Ajouter une photo");
        button.icon = p4vOutlineIcon(kCameraIcon);
        button.iconSize = 21;
        button.background = p4vFieldGrey();
        button.textColor = p4vInk();
        m_button = new SolidSiteBtn(button, this);
        column->addWidget(m_button);
        m_errorLabel = new QLabel(this);
        m_errorLabel->setTextFormat(Qt::PlainText);
        m_errorLabel->setWordWrap(true);
        m_errorLabel->setFont(p4vFont(12, kP4VRegularWeight, this));
        QPalette pal = m_errorLabel->palette();
        pal.setColor(QPalette::WindowText, m_options.color);
        m_errorLabel->setPalette(pal);
        column->addWidget(m_errorLabel);
    }
    // Not added to the layout, because it has to overlap the control; placeBadge positions it by
    // hand.
    m_badge = new CheckBadge(this);
    redraw();
}

// Does not call onChanged, so the host can call it from inside its own onChanged handler without
// starting a loop.
void HygienePhotoField::setPhoto(std::optional<QString> photo)
{
    m_options.photo = std::move(photo);
    redraw();
}

// Turning this off during a pick does not stop the picker, but takePhoto then drops the photo it
// returns.
void HygienePhotoField::setHostEnabled(bool enabled)
{
    m_options.enabled = enabled;
    redraw();
}

void HygienePhotoField::redraw()
{
    const bool active = isActive();
    if (m_button) {
        m_button->setLabel(hasPhoto() ? QStringLiteral("Photo ajoutée") : QStringLiteral("Ajouter une photo"));
        m_button->setOnTapAction(active ? std::function<void()>([this] { takePhoto(); }) : std::function<void()>());
        m_button->setEnabled(active);
        m_errorLabel->setText(m_error.value_or(QString()));
        m_errorLabel->setVisible(m_error.has_value());
    }
    if (m_tapTarget) {
        m_tapTarget->setEnabled(active);
        m_tapTarget->setToolTip(hasPhoto() ? QStringLiteral("Options de la photo") : QStringLiteral("Prendre une photo"));
        m_tapTarget->setAccessibleName(m_tapTarget->toolTip());
        // A menu already open when the field becomes inactive would still offer its entries.
        // removePhoto does not test isActive itself, so closing the menu matters.
        if (!active && m_menu->isVisible())
            m_menu->close();
    }
    m_badge->setVisible(hasPhoto());
    placeBadge();
}

void HygienePhotoField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The badge is outside the layout and does not follow the control by itself.
    placeBadge();
}

void HygienePhotoField::placeBadge()
{
    QWidget *control = m_button ? static_cast<QWidget *>(m_button) : m_tapTarget;
    if (!control)
        return;
    const QRect box = control->geometry();
    const int overlap = px(kBadgeOverlap);
    // QRect::right() is the last pixel inside, hence the + 1. With an overlap of 4, a badge 15
    // wide and a control at x 0, y 4 and 200 wide, x is 199 + 1 + 4 - 15 = 189 and y is 0. The
    // badge then ends at 204, which is the control's width plus the right margin.
    m_badge->move(box.right() + 1 + overlap - m_badge->width(), box.top() - overlap);
    m_badge->raise();
}

void HygienePhotoField::showError(const QString &message)
{
    // The compact form has no error label, so the message becomes a notice and m_error stays
    // unset.
    if (m_options.compact) {
        p4vShowNoticeFromSnackBar(this, P4VSnackBar{message, {}});
        return;
    }
    m_error = message;
    redraw();
}

void HygienePhotoField::removePhoto()
{
    m_error.reset();
    redraw();
    // Called through a local copy, so the function stays alive if the host replaces the callback
    // or destroys the field during the call. The photo shown does not change until the host calls
    // setPhoto.
    const auto onChanged = m_options.onChanged;
    if (onChanged)
        onChanged(std::nullopt);
}

// A coroutine that suspends while the picker is open. The field may be destroyed or disabled in
// the meantime, so both are checked after the wait, before the result is used.
QCoro::Task<> HygienePhotoField::takePhoto()
{
    if (!isActive())
        co_return;
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    QPointer<HygienePhotoField> self(this);
    // Set before the wait, so a second call returns at the isActive test above instead of opening
    // another picker.
    m_busy = true;
    m_error.reset();
    redraw();

    std::optional<QString> path;
    bool failed = false;
    try {
        DesktopPhotoPicker picker(m_plugins);
        const std::optional<double> maxSide = kMaxSide;
        QCoro::Task<std::optional<QString>> picking
            = picker.pickWithCamera(this, kImageQuality, P4VImageSource::camera, maxSide, maxSide);
        path = co_await picking;
    } catch (...) {
        // Only a local is touched here, because the field may already be gone; the message waits
        // until self has been checked.
        failed = true;
    }
    if (!self)
        co_return;
    // Each exit from here on, while the field exists, must run this, or m_busy stays set and the
    // field remains inactive.
    const auto stop = [this] {
        m_busy = false;
        redraw();
    };
    if (failed) {
        showError(cameraFailedText());
        stop();
        co_return;
    }
    // Cancelled, or the host started saving meanwhile: the photo is dropped.
    if (!path || !m_options.enabled) {
        stop();
        co_return;
    }
    // The size is known before anything is read: an oversized file is never loaded.
    const QFileInfo info(*path);
    QFile file(*path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        showError(cameraFailedText());
        stop();
        co_return;
    }
    // The limit itself is allowed: 1572864 bytes pass and 1572865 are refused.
    if (info.size() > kMaxPhotoBytes) {
        showError(tooLargeText());
        stop();
        co_return;
    }
    // Asks for one byte more than allowed, so a file that grew after the size check is still
    // noticed, while memory use stays bounded.
    const QByteArray bytes = file.read(kMaxPhotoBytes + 1);
    // A failed read may return part of the file, and an incomplete picture must not reach the
    // host.
    if (file.error() != QFileDevice::NoError) {
        showError(cameraFailedText());
        stop();
        co_return;
    }
    if (bytes.size() > kMaxPhotoBytes) {
        showError(tooLargeText());
        stop();
        co_return;
    }
    // Base64 turns 3 bytes into 4 characters, so the largest accepted photo becomes 1572864 / 3 *
    // 4 = 2097152 characters.
    const QString photo = QString::fromLatin1(bytes.toBase64());
    const auto onChanged = m_options.onChanged;
    if (onChanged)
        onChanged(photo);
    // The host may have closed its dialog in the callback, and this field with it.
    if (!self)
        co_return;
    stop();
}
