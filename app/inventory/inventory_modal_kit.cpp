/*
 * Opens the catalogue editors in a side panel, builds their form widgets and runs their saves. A
 * caller's builder is wrapped in a white panel and pushed as a dialog route; the header, the
 * action bar and a successful save each end it by finding that route from a widget inside it, and
 * the value they pop is what the awaiting opener receives. A save writes its state through
 * pointers into the editor, so after a wait that state is touched only while the editor still
 * exists. Widgets returned without a parent belong to the caller until placed in a layout.
 */
#include "inventory/inventory_modal_kit.h"

#include <algorithm>
#include <cmath>

#include <boost/json.hpp>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/ajax_success.h"
#include "api/mobile_api_client.h"
#include "core/article_image.h"
#include "core/article_photo.h"
#include "core/asset_images.h"
#include "core/buttons.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/label_with_parent.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/plain_label.h"
#include "inventory/article_editor_state.h"
#include "core/rayon_color_dot.h"

namespace {

constexpr char32_t kPhotoIcon = 57363;
constexpr char32_t kBrandFallbackIcon = 57457;

// A style sheet holds plain lengths, so the display scale is applied here, when the sheet is
// built.
QString px(double logical)
{
    return QString::number(p4vScaledPx(logical)) + QStringLiteral("px");
}

// Keeps the alpha, which a plain #rrggbb name would drop; the pressed colour of the copy button
// depends on it.
QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

// The panel's white surface; its top corners are rounded on phone-sized windows.
class InventorySidePanel : public QWidget {
public:
    explicit InventorySidePanel(QWidget *content)
    {
        setObjectName(QStringLiteral("inventorySidePanel"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Adding the content to the layout makes it a child of the panel, so both are deleted
        // together. A null content leaves an empty white surface.
        if (content)
            layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF box = rect();
        // Read at each paint, so a window resized across the phone limit gets the other shape at
        // its next repaint.
        if (p4vIsPhone(this)) {
            const double r = p4vScaled(14);
            shape.moveTo(box.bottomLeft());
            shape.lineTo(box.left(), box.top() + r);
            // Qt angles run counter-clockwise from three o'clock, so starting at 180 with a sweep
            // of -90 goes clockwise from the left edge to the top. The second arc starts at 90 and
            // ends on the right edge. With r = 14 each arc lies in a 28 by 28 square.
            shape.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
            shape.lineTo(box.right() - r, box.top());
            shape.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
            shape.lineTo(box.bottomRight());
            shape.closeSubpath();
        } else {
            shape.addRect(box);
        }
        painter.fillPath(shape, p4vWhite());
    }
};

// The header's round close button.
class HeaderCloseButton : public QAbstractButton {
public:
    HeaderCloseButton()
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(p4vScaledSize(32, 32));
        setAccessibleName(QStringLiteral("Fermer"));
        setToolTip(QStringLiteral("Fermer"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? p4vBlend(p4vWithOpacity(p4vInk(), 0.08), p4vFieldGrey()) : p4vFieldGrey());
        painter.drawEllipse(QRectF(rect()));
        const double side = p4vScaled(16);
        p4vPaintIcon(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                     p4vOutlineIcon(P4VIcons::close), side, p4vInk());
    }
};

} // namespace

// ---- Side panel ----------------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> showInventorySideModal(QWidget *context, std::function<QWidget *()> builder,
                                                        bool fullWidthOnPhone, bool phoneFitContent)
{
    // The lambda owns a copy of builder, so it stays callable for as long as the route keeps it. A
    // null builder gives an empty panel.
    const P4VDialogBuilder panel = [builder]() -> QWidget * { return new InventorySidePanel(builder ? builder() : nullptr); };
    P4VSidePanelOptions options;
    options.fullWidthOnPhone = fullWidthOnPhone;
    options.phoneFitContent = phoneFitContent;
    P4VDialogRoute *route = p4vPushSidePanel(context, panel, options);
    // Waits here until the route ends. Neither context nor builder is used afterwards, so the
    // screen that opened the panel may go in the meantime.
    const QVariant value = co_await p4vRouteResult(route);
    std::optional<bool> result = p4vVariantResult<bool>(value);
    co_return result;
}

QCoro::Task<std::optional<bool>> showInventorySideModal(QWidget *context, std::function<QWidget *()> builder)
{
    return showInventorySideModal(context, std::move(builder), true, false);
}

void inventoryClosePanel(QWidget *widget, bool value)
{
    // A finished route is left alone, so a second click or a late save cannot replace the value
    // given by the first close.
    if (P4VDialogRoute *route = P4VDialogRoute::of(widget); route && !route->isFinished())
        route->pop(value);
}

bool inventoryPanelShown(const QWidget *widget)
{
    // A null widget, or one outside a route, counts as not shown; callers can therefore pass a
    // QPointer that has been cleared.
    const P4VDialogRoute *route = widget ? P4VDialogRoute::of(widget) : nullptr;
    return route && !route->isFinished();
}

namespace {

QCoro::Task<> runEditorSave(QWidget *editor, bool *saving, QString *formError, QString invalid,
                            std::function<void()> redraw, std::shared_ptr<P4VMobileApiClient> client, QString handler,
                            InventorySavePrepare prepare, P4VForm form, bool readSuccess)
{
    // The flag is also the lock: a second click during a save returns here, before it could clear
    // the message or post twice.
    if (*saving)
        co_return;
    // A failed check stops before the flag is set, so there is nothing to undo and the buttons
    // stay usable.
    if (!invalid.isEmpty()) {
        *formError = invalid;
        redraw();
        co_return;
    }
    *saving = true;
    formError->clear();
    redraw();
    // The editor (owner of saving and formError) may go while the request runs.
    QPointer<QWidget> self(editor);
    QString failure;
    try {
        if (prepare) {
            const InventorySavePrepare preparing = prepare;
            const InventorySavePlan plan = co_await preparing();
            // Closed before anything was sent: nothing is sent.
            if (!self || !inventoryPanelShown(self))
                co_return;
            // A failure from the plan skips the post and reaches the form through the common end
            // below, as a refusal by the server does.
            failure = plan.failure;
            form = plan.form;
        }
        if (failure.isEmpty()) {
            const boost::json::object reply = co_await client->adminAjaxPost(handler, form);
            // The first thing to test after the wait: saving and formError point into the editor
            // and dangle once it is deleted.
            if (!self)
                co_return;
            // A refusal has to leave by exception here, before the close, or the panel would
            // report a save that the server turned down.
            if (readSuccess)
                requireAjaxSuccess(reply, QStringLiteral("Erreur serveur"));
            inventoryClosePanel(self, true);
        }
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        // Nothing to tell: the flag is cleared below.
    }
    // After a successful save the panel is already closing, so the task stops here with the flag
    // still set: the buttons stay off and no redraw runs on a closing editor.
    if (!self || !inventoryPanelShown(self))
        co_return;
    // A failure without a message leaves formError empty, as it was cleared at the start; the
    // editor only becomes usable again.
    if (!failure.isEmpty())
        *formError = failure;
    *saving = false;
    redraw();
}

} // namespace

QCoro::Task<> inventoryRunEditorSave(QWidget *editor, bool *saving, QString *formError, QString invalid,
                                     std::function<void()> redraw, std::shared_ptr<P4VMobileApiClient> client,
                                     QString handler, P4VForm form)
{
    // This is not a coroutine: the arguments are moved into the inner task, which owns them across
    // its waits. The empty prepare skips the first wait, since the form is already complete.
    return runEditorSave(editor, saving, formError, std::move(invalid), std::move(redraw), std::move(client),
                         std::move(handler), InventorySavePrepare(), std::move(form), true);
}

QCoro::Task<> inventoryRunEditorSave(QWidget *editor, bool *saving, QString *formError, QString invalid,
                                     std::function<void()> redraw, std::shared_ptr<P4VMobileApiClient> client,
                                     QString handler, InventorySavePrepare prepare, bool readSuccess)
{
    // The form starts empty because the plan's form replaces it; with an empty prepare, an empty
    // form would be posted.
    return runEditorSave(editor, saving, formError, std::move(invalid), std::move(redraw), std::move(client),
                         std::move(handler), std::move(prepare), P4VForm(), readSuccess);
}

QPointer<QWidget> inventoryPanelOf(QWidget *widget)
{
    P4VDialogRoute *route = widget ? P4VDialogRoute::of(widget) : nullptr;
    // The QPointer clears itself when the panel's content is deleted. For a null widget it is
    // empty from the start.
    return QPointer<QWidget>(route && route->content() ? route->content() : widget);
}

// ---- Form pieces ---------------------------------------------------------------------------------

QWidget *inventoryModalHeader(const QString &title)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("inventoryModalHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(p4vScaledMargins(16, 14, 16, 0));
    column->setSpacing(p4vScaledPx(12));
    auto *row = new QHBoxLayout;
    row->setSpacing(p4vScaledPx(8));
    // Matches the close button so that the title is centred in the header. Without it the title
    // would sit 20 px to the left: half of the 32 px button plus the 8 px gap.
    auto *balance = new QWidget(header);
    balance->setFixedSize(p4vScaledSize(32, 32));
    row->addWidget(balance);
    auto *label = new PageTitle(title, P4VTextStyle{19, 400, p4vInk()}, header);
    label->setAlignment(Qt::AlignCenter);
    label->setMaxLines(1);
    row->addWidget(label, 1);
    auto *close = new HeaderCloseButton;
    close->setParent(header);
    p4vSetDialogCloseAction(close);
    // The route is looked up at the click, not now, because the header is built before it belongs
    // to any panel.
    QObject::connect(close, &QAbstractButton::clicked, close, [close] { inventoryClosePanel(close, false); });
    row->addWidget(close);
    column->addLayout(row);
    auto *rule = new QWidget(header);
    rule->setFixedHeight(p4vScaledPx(2));
    // A bare QWidget paints its Window colour only with this set; without it the rule would not be
    // seen.
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, p4vFieldGrey());
    rule->setPalette(pal);
    column->addWidget(rule);
    return header;
}

namespace {

QString fieldStyle(const char *widget, double rightPadding)
{
    // Padding reads top, right, bottom, left, so %4 serves both top and bottom, and %7 is the
    // colour of the text and of the selection behind it. One call to arg fills all the markers in
    // a single pass. Only the right padding varies, to leave room for a button laid over the
    // field.
    return QStringLiteral("%1{background:%2;border:none;border-radius:%3;padding:%4 %5 %4 %6;color:%7;"
                          "selection-background-color:%7;selection-color:white;}")
        .arg(QLatin1String(widget), cssColor(p4vFieldGrey()), px(8), px(9), px(rightPadding), px(10),
             cssColor(p4vInk()));
}

void placeholderInk(QWidget *field)
{
    // Qt draws a placeholder as a translucent text colour by default; this gives the hint the same
    // full ink as a typed value.
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, p4vInk());
    pal.setColor(QPalette::Text, p4vInk());
    field->setPalette(pal);
}

} // namespace

void inventoryModalInputDecoration(QLineEdit *field, const QString &hint)
{
    if (!field)
        return;
    const P4VTextStyle style = inventoryModalSelectTextStyle();
    field->setFont(p4vFont(style.size, style.weight, field));
    field->setFrame(false);
    // Replaces the field's whole style sheet, so a caller that needs another one must set it after
    // this call.
    field->setStyleSheet(fieldStyle("QLineEdit", 10));
    field->setPlaceholderText(hint);
    placeholderInk(field);
}

void inventoryModalInputDecoration(QPlainTextEdit *field)
{
    if (!field)
        return;
    const P4VTextStyle style = inventoryModalSelectTextStyle();
    field->setFont(p4vFont(style.size, style.weight, field));
    field->setFrameShape(QFrame::NoFrame);
    field->setStyleSheet(fieldStyle("QPlainTextEdit", 10));
    placeholderInk(field);
}

P4VTextStyle inventoryModalSelectTextStyle(double fontSize)
{
    return P4VTextStyle{fontSize, 400, p4vInk()};
}

QScrollArea *inventoryFormScroll(QWidget *form, QWidget *parent)
{
    QScrollArea *scroll = p4vTransparentScrollArea(parent);
    // Only a box layout gets the 16 px margins; a form with another kind of layout, or none, keeps
    // its own.
    if (auto *column = qobject_cast<QBoxLayout *>(form->layout()))
        column->setContentsMargins(p4vScaledMargins(16, 16, 16, 16));
    scroll->setWidget(form);
    // Has to follow setWidget, which turns this property on for the widget it receives.
    form->setAutoFillBackground(false); // the panel's white shows through
    return scroll;
}

InventoryEditorActions inventoryEditorActions(QWidget *editor, bool isNew, std::function<void()> onSave)
{
    InventoryEditorActions actions;
    actions.bar = new QWidget(editor);
    auto *buttons = new QHBoxLayout(actions.bar);
    buttons->setContentsMargins(p4vScaledMargins(16, 10, 16, 16));
    buttons->setSpacing(p4vScaledPx(10));
    // The cancel action holds a guarded pointer, so running it after the editor is gone does
    // nothing.
    QPointer<QWidget> self(editor);
    actions.cancel = new OutlineSiteBtn(QStringLiteral("Annuler"), p4vDangerRed(), [self] {
        if (self)
            inventoryClosePanel(self, false);
    });
    actions.submit = new SolidSiteBtn(SolidSiteBtn::Options{
        .label = isNew ? QStringLiteral("Ajouter") : QStringLiteral("Modifier"), .onTap = std::move(onSave)});
    p4vSetDialogMainAction(actions.submit);
    // Equal stretch shares the bar evenly between the buttons, and adding them to the layout makes
    // them children of the bar.
    buttons->addWidget(actions.cancel, 1);
    buttons->addWidget(actions.submit, 1);
    return actions;
}

InventoryEditorTail inventoryEditorTail(QWidget *editor, QVBoxLayout *outer, QWidget *form, QVBoxLayout *column,
                                        bool isNew, std::function<void()> onSave)
{
    InventoryEditorTail tail;
    // The column is expected to be the form's own layout, already filled with its fields: the
    // error box is appended after them, so this call comes last when an editor is built.
    tail.error = inventoryFormErrorBox(form);
    column->addWidget(tail.error);
    // Takes the spare height, keeping the fields packed at the top when the form is taller than
    // they need.
    column->addStretch();
    // The form takes the height left over, while the action bar, added outside the scroll area,
    // stays visible as the fields scroll.
    outer->addWidget(inventoryFormScroll(form, editor), 1);
    tail.actions = inventoryEditorActions(editor, isNew, std::move(onSave));
    outer->addWidget(tail.actions.bar);
    return tail;
}

void inventoryAttachPriceRule(QLineEdit *field, std::function<void(const QString &)> onChanged)
{
    // Keeps the text from before the edit, which the signal does not give. It is shared so that
    // the handler, whose captures are const, can still write to it.
    auto last = std::make_shared<QString>(field->text());
    // This signal comes only from the user's edits, so the setText calls below do not run the
    // handler again.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, last, onChanged](const QString &edited) {
        const std::optional<InventoryPriceEdit> kept = inventoryPriceEdit(*last, edited, field->cursorPosition());
        if (!kept) {
            // The previous text, the caret where it was before the edit.
            const int caret = field->cursorPosition() - int(edited.size() - last->size());
            // The caret was computed first because setText moves the cursor to the end. Typing a
            // refused character at the end of "12" leaves the cursor at 3 and the text one longer,
            // so the caret returns to 3 - 1 = 2. The clamp keeps the result inside the restored
            // text.
            field->setText(*last);
            field->setCursorPosition(std::clamp(caret, 0, int(last->size())));
        } else if (kept->text != edited) {
            field->setText(kept->text);
            field->setCursorPosition(kept->caret);
        }
        *last = field->text();
        // Runs after a refused edit too, with the unchanged text.
        if (onChanged)
            onChanged(*last);
    });
}

QLabel *inventoryFormErrorBox(QWidget *parent)
{
    QLabel *error = p4vPlainLabel(QString(), 13, 400, p4vDangerRed());
    error->setParent(parent);
    error->setObjectName(QStringLiteral("inventoryFormError"));
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("QLabel{color:#FF4242;background:rgba(255,66,66,0.1);border:1px solid #FF4242;"
                                        "border-radius:%1px;padding:%2px;}")
                             .arg(p4vScaledPx(6))
                             .arg(p4vScaledPx(8)));
    // Hidden until its owner gives it a message and shows it, since an empty box would still draw
    // its border and padding.
    error->hide();
    return error;
}

QLabel *inventoryModalLabel(const QString &text)
{
    return p4vPlainLabel(text, 12, 400, p4vInk());
}

QWidget *labeledField(const QString &label, QWidget *child)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(4));
    // The alignment keeps the label at its own width, while the child, added without one, fills
    // the width of the box.
    column->addWidget(inventoryModalLabel(label), 0, Qt::AlignLeft);
    if (child)
        column->addWidget(child);
    return box;
}

InventoryModalSelectField::InventoryModalSelectField(std::function<void()> onTap, const QString &value,
                                                     const QString &parentLabel, QWidget *parent)
    : QAbstractButton(parent), m_parentLabel(parentLabel)
{
    setText(value);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [this, onTap] {
            // Tested at the click, so setInteractive takes effect without reconnecting anything.
            if (m_interactive)
                onTap();
        });
}

void InventoryModalSelectField::setInteractive(bool interactive)
{
    // The button stays enabled: clicked is still emitted and only onTap is held back, so other
    // code connected to clicked must make its own check.
    m_interactive = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void InventoryModalSelectField::setFillColor(const QColor &color)
{
    m_fill = color;
    update();
}

QSize InventoryModalSelectField::sizeHint() const
{
    return {p4vScaledPx(160), p4vScaledPx(40)};
}

QSize InventoryModalSelectField::minimumSizeHint() const
{
    return {p4vScaledPx(60), p4vScaledPx(40)};
}

void InventoryModalSelectField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
    QColor fill = m_fill;
    // A field that is not interactive takes no tint, even while it holds the focus.
    if (m_interactive && (isDown() || hasFocus()))
        fill = p4vBlend(p4vWithOpacity(p4vInk(), 0.06), fill);
    painter.fillPath(box, fill);
    const double pad = p4vScaled(12);
    double right = width() - pad;
    if (m_interactive) {
        const double side = p4vScaled(16);
        p4vPaintIcon(painter, QRectF(right - side, (height() - side) / 2, side, side),
                     p4vOutlineIcon(P4VIcons::chevronDown), side, p4vWithOpacity(p4vInk(), 0.45));
        // The text ends before the chevron. At scale 1 and 160 px wide, right starts at 148, the
        // chevron covers 132 to 148, and right becomes 126, leaving 114 px of text after the left
        // padding.
        right -= side + p4vScaled(6);
    }
    const P4VTextStyle style = inventoryModalSelectTextStyle();
    // Below 46 px of width the paddings and chevron use up everything; the maximum then gives an
    // empty text box and not a negative one.
    p4vPaintLabelWithParent(painter, QRectF(pad, 0, std::max(0.0, right - pad), height()), text(), m_parentLabel,
                            p4vFont(style.size, style.weight, this), style.color);
}

InventoryCopyField::InventoryCopyField(const QString &text, std::function<void()> onCopy, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(p4vScaledPx(36));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field = new QLineEdit(text, this);
    // Comes before the sheet with the wider right padding, which it would otherwise overwrite with
    // its own 10 px.
    inventoryModalInputDecoration(m_field);
    m_field->setReadOnly(true);
    // The text never runs under the button.
    m_field->setStyleSheet(fieldStyle("QLineEdit", 74));
    // Created after the field, so it is stacked above it where the two overlap.
    m_copy = new QPushButton(QStringLiteral("copier"), this);
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setFont(p4vFont(13, 400, m_copy));
    m_copy->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2;"
                                         "padding:0 %3;}QPushButton:pressed{background:%4;}")
                              .arg(cssColor(p4vInk()), px(6), px(10), cssColor(p4vWithOpacity(p4vInk(), 0.8))));
    connect(m_copy, &QPushButton::clicked, this, [onCopy] {
        if (onCopy)
            onCopy();
    });
}

void InventoryCopyField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The field fills the whole widget and the button lies over its right end, an overlap a box
    // layout cannot give, so both are placed by hand at each resize.
    m_field->setGeometry(rect());
    const int inset = p4vScaledPx(3);
    const int buttonWidth = m_copy->sizeHint().width();
    // At 36 px high, the 3 px inset leaves a 30 px button with the same gap above, below and to
    // its right.
    m_copy->setGeometry(width() - inset - buttonWidth, inset, buttonWidth, height() - 2 * inset);
}

// ---- Colours -------------------------------------------------------------------------------------

P4VColorPalette *buildInventoryColorPicker(std::function<void(const QString &key)> onChange, const QString &selected)
{
    std::vector<P4VColorOption> options;
    for (const InventoryPaletteEntry &entry : inventoryModalColors())
        options.push_back({entry.key, entry.label, inventorySwatchColor(entry.key)});
    // The options carry palette keys, so the selected value is first turned into one; otherwise it
    // might match no swatch.
    return new P4VColorPalette(inventoryPaletteKey(selected), std::move(options), std::move(onChange));
}

// ---- Photos --------------------------------------------------------------------------------------

void inventoryPaintPhotoPlaceholder(QPainter &painter, const QRectF &box)
{
    // Centred on the box: in an 80 px square the 24 px icon starts at 28.
    const double side = p4vScaled(24);
    p4vPaintIcon(painter, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                 p4vOutlineIcon(kPhotoIcon), side, p4vInk());
}

P4VNetworkImage *articleCardPhoto(const QString &imagePath, int decodeSize, bool dark, QWidget *parent)
{
    auto *photo = new P4VNetworkImage(parent);
    photo->setFit(P4VImageFit::cover);
    // Set before the address, so the placeholder is ready when there is nothing to load. The
    // painter runs after this function has returned, hence the copy of dark.
    photo->setFallbackPainter(
        [dark](QPainter &painter, const QRectF &box) { p4vPaintArticlePhotoPlaceholder(painter, box, dark); });
    const std::optional<P4VArticlePhotoSource> source = p4vArticleCardPhotoProvider(imagePath, decodeSize);
    photo->setUrl(source ? source->url : QString(), source ? source->decodeBox() : QSize());
    return photo;
}

InventoryPhotoPicker::InventoryPhotoPicker(double size, QWidget *preview, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_size(size), m_preview(preview)
{
    setAccessibleName(QStringLiteral("Choisir une photo"));
    setToolTip(QStringLiteral("Choisir une photo"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSide(size);
    if (m_preview) {
        // Changing the parent hides a widget, which is why it is shown again below.
        m_preview->setParent(this);
        // Lets a click on the picture reach the button underneath.
        m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Only a network image can be given corners that match the square's; another kind of
        // preview keeps its own shape.
        if (auto *image = qobject_cast<P4VNetworkImage *>(m_preview))
            image->setCornerRadius(8);
        m_preview->show();
    }
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

void InventoryPhotoPicker::setSide(double size)
{
    m_size = size;
    // The resize this causes also fits the preview to the new side, through resizeEvent.
    setFixedSize(p4vScaledSize(size, size));
}

QSize InventoryPhotoPicker::sizeHint() const
{
    return p4vScaledSize(m_size, m_size);
}

void InventoryPhotoPicker::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    if (m_preview)
        m_preview->setGeometry(rect());
}

void InventoryPhotoPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
    painter.fillPath(box, p4vFieldGrey());
    // The preview is a child covering the whole square, so the icon is drawn only when there is
    // none.
    if (!m_preview)
        inventoryPaintPhotoPlaceholder(painter, QRectF(rect()));
    if (hasFocus()) {
        painter.setPen(QPen(p4vWithOpacity(p4vInk(), 0.4), p4vScaled(1.5)));
        painter.drawPath(box);
    }
}

// ---- Preparation zones ---------------------------------------------------------------------------

// ---- Small shared pieces -------------------------------------------------------------------------

QWidget *inventoryBrandLogo(const QString &platform)
{
    // Trimmed and lower-cased before the comparison, so case and outer spaces do not matter. Any
    // other value, an empty one included, takes the second logo.
    const bool deliveroo = platform.trimmed().toLower() == QLatin1String("deliveroo");
    const QString asset = deliveroo ? QStringLiteral("assets/images/logo-deliveroo.png")
                                    : QStringLiteral("assets/images/logo-uber.png");
    auto *logo = new P4VNetworkImage;
    logo->setFixedSize(p4vScaledSize(35, 35));
    logo->setFit(P4VImageFit::cover);
    logo->setCornerRadius(8);
    logo->setFallbackAsset(asset);
    // The asset is tried here because the drawn icon is needed only when that image cannot be
    // read.
    if (p4vAssetImage(asset).isNull()) {
        logo->setFallbackPainter([](QPainter &painter, const QRectF &box) {
            const double side = p4vScaled(14);
            p4vPaintIcon(painter, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                         p4vOutlineIcon(kBrandFallbackIcon), side, p4vInk());
        });
    }
    // The address stays empty because the logo comes from the program's assets: the fallback is
    // the picture meant to show.
    logo->setUrl(QString());
    return logo;
}

DesktopPhotoPicker inventoryPhotoPicker(const std::optional<DesktopPhotoPicker> &picker)
{
    // Static, so the empty registry outlives each picker built over it and is created only once.
    static const p4v::engine::PluginRegistry none;
    return picker ? *picker : DesktopPhotoPicker(none);
}

void copyInventoryValue(QWidget *context, const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(value);
    // With a null context the text is still copied, only without the notice.
    if (context)
        p4vShowNoticeFromSnackBar(context, P4VSnackBar{QString::fromUtf8("Copié dans le presse-papiers"), QString()});
}
