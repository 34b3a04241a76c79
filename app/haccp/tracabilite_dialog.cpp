/*
 * Takes a label photo, has the server read it, and lets the user complete and save the
 * traceability entry. The opener picks the photo and shows the dialog; the dialog uploads the
 * photo, asks for its reading and fills the form, which stays hidden until then. Handlers and
 * coroutines change the member state and then call redraw(), which carries it to the widgets. The
 * coroutines can outlast the dialog, so after each wait they test a QPointer, and mostly
 * isShown(), before touching it. Supplier names load independently of the photo, and either may
 * finish first.
 */
#include "haccp/tracabilite_dialog.h"

#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/theme.h"
#include "desktop/desktop_photo_picker.h"
#include "haccp/haccp_shell.h"
#include "haccp/hygiene_dialog_parts.h"
#include "haccp/temperature_inputs.h"
#include "haccp/temperature_rules.h"
#include "shell/home_shell.h"
#include "signin/signin_support.h"

namespace {

constexpr int kImageQuality = 90;
constexpr double kMaxPhotoWidth = 1900;
// Logical units, like the other sizes here: px() scales it where it is used.
constexpr double kSuggestionsMaxHeight = 150;

// Gives whole pixels for layouts and widget sizes; the painting code calls p4vScaled() where it
// wants a fractional radius or offset.
int px(double logical)
{
    return p4vScaledPx(logical);
}

// The two reading calls, each holding the client until its answer (a late one is dropped).
QCoro::Task<boost::json::object> uploadLabelPhoto(std::shared_ptr<P4VMobileApiClient> client, QByteArray bytes,
                                                  QString mimeType)
{
    boost::json::object reply = co_await client->tracabiliteSavePhoto(std::move(bytes), std::move(mimeType));
    co_return reply;
}

QCoro::Task<boost::json::object> readLabelPhoto(std::shared_ptr<P4VMobileApiClient> client, QString reference)
{
    boost::json::object reply = co_await client->tracabiliteExtractAi(std::move(reference));
    co_return reply;
}

// The label photo under a sweeping scan line, while the server reads it.
class ScanPreview : public QWidget {
public:
    ScanPreview(const QString &photo, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tracabiliteScanPreview"));
        QImageReader reader(photo);
        // Applies the orientation stored in the photo's metadata, without which a picture taken
        // upright could appear on its side.
        reader.setAutoTransform(true);
        m_photo = reader.read();
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A first height for the layout; showEvent() sets it again once the widget can be judged
        // as on a phone or not.
        setFixedHeight(px(460));
    }
    // Expects 0 to 1, the range of the dialog's animation; paintEvent() turns it into the height
    // of the line.
    void setValue(double value)
    {
        m_value = value;
        update();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        setFixedHeight(px(p4vIsPhone(this) ? 360 : 460));
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(rect());
        const double radius = p4vScaled(8);
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        // Everything up to the border is clipped to the rounded shape, so the photo and the
        // overlays don't fill the corners.
        painter.setClipPath(shape);
        painter.fillRect(box, Qt::black);
        if (!m_photo.isNull()) {
            // Centred, scaled down to fit, never enlarged.
            const QSizeF natural = m_photo.size();
            QSizeF shown = natural;
            // A 1900 × 1000 photo in a 700 × 460 box is limited by its width and shown at about
            // 700 × 368. A photo smaller than the box on both sides keeps its size.
            if (natural.width() > box.width() || natural.height() > box.height())
                shown = natural.scaled(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2,
                                shown.width(), shown.height());
            // The scan line repaints the widget continuously, so the smooth scaling is kept and
            // redone only when the target size changes.
            if (m_scaled.size() != target.size().toSize())
                m_scaled = m_photo.scaled(target.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(target.topLeft(), m_scaled);
        }
        painter.fillRect(box, QColor(0, 0, 0, 41));
        QLinearGradient sheen(box.topLeft(), box.bottomLeft());
        sheen.setColorAt(0, Qt::transparent);
        sheen.setColorAt(0.5, QColor(255, 255, 255, 13));
        sheen.setColorAt(1, Qt::transparent);
        painter.fillRect(box, sheen);

        const double lineHeight = p4vScaled(3);
        // The line's own height is taken off first, so at 1 its lower edge meets the bottom of the
        // box. With a box of 460 and a line of 3, the value 0.5 puts it at 228.5.
        const double top = (box.height() - lineHeight) * m_value;
        const QColor green = p4vSuccessGreen();
        // The glow: the line's box grown by its spread and blurred.
        const double reach = p4vScaled(8 + 1);
        // The gradient covers exactly the rectangle filled below, so the glow fades to nothing at
        // both edges and shows no hard border.
        QLinearGradient glow(QPointF(0, top - reach), QPointF(0, top + lineHeight + reach));
        const QColor glowColor = p4vWithOpacity(green, 0.45);
        glow.setColorAt(0, Qt::transparent);
        glow.setColorAt(0.5, glowColor);
        glow.setColorAt(1, Qt::transparent);
        painter.fillRect(QRectF(0, top - reach, box.width(), lineHeight + 2 * reach), glow);
        QLinearGradient line(box.topLeft(), box.topRight());
        line.setColorAt(0, Qt::transparent);
        line.setColorAt(0.5, p4vWithOpacity(green, 0.95));
        line.setColorAt(1, Qt::transparent);
        painter.fillRect(QRectF(0, top, box.width(), lineHeight), line);

        // The border is drawn without the clip, which would otherwise cut into its antialiased
        // edge. The half-pixel inset below centres the one-pixel pen within the widget's outer
        // pixels.
        painter.setClipping(false);
        painter.setPen(QPen(p4vWithOpacity(p4vInk(), 0.1), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

        const QFont font = p4vFont(13, kP4VRegularWeight, this);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const int textHeight = QFontMetrics(font).height();
        painter.drawText(QRectF(0, box.height() - p4vScaled(10) - textHeight, box.width(), textHeight), Qt::AlignCenter,
                         DashboardTracabiliteDialog::readingCaption());
    }

private:
    QImage m_photo;
    mutable QImage m_scaled;
    double m_value = 0;
};

// One supplier name of the suggestions, 15 px, centred; a rule above all but the first.
class SuggestionLine : public QAbstractButton {
public:
    SuggestionLine(const QString &name, bool first, QWidget *parent) : QAbstractButton(parent), m_first(first)
    {
        setText(name);
        setCursor(Qt::PointingHandCursor);
        // A tap on a suggestion leaves the keyboard focus in the supplier field.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFont(p4vFont(15, kP4VRegularWeight, this));
    }
    // The line above a row other than the first takes one pixel, added here so that the text keeps
    // its full height.
    QSize sizeHint() const override { return {px(200), QFontMetrics(font()).height() + px(20) + (m_first ? 0 : 1)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QRect area = rect();
        if (!m_first) {
            painter.fillRect(QRect(0, 0, width(), 1), p4vWithOpacity(p4vInk(), 0.1));
            // Keeps the hover tint and the text below the rule just drawn.
            area.setTop(1);
        }
        if (isDown() || underMouse())
            painter.fillRect(area, p4vWithOpacity(p4vInk(), isDown() ? 0.08 : 0.04));
        painter.setPen(p4vInk());
        // The text is shortened to the same width it is drawn in: 12 on each side, 24 in all.
        painter.drawText(area.adjusted(px(12), 0, -px(12), 0), Qt::AlignCenter,
                         QFontMetrics(font()).elidedText(text(), Qt::ElideRight, area.width() - px(24)));
    }

private:
    bool m_first;
};

WhiteField *formField(const QString &label, const QString &hint, QWidget *suffix, QWidget *parent)
{
    WhiteField::Options options;
    options.label = label;
    options.hint = hint;
    options.labelSize = 12;
    options.labelColor = p4vWithOpacity(p4vInk(), 0.6);
    options.textSize = 13;
    options.verticalPadding = 8;
    options.suffix = suffix;
    return new WhiteField(options, parent);
}

// Equal stretch factors share the width evenly. The layout has no parent yet; the caller must add
// it to another layout, which then owns it.
QHBoxLayout *pairRow(QWidget *left, QWidget *right)
{
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(8));
    row->addWidget(left, 1, Qt::AlignTop);
    row->addWidget(right, 1, Qt::AlignTop);
    return row;
}

} // namespace

// One shared, changeable value for the whole program. analyzePhoto() copies it at its start, so a
// change affects later readings and not one under way.
P4VTracabiliteLimits &p4vTracabiliteLimits()
{
    static P4VTracabiliteLimits limits;
    return limits;
}

// The supplier names to pick from: white, a thin border, rounded, a soft shadow, at most 150 high.
class DashboardTracabiliteDialog::SuggestionList : public QWidget {
public:
    explicit SuggestionList(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tracabiliteSuggestions"));
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(p4vScaled(16));
        shadow->setOffset(0, p4vScaled(4));
        shadow->setColor(QColor(0, 0, 0, 28));
        setGraphicsEffect(shadow);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        layout->addWidget(m_scroll);
    }

    void setNames(const QStringList &names, const std::function<void(const QString &)> &onPick)
    {
        // redraw() calls this on every state change, for instance at each temperature keystroke.
        // Leaving an unchanged list alone keeps its scroll position and any line being pressed.
        if (names == m_names)
            return;
        m_names = names;
        // The old lines go later: one of them may be the line being tapped.
        if (QWidget *old = m_scroll->takeWidget())
            old->deleteLater();
        m_lines.clear();
        auto *column = new QWidget();
        column->setAutoFillBackground(false);
        auto *lines = new QVBoxLayout(column);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        for (const QString &name : names) {
            auto *line = new SuggestionLine(name, m_lines.isEmpty(), column);
            // The name is copied into the handler, so the text passed to `onPick` doesn't depend
            // on the list, which the pick itself may replace.
            connect(line, &QAbstractButton::clicked, line, [onPick, name] { onPick(name); });
            lines->addWidget(line);
            m_lines.append(line);
        }
        m_scroll->setWidget(column);
        // The list's white shows through (setWidget makes the column paint its own).
        column->setAutoFillBackground(false);
        // A short list is only as high as its lines; a longer one stops at the maximum and
        // scrolls.
        m_scroll->setFixedHeight(std::min(column->sizeHint().height(), px(kSuggestionsMaxHeight)));
        setVisible(!names.isEmpty());
    }
    QList<QAbstractButton *> lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = p4vScaled(12);
        painter.setPen(QPen(p4vWithOpacity(p4vInk(), 0.1), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    QScrollArea *m_scroll = nullptr;
    QStringList m_names;
    QList<QAbstractButton *> m_lines;
};

// The base class needs the finished body before this class's members exist. The widgets are
// therefore built first, carried in this struct, and copied into members by the private
// constructor.
struct DashboardTracabiliteDialog::Parts {
    QWidget *body = nullptr;
    QWidget *preview = nullptr;
    QWidget *form = nullptr;
    ModalAlertBanner *banner = nullptr;
    QWidget *bannerGap = nullptr;
    QLineEdit *productName = nullptr;
    QLineEdit *lot = nullptr;
    QLineEdit *dlc = nullptr;
    QLineEdit *temperature = nullptr;
    QLineEdit *supplier = nullptr;
    QAbstractButton *sign = nullptr;
    P4VLabeledDropdown *type = nullptr;
    SuggestionList *suggestions = nullptr;
    QWidget *warning = nullptr;
    SolidSiteBtn *saveButton = nullptr;
    // Set by the dialog once it exists.
    std::shared_ptr<std::function<void(const QVariant &)>> onType;
};

DashboardTracabiliteDialog::Parts DashboardTracabiliteDialog::makeParts(const std::optional<QString> &photo)
{
    Parts parts;
    parts.body = new QWidget;
    auto *column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a photo `preview` stays null, and later code uses that to tell whether there is a
    // scan view to drive.
    if (photo) {
        parts.preview = new ScanPreview(*photo, parts.body);
        column->addWidget(parts.preview);
    }

    parts.form = new QWidget(parts.body);
    auto *form = new QVBoxLayout(parts.form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    parts.banner = new ModalAlertBanner(QString(), false, std::nullopt, 16, QMargins(12, 10, 12, 10), parts.form);
    form->addWidget(parts.banner);
    // The space under the banner is a widget of its own so that redraw() can hide it with the
    // banner, leaving no gap at the top of the form.
    parts.bannerGap = new QWidget(parts.form);
    parts.bannerGap->setFixedHeight(px(12));
    form->addWidget(parts.bannerGap);

    auto *fields = new QVBoxLayout();
    fields->setSpacing(px(8));
    WhiteField *name = formField(QStringLiteral("Nom du produit"), QStringLiteral("Ex: YAOURT NATURE"), nullptr, parts.form);
    fields->addWidget(name);
    WhiteField *lot = formField(QString::fromUtf16(u"Numéro de lot"), QStringLiteral("Ex: L240915A"), nullptr, parts.form);
    WhiteField *dlc = formField(QStringLiteral("DLC"), QStringLiteral("Ex: 15/04/2026"), nullptr, parts.form);
    fields->addLayout(pairRow(lot, dlc));

    std::vector<P4VDropdownItem> types;
    for (const P4VTracabiliteProductType &type : p4vTracabiliteProductTypes())
        types.push_back({type.key, type.label});
    // The drop-down needs its callback now, but the dialog it must reach isn't built yet. Both
    // share this initially empty function, which the constructor fills in later.
    parts.onType = std::make_shared<std::function<void(const QVariant &)>>();
    const auto onType = parts.onType;
    parts.type = new P4VLabeledDropdown(QStringLiteral("sec"), QStringLiteral("Type de produit"), std::move(types),
                                        [onType](const QVariant &value) {
                                            // Until the dialog has set its handler, a report from
                                            // the drop-down is ignored; calling an empty
                                            // std::function would throw.
                                            if (*onType)
                                                (*onType)(value);
                                        },
                                        QColor(), parts.form);
    fields->addWidget(parts.type);

    // The 24 × 24 sign button centred in the field's suffix area (at least 30 × 30).
    auto *signArea = new QWidget();
    auto *signBox = new QHBoxLayout(signArea);
    signBox->setContentsMargins(0, 0, 0, 0);
    auto *sign = new TemperatureSignButton({}, signArea);
    signBox->addWidget(sign, 0, Qt::AlignCenter);
    WhiteField *temperatureField = formField(QString::fromUtf16(u"Température"), QStringLiteral("-10.0"), signArea, parts.form);
    temperatureField->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhPreferNumbers);
    WhiteField *supplier = formField(QStringLiteral("Fournisseur"), QStringLiteral("Ex: Metro"), nullptr, parts.form);
    fields->addLayout(pairRow(temperatureField, supplier));
    form->addLayout(fields);

    parts.suggestions = new SuggestionList(parts.form);
    auto *suggestionsHolder = new QVBoxLayout();
    suggestionsHolder->setContentsMargins(0, px(4), 0, 0);
    suggestionsHolder->addWidget(parts.suggestions);
    form->addLayout(suggestionsHolder);
    // Hidden from the start, because setNames() returns early while the list is still empty and
    // wouldn't hide it.
    parts.suggestions->hide();

    auto *warning = new QWidget(parts.form);
    auto *warningColumn = new QVBoxLayout(warning);
    warningColumn->setContentsMargins(0, px(8), 0, 0);
    warningColumn->addWidget(new ModalAlertBanner(nonConformText(), true, std::nullopt, 16, QMargins(12, 8, 12, 8), warning));
    warning->hide();
    parts.warning = warning;
    form->addWidget(warning);
    column->addWidget(parts.form);

    column->addSpacing(px(10));
    parts.saveButton = p4vHygieneDialogButton(saveLabel(), p4vInk(), parts.body, p4vOutlineIcon(P4VIcons::save));
    column->addWidget(parts.saveButton);

    parts.productName = name->lineEdit();
    parts.lot = lot->lineEdit();
    parts.dlc = dlc->lineEdit();
    parts.temperature = temperatureField->lineEdit();
    parts.supplier = supplier->lineEdit();
    parts.sign = sign;
    return parts;
}

// `photo` is copied, not moved, into the second argument list: makeParts() reads it there too, and
// C++ doesn't fix the order in which arguments are evaluated.
DashboardTracabiliteDialog::DashboardTracabiliteDialog(std::shared_ptr<P4VMobileApiClient> client,
                                                       std::optional<QString> photo, QString initialMessage,
                                                       AfterSave afterSave, QWidget *parent)
    : DashboardTracabiliteDialog(makeParts(photo), std::move(client), photo, std::move(initialMessage),
                                 std::move(afterSave), parent)
{
}

DashboardTracabiliteDialog::DashboardTracabiliteDialog(Parts parts, std::shared_ptr<P4VMobileApiClient> client,
                                                       std::optional<QString> photo, QString initialMessage,
                                                       AfterSave afterSave, QWidget *parent)
    : WhiteSiteDialog(p4vHygieneDialogFrame(title(), parts.body, 760, 900), parent), m_client(std::move(client)),
      m_afterSave(std::move(afterSave)),
      m_preview(parts.preview), m_form(parts.form), m_banner(parts.banner), m_bannerGap(parts.bannerGap),
      m_productName(parts.productName), m_lot(parts.lot), m_dlc(parts.dlc), m_temperature(parts.temperature),
      m_supplier(parts.supplier), m_sign(parts.sign), m_type(parts.type), m_suggestionList(parts.suggestions),
      m_warning(parts.warning), m_saveButton(parts.saveButton)
{
    setObjectName(QStringLiteral("dashboardTracabiliteDialog"));
    m_scanController = new QVariantAnimation(this);
    m_scanController->setStartValue(0.0);
    m_scanController->setEndValue(1.0);
    m_scanController->setDuration(kScanMs);
    // Minus one repeats the sweep until stopReading() stops it.
    m_scanController->setLoopCount(-1);
    // The struct holds the preview as a plain QWidget, but makeParts() stores nothing there except
    // a ScanPreview or null, so the cast holds and null skips the connection.
    if (auto *preview = static_cast<ScanPreview *>(m_preview)) {
        connect(m_scanController, &QVariantAnimation::valueChanged, preview,
                [preview](const QVariant &value) { preview->setValue(value.toDouble()); });
    }
    // Taken once as the dialog is built, so the entry carries that time and not the moment of
    // saving.
    m_observedAt = nowLocalDatetimeValue(QDateTime::currentDateTime());
    m_message = std::move(initialMessage);

    // Text and caret changes both refresh the suggestions. redraw() writes nothing to the supplier
    // field, so these signals don't feed themselves.
    connect(m_supplier, &QLineEdit::textChanged, this, [this] { updateSupplierSuggestions(); });
    connect(m_supplier, &QLineEdit::cursorPositionChanged, this, [this] { updateSupplierSuggestions(); });
    p4vFollowTemperatureTyping(m_temperature, [this](const QString &) { redraw(); });
    connect(m_sign, &QAbstractButton::clicked, this, [this] { toggleTempSign(); });
    // The drop-down reports the chosen type here (a missing choice gives "sec").
    *parts.onType = [this](const QVariant &value) { setProductType(value.toString()); };
    p4vSetDialogMainAction(m_saveButton);

    redraw();
    loadSuppliers();
    if (photo) {
        // Set before analyzePhoto() is called, since a QCoro task runs at once up to its first
        // wait. A photo that can't be opened ends the whole reading inside that call, and
        // stopReading() must find the state it is to undo.
        m_reading = true;
        m_scanController->start();
        redraw();
        analyzePhoto(*photo);
    }
}

DashboardTracabiliteDialog::~DashboardTracabiliteDialog() = default;

bool DashboardTracabiliteDialog::isShown() const
{
    const P4VDialogRoute *route = P4VDialogRoute::of(this);
    // A dialog without a route counts as shown. The coroutines are started in the constructor, and
    // one that ends before the dialog has a route must still apply its result.
    return !route || (!route->isFinished() && !route->isClosing());
}

P4VTracabiliteFields DashboardTracabiliteDialog::fields() const
{
    return {m_productName->text(), m_lot->text(), m_dlc->text(), m_temperature->text(), m_supplier->text()};
}

void DashboardTracabiliteDialog::setFields(const P4VTracabiliteFields &fields)
{
    // Setting a text moves the caret to the end and can fire the change handlers, so fields that
    // already hold the value are left as they are.
    const auto put = [](QLineEdit *field, const QString &text) {
        if (field->text() != text)
            field->setText(text);
    };
    put(m_productName, fields.productName);
    put(m_lot, fields.lot);
    put(m_dlc, fields.dlc);
    put(m_temperature, fields.temperature);
    put(m_supplier, fields.supplier);
}

bool DashboardTracabiliteDialog::showsNonConformity() const
{
    return tempNonConforme(m_productType, m_temperature->text());
}

double DashboardTracabiliteDialog::scanValue() const
{
    return m_scanController->currentValue().toDouble();
}

bool DashboardTracabiliteDialog::scanRunning() const
{
    return m_scanController->state() == QAbstractAnimation::Running;
}

QList<QAbstractButton *> DashboardTracabiliteDialog::suggestionButtons() const
{
    // isVisibleTo() asks about the list within this dialog, whether or not the dialog is itself on
    // screen. While a photo is being read the form is hidden, so the result is then empty.
    return m_suggestionList->isVisibleTo(this) ? m_suggestionList->lines() : QList<QAbstractButton *>();
}

// Changes the state only; the caller must follow it with redraw() to bring the form back.
void DashboardTracabiliteDialog::stopReading()
{
    m_scanController->stop();
    m_reading = false;
}

// The one place where state becomes visible, so a method changing a member used here has to call
// it afterwards. Preview and form exclude each other: `m_reading` shows the first and hides the
// second together with the footer.
void DashboardTracabiliteDialog::redraw()
{
    if (m_preview)
        m_preview->setVisible(m_reading);
    m_form->setVisible(!m_reading);
    setFooterShown(!m_reading);
    m_banner->setText(m_message);
    m_banner->setVisible(!m_message.isEmpty());
    m_bannerGap->setVisible(!m_message.isEmpty());
    m_type->field()->setValue(m_productType);
    m_suggestionList->setNames(m_suggestions, [this](const QString &name) { pickSuggestion(name); });
    // Worked out again from the type and the temperature text on each redraw, not stored, so it
    // can't lag behind either. save() doesn't ask for it.
    m_warning->setVisible(showsNonConformity());
    // While saving, the dark bar with its progress ring stands in the button's place.
    m_saveButton->setBusyState(m_saving);
    // The button gets an empty action while a save runs, and its normal one back at the redraw
    // that follows a failure.
    m_saveButton->setOnTapAction(m_saving ? std::function<void()>() : std::function<void()>([this] { save(); }));
}

void DashboardTracabiliteDialog::setProductType(const QString &key)
{
    const QString chosen = p4vTrim(key);
    // The fallback matches the value the drop-down is created with in makeParts().
    m_productType = chosen.isEmpty() ? QStringLiteral("sec") : chosen;
    redraw();
}

void DashboardTracabiliteDialog::toggleTempSign()
{
    p4vToggleTemperatureFieldSign(m_temperature);
    // The sign can decide conformity, so the warning has to be judged again.
    redraw();
}

void DashboardTracabiliteDialog::updateSupplierSuggestions()
{
    m_suggestions = p4vSupplierSuggestions(m_knownSuppliers, m_supplier->text());
    redraw();
}

void DashboardTracabiliteDialog::pickSuggestion(const QString &name)
{
    // Setting the text and moving the caret can both fire updateSupplierSuggestions(), which may
    // fill the list again. The suggestions are therefore cleared after these two calls; cleared
    // earlier, the list could reopen under the name just picked.
    m_supplier->setText(name);
    m_supplier->setCursorPosition(int(name.size()));
    m_suggestions.clear();
    redraw();
}

QCoro::Task<> DashboardTracabiliteDialog::loadSuppliers()
{
    if (m_loadingSuppliers)
        co_return;
    QPointer<DashboardTracabiliteDialog> self(this);
    // This copy keeps the client alive for the request even if the dialog is destroyed meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    m_loadingSuppliers = true;
    QStringList names;
    bool loaded = false;
    try {
        QCoro::Task<QStringList> asking = client->tracabiliteSuppliers();
        names = co_await asking;
        loaded = true;
    } catch (...) {
        // No suggestions then; nothing is shown.
    }
    // The flag stays set on this path, which matters to nobody: the dialog is gone or closing and
    // won't load again.
    if (!self || !self->isShown())
        co_return;
    m_loadingSuppliers = false;
    if (loaded) {
        m_knownSuppliers = names;
        // The user may have typed a supplier, or the label reading filled one in, before the names
        // arrived; the suggestions for that text are worked out now.
        updateSupplierSuggestions();
    }
}

// Reads the file, uploads it, then asks for the reading of the stored photo by its reference. A
// failure at any step sets `failed` and falls through to the common end, which must run while the
// dialog is shown, or the form would stay hidden behind the scan.
QCoro::Task<> DashboardTracabiliteDialog::analyzePhoto(QString photo)
{
    QPointer<DashboardTracabiliteDialog> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const P4VTracabiliteLimits limits = p4vTracabiliteLimits();
    bool failed = false;
    std::optional<boost::json::object> data;
    QByteArray bytes;
    QFile file(photo);
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        // readAll() returns what it got even after an error, so the file's error state is checked
        // before the bytes are sent.
        failed = file.error() != QFileDevice::NoError;
    } else {
        failed = true;
    }
    if (!failed) {
        try {
            QCoro::Task<boost::json::object> upload = uploadLabelPhoto(client, bytes, p4vTracabilitePhotoMimeType(photo));
            QCoro::Task<std::optional<boost::json::object>> uploading = p4vWithTimeLimit(std::move(upload), limits.upload);
            // An empty optional gives an empty reference below, so an upload without a result is
            // handled like a reply that names no photo.
            const std::optional<boost::json::object> uploaded = co_await uploading;
            // The dialog can close during the wait. Nothing is left to fill then, so the reading
            // isn't even requested.
            if (!self || !self->isShown())
                co_return;
            const QString reference = uploaded ? p4vString(p4vMember(*uploaded, "photo")) : QString();
            if (reference.isEmpty()) {
                failed = true;
            } else {
                // Kept at once: the entry sends it even when the reading fails.
                m_photoReference = reference;
                QCoro::Task<boost::json::object> read = readLabelPhoto(client, reference);
                QCoro::Task<std::optional<boost::json::object>> reading = p4vWithTimeLimit(std::move(read), limits.reading);
                const std::optional<boost::json::object> answer = co_await reading;
                if (!self || !self->isShown())
                    co_return;
                // A reply without `ok` is accepted, true being the fallback given; one that says
                // false counts as a failed reading.
                if (!answer || !p4vBool(p4vMember(*answer, "ok"), true))
                    failed = true;
                else
                    data = asMapStatic(p4vMember(*answer, "data"));
            }
        } catch (...) {
            failed = true;
        }
    }
    if (!self || !self->isShown())
        co_return;
    // The form is filled while still hidden, so the user sees it appear complete. The current
    // fields go in with the reading, and setFields() then writes only those that differ.
    if (data)
        setFields(p4vFillFromLabelReading(fields(), *data));
    // Set on failure only, so a message given at opening survives a successful reading. The form
    // appears either way and can be filled by hand.
    if (failed)
        m_message = readingFailedText();
    stopReading();
    redraw();
}

// Checks the entry, sends it, runs the follow-up, then closes the dialog and shows the notice. On
// failure the dialog stays open with its fields untouched and the message in the banner.
QCoro::Task<> DashboardTracabiliteDialog::save()
{
    // Saving is refused while a photo is being read, since its reference and the fields may still
    // change, and while another save is running.
    if (m_saving || m_reading)
        co_return;
    const P4VTracabiliteFields typed = fields();
    const QString problem = p4vTracabiliteSaveProblem(typed);
    if (!problem.isEmpty()) {
        m_message = problem;
        redraw();
        co_return;
    }
    // Built before the first wait, so edits made during the request don't alter what is sent. The
    // photo reference is whatever a finished upload left in the member.
    const P4VTracabiliteEntryForm form = p4vTracabiliteSaveForm(typed, m_photoReference, m_productType, m_observedAt);
    // Set before the request starts, so a second call meets the guard at the top instead of
    // sending the entry twice.
    m_saving = true;
    m_message.clear();
    redraw();

    QPointer<DashboardTracabiliteDialog> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // A local copy, because the follow-up may still be running after the dialog and its member are
    // gone.
    const AfterSave afterSave = m_afterSave;
    QString failure;
    try {
        QCoro::Task<boost::json::object> saving = client->tracabiliteSaveEntry(form);
        const boost::json::object reply = co_await saving;
        if (!self || !self->isShown())
            co_return;
        // Taken before the follow-up and the closing: the notice belongs to the window, which can
        // outlive the dialog.
        const QPointer<QWidget> overlay(self->window());
        if (afterSave) {
            QCoro::Task<> after = afterSave();
            // The follow-up is awaited with the dialog still open and busy; for the dashboard this
            // means its refresh comes before the closing.
            co_await after;
        }
        // Checked a second time, since the user may have closed the dialog during the follow-up;
        // it must not be closed twice.
        if (!self || !self->isShown())
            co_return;
        p4vCloseHygieneDialog(self);
        // The server's own wording wins; the fixed text serves when the reply has none.
        const QString message = p4vString(p4vMember(reply, "message"));
        if (overlay)
            p4vShowNotice(overlay, message.isEmpty() ? savedText() : message);
        co_return;
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = saveFailedText();
    }
    if (!self)
        co_return;
    m_saving = false;
    m_message = failure;
    redraw();
}

// ---- Openers ------------------------------------------------------------------------------------

QCoro::Task<> openTracabiliteEntry(std::shared_ptr<P4VMobileApiClient> client, QPointer<QWidget> context,
                                   p4v::engine::PluginRegistry picker, DashboardTracabiliteDialog::AfterSave afterSave)
{
    if (!client || !context || !context->isVisible())
        co_return;
    std::optional<QString> photo;
    bool failed = false;
    try {
        const std::optional<double> maxWidth = kMaxPhotoWidth;
        QCoro::Task<std::optional<QString>> picking
            = p4vPickPhoto(context, picker, P4VImageSource::camera, kImageQuality, maxWidth);
        photo = co_await picking;
    } catch (...) {
        failed = true;
    }
    // The page may have been left or destroyed while the camera was open, so it is checked again
    // before a dialog is put on it.
    if (!context || !context->isVisible())
        co_return;
    // Closed without a photo: nothing opens.
    if (!failed && !photo)
        co_return;
    std::optional<QString> shownPhoto;
    QString message;
    // `shownPhoto` stays empty here, so the dialog builds no preview, starts no reading and shows
    // the form at once for typing.
    if (failed)
        message = DashboardTracabiliteDialog::cameraFailedText();
    else
        shownPhoto = photo;
    // Captures by value, so the builder doesn't depend on this function's local variables whenever
    // it is called.
    const P4VDialogBuilder builder = [client, shownPhoto, message, afterSave]() -> QWidget * {
        return new DashboardTracabiliteDialog(client, shownPhoto, message, afterSave);
    };
    QCoro::Task<> shown = p4vShowHygieneDialog(context, builder);
    co_await shown;
}

namespace {

// A free function rather than a coroutine lambda: its parameter is kept in the coroutine frame, so
// the guarded pointer stays valid however long the refresh takes.
QCoro::Task<> refreshDashboardSilently(QPointer<HomeShell> shell)
{
    if (shell)
        co_await shell->refreshDashboard(true);
}

} // namespace

QCoro::Task<> openDashboardTracabiliteModal(HomeShell &shell)
{
    QPointer<HomeShell> self(&shell);
    // Without a pass nothing opens. The pass is held in this coroutine until the entry has ended,
    // so it covers the photo pick as well as the dialog.
    std::optional<P4VHaccpOpenerGuard::Pass> pass = shell.attachment<P4VHaccpOpenerGuard>().enter(QStringLiteral("tracabilite"));
    if (!pass)
        co_return;
    // All that is needed from `shell` is fetched before the first wait. The reference could dangle
    // later, so the follow-up goes through the guarded pointer instead.
    const std::shared_ptr<P4VMobileApiClient> client = shell.sharedClient();
    DashboardTracabiliteDialog::AfterSave afterSave = [self] { return refreshDashboardSilently(self); };
    const QPointer<QWidget> context(&shell);
    const p4v::engine::PluginRegistry picker = shell.plugins();
    QCoro::Task<> entry = openTracabiliteEntry(client, context, picker, std::move(afterSave));
    co_await entry;
}
