#include "haccp/cleaning_capture_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/text_lines.h"
#include "core/theme.h"
#include "haccp/haccp_shell.h"
#include "haccp/hygiene_dialog_parts.h"
#include "haccp/hygiene_photo_field.h"
#include "shell/home_shell.h"

namespace {

constexpr double kTilePadding = 10;
constexpr double kTileGap = 8;
constexpr double kTileRadius = 8;
constexpr double kNameSize = 14;
constexpr double kFrequencySize = 12;

int px(double logical)
{
    return p4vScaledPx(logical);
}

} // namespace

QStringList p4vElidedLines(const QString &text, const QFont &font, double width, int maxLines)
{
    // An empty text still takes its one line.
    if (text.isEmpty())
        return {QString()};
    return p4vWrappedLines(text, font, std::max(1.0, width), maxLines);
}

namespace {

QCoro::Task<> saveDashboardCleaning(QPointer<HomeShell> shell, QPointer<CleaningCaptureDialog> dialog,
                                    std::shared_ptr<P4VMobileApiClient> client, boost::json::object fields)
{
    QCoro::Task<P4VHygieneAnswer> saving = p4vHygieneAction(client, QStringLiteral("save_cleaning"), std::move(fields),
                                                            CleaningCaptureDialog::saveFailedText());
    const P4VHygieneAnswer answer = co_await saving;
    if (!shell)
        co_return;
    if (!answer.reply) {
        if (dialog)
            dialog->saveFailed(answer.failure);
        co_return;
    }
    p4vCleaningSaved(shell, dialog, *answer.reply);
    co_await shell->refreshDashboard(true);
}

} // namespace

// ---- Tile --------------------------------------------------------------------------------------

CleaningEquipmentTile::CleaningEquipmentTile(Fields fields, const p4v::engine::PluginRegistry &plugins, QWidget *parent)
    : QAbstractButton(parent), m_fields(std::move(fields)), m_plugins(plugins)
{
    setObjectName(QStringLiteral("cleaningEquipmentTile"));
    setText(m_fields.element);
    setAccessibleName(m_fields.element);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        const auto onTap = m_fields.onTap;
        if (m_fields.enabled && onTap)
            onTap();
    });
    setState(m_fields.selected, m_fields.enabled, m_fields.photo);
}

void CleaningEquipmentTile::setState(bool selected, bool enabled, std::optional<QString> photo)
{
    m_fields.selected = selected;
    m_fields.enabled = enabled;
    m_fields.photo = std::move(photo);
    setEnabled(enabled);
    if (selected && !m_photo) {
        HygienePhotoField::Options options;
        options.compact = true;
        options.color = Qt::white;
        options.plugins = &m_plugins;
        options.photo = m_fields.photo;
        options.enabled = enabled;
        const QPointer<CleaningEquipmentTile> self(this);
        options.onChanged = [self](std::optional<QString> changed) {
            if (!self)
                return;
            const auto onPhotoChanged = self->m_fields.onPhotoChanged;
            if (onPhotoChanged)
                onPhotoChanged(std::move(changed));
        };
        m_photo = new HygienePhotoField(options, this);
        m_photo->show();
        updateGeometry();
    } else if (!selected && m_photo) {
        // Not deleted at once: the change may come from the field's own call.
        m_photo->hide();
        m_photo->deleteLater();
        m_photo = nullptr;
        updateGeometry();
    }
    if (m_photo) {
        m_photo->setPhoto(m_fields.photo);
        m_photo->setHostEnabled(enabled);
    }
    placePhoto();
    update();
}

QSize CleaningEquipmentTile::sizeHint() const
{
    const QFontMetricsF name(p4vFont(kNameSize, kP4VTitleWeight, this));
    const QFontMetricsF frequency(p4vFont(kFrequencySize, kP4VRegularWeight, this));
    // Room for two lines of name whatever the text: the tiles of a row line up.
    const double texts = 2 * name.lineSpacing() + p4vScaled(2) + frequency.lineSpacing();
    const int photo = m_photo ? m_photo->sizeHint().height() : 0;
    const int height = int(std::ceil(std::max<double>(texts, photo) + 2 * p4vScaled(kTilePadding)));
    return {px(160), height};
}

QSize CleaningEquipmentTile::minimumSizeHint() const
{
    return {px(80), sizeHint().height()};
}

QRect CleaningEquipmentTile::textRect() const
{
    const int padding = px(kTilePadding);
    int left = padding;
    if (m_photo)
        left += m_photo->sizeHint().width() + padding;
    return QRect(left, padding, std::max(1, width() - left - padding), std::max(1, height() - 2 * padding));
}

QStringList CleaningEquipmentTile::nameLines() const
{
    return p4vElidedLines(m_fields.element, p4vFont(kNameSize, kP4VTitleWeight, this), textRect().width(), 2);
}

void CleaningEquipmentTile::placePhoto()
{
    if (!m_photo)
        return;
    const QSize hint = m_photo->sizeHint();
    m_photo->setGeometry(px(kTilePadding), (height() - hint.height()) / 2, hint.width(), hint.height());
}

void CleaningEquipmentTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placePhoto();
}

void CleaningEquipmentTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = m_fields.selected;
    QPainterPath shape;
    const double radius = p4vScaled(kTileRadius);
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    QColor fill = dark ? p4vInk() : p4vFieldGrey();
    if (isDown())
        fill = dark ? p4vWithOpacity(p4vInk(), 0.85) : fill.darker(106);
    painter.fillPath(shape, fill);
    if (hasFocus())
        painter.strokePath(shape, QPen(p4vWithOpacity(dark ? p4vWhite() : p4vInk(), 0.35), 1));

    const QRect box = textRect();
    const QFont nameFont = p4vFont(kNameSize, kP4VTitleWeight, this);
    const QFont frequencyFont = p4vFont(kFrequencySize, kP4VRegularWeight, this);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF frequencyMetrics(frequencyFont);
    const QStringList lines = nameLines();
    const bool hasFrequency = !m_fields.frequencyLabel.isEmpty();
    const double used = lines.size() * nameMetrics.lineSpacing()
        + (hasFrequency ? p4vScaled(2) + frequencyMetrics.lineSpacing() : 0);
    double y = box.top() + std::max(0.0, (box.height() - used) / 2);
    painter.setFont(nameFont);
    painter.setPen(dark ? p4vWhite() : p4vInk());
    for (const QString &line : lines) {
        painter.drawText(QRectF(box.left(), y, box.width(), nameMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nameMetrics.lineSpacing();
    }
    if (hasFrequency) {
        y += p4vScaled(2);
        painter.setFont(frequencyFont);
        painter.setPen(dark ? p4vWithOpacity(p4vWhite(), 0.7) : p4vWithOpacity(p4vInk(), 0.6));
        painter.drawText(QRectF(box.left(), y, box.width(), frequencyMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                         frequencyMetrics.elidedText(m_fields.frequencyLabel, Qt::ElideRight, box.width()));
    }
}

// ---- Dialog ------------------------------------------------------------------------------------

struct CleaningCaptureDialog::Parts {
    QWidget *body = nullptr;
    std::vector<CleaningEquipmentTile *> tiles;
    QLabel *nothing = nullptr;
    QLabel *errorLabel = nullptr;
    SolidSiteBtn *saveButton = nullptr;
};

CleaningCaptureDialog::Parts CleaningCaptureDialog::makeParts(const std::vector<P4VCleaningItem> &items,
                                                              const p4v::engine::PluginRegistry &plugins)
{
    Parts parts;
    parts.body = new QWidget;
    auto *column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(12));
    const QColor muted = p4vWithOpacity(p4vInk(), 0.6);
    column->addWidget(p4vHygieneDialogLabel(introText(), 14, muted, parts.body));
    if (items.empty()) {
        parts.nothing = p4vHygieneDialogLabel(nothingToCleanText(), 14, muted, parts.body);
        column->addWidget(parts.nothing);
        return parts;
    }
    auto *grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(px(kTileGap));
    grid->setVerticalSpacing(px(kTileGap));
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        CleaningEquipmentTile::Fields fields;
        fields.element = items[i].element;
        fields.frequencyLabel = items[i].frequencyLabel;
        auto *tile = new CleaningEquipmentTile(fields, plugins, parts.body);
        grid->addWidget(tile, int(i / 2), int(i % 2));
        parts.tiles.push_back(tile);
    }
    column->addLayout(grid);

    parts.errorLabel = p4vHygieneErrorLabel(parts.body);
    column->addWidget(parts.errorLabel);
    parts.saveButton = p4vHygieneDialogButton(saveLabel(), p4vInk(), parts.body);
    column->addWidget(parts.saveButton);
    return parts;
}

CleaningCaptureDialog::CleaningCaptureDialog(std::vector<P4VCleaningItem> items, const p4v::engine::PluginRegistry &plugins,
                                             std::function<void(CleaningCaptureDialog *)> onSave, QWidget *parent)
    : CleaningCaptureDialog(makeParts(items, plugins), items, std::move(onSave), parent)
{
}

CleaningCaptureDialog::CleaningCaptureDialog(Parts parts, std::vector<P4VCleaningItem> items,
                                             std::function<void(CleaningCaptureDialog *)> onSave, QWidget *parent)
    : WhiteSiteDialog(p4vHygieneDialogFrame(title(), parts.body, 640, 640), parent), m_capture(std::move(items)),
      m_onSave(std::move(onSave)), m_tiles(std::move(parts.tiles)), m_nothing(parts.nothing), m_errorLabel(parts.errorLabel),
      m_saveButton(parts.saveButton)
{
    setObjectName(QStringLiteral("cleaningCaptureDialog"));
    const std::vector<P4VCleaningItem> &shown = m_capture.items();
    // The dialog owns the selection and the photos; the tiles report to it. Photos go by
    // element name: tiles of one name share theirs.
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const P4VCleaningItem item = shown[i];
        m_tiles[i]->setOnTap([this, item] {
            if (m_capture.saving())
                return;
            m_capture.tap(item);
            redraw();
        });
        m_tiles[i]->setOnPhotoChanged([this, element = item.element](std::optional<QString> photo) {
            m_capture.setPhoto(element, std::move(photo));
            redraw();
        });
    }
    if (m_saveButton) {
        m_saveButton->setOnTapAction([this] { save(); });
        p4vSetDialogMainAction(m_saveButton);
    }
    redraw();
}

CleaningEquipmentTile *CleaningCaptureDialog::tile(const QString &element) const
{
    for (CleaningEquipmentTile *shown : m_tiles)
        if (shown->element() == element)
            return shown;
    return nullptr;
}

QString CleaningCaptureDialog::shownNothingText() const
{
    return m_nothing ? m_nothing->text() : QString();
}

void CleaningCaptureDialog::save()
{
    if (!m_capture.beginSave()) {
        redraw();
        return;
    }
    redraw();
    const auto onSave = m_onSave;
    if (onSave)
        onSave(this);
}

void CleaningCaptureDialog::saveFailed(const QString &message)
{
    m_capture.saveFailed(message);
    redraw();
}

void CleaningCaptureDialog::planElementsSaved()
{
    m_capture.planElementsSaved();
    redraw();
}

void CleaningCaptureDialog::redraw()
{
    const std::vector<P4VCleaningItem> &items = m_capture.items();
    const bool enabled = !m_capture.saving();
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const P4VCleaningItem &item = items[i];
        const bool selected = m_capture.isSelected(item);
        m_tiles[i]->setState(selected, enabled, m_capture.photoOf(item.element));
    }
    p4vShowHygieneError(m_errorLabel, m_capture.error());
    p4vSetHygieneButton(m_saveButton, m_capture.saving(), saveLabel(), [this] { save(); });
}

// ---- Openers -------------------------------------------------------------------------------------

void p4vCleaningSaved(QWidget *opener, CleaningCaptureDialog *dialog, const boost::json::object &reply)
{
    p4vCloseHygieneDialog(dialog);
    const QString message = p4vString(p4vMember(reply, "message"));
    const QString shown = message.isEmpty() ? CleaningCaptureDialog::savedText() : message;
    p4vShowNoticeFromSnackBar(opener, P4VSnackBar{shown, {}});
}

QCoro::Task<> p4vOpenCleaningCapture(P4VCleaningCaptureForm form)
{
    const QPointer<QWidget> opener = form.opener;
    if (!opener)
        co_return;
    QCoro::Task<std::optional<boost::json::object>> loading = p4vLoadForHygieneDialog(opener, form.load);
    const std::optional<boost::json::object> reply = co_await loading;
    if (!opener || !reply)
        co_return;
    const std::vector<P4VCleaningItem> items = p4vCleaningDueItems(*reply);
    const p4v::engine::PluginRegistry plugins = form.plugins;
    const std::function<void(CleaningCaptureDialog *)> save = form.save;
    const P4VDialogBuilder builder = [items, plugins, save]() -> QWidget * {
        return new CleaningCaptureDialog(items, plugins, save);
    };
    QCoro::Task<> shown = p4vShowHygieneDialog(opener, builder);
    co_await shown;
}

QCoro::Task<> openDashboardCleaningModal(HomeShell &shell)
{
    QPointer<HomeShell> self(&shell);
    std::optional<P4VHaccpOpenerGuard::Pass> pass = shell.attachment<P4VHaccpOpenerGuard>().enter(QStringLiteral("cleaning"));
    if (!pass)
        co_return;
    const std::shared_ptr<P4VMobileApiClient> client = shell.sharedClient();
    if (!client)
        co_return;
    P4VCleaningCaptureForm form;
    form.opener = self.data();
    form.plugins = shell.plugins();
    form.load = [client]() { return client->dashboardHygieneAction(QStringLiteral("due_cleaning")); };
    form.save = [self, client](CleaningCaptureDialog *dialog) {
        saveDashboardCleaning(self, dialog, client, dialog->capture().dashboardFields());
    };
    QCoro::Task<> opening = p4vOpenCleaningCapture(std::move(form));
    co_await opening;
}
