/*
 * Builds the shared controls of the customer pages: headers and fields are assembled from layouts
 * and labels, while the select box and the buttons draw themselves. Painted colours are read from
 * the theme at each paint, but label colours and the text field's style sheet are fixed at
 * construction. CrmSelect has the longest path: setValue() stores the id and the list, a tap opens
 * the picker, and the choice leaves through the callback without altering the stored id, so the
 * caller has to hand it back through setValue() to have it shown.
 */
#include "customers/crm_kit.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QValidator>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/kit_paint.h"
#include "core/page_title.h"
#include "core/plain_label.h"
#include "core/theme.h"
#include "customers/crm_rules.h"

namespace p4v::crm {

// The value is read as alpha, red, green, blue: FF is opaque, then 2D, C7 and 02 give 45, 199 and
// 2.
QColor successGreen()
{
    return QColor::fromRgba(0xFF2DC702);
}

QColor dangerRed()
{
    return QColor::fromRgba(0xFFFF4242);
}

// The answer holds for the theme at the time of the call. A label that stores it must be given the
// colour again when the theme changes.
QColor mutedColor()
{
    const P4VTheme &theme = p4vTheme();
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

QLabel *crmLabel(const QString &text, double size, const QColor &color, QWidget *parent)
{
    return p4vPlainLabel(text, size, 400, color, parent);
}

} // namespace p4v::crm

using namespace p4v::crm;

namespace {

// The card's inner space around its child.
QWidget *padded(QWidget *child)
{
    auto *box = new QWidget();
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(p4vScaledMargins(14));
    layout->addWidget(child);
    return box;
}

} // namespace

// The padding box is built as an argument of the base constructor, before the card exists, so it
// starts without a parent; adding the child to its layout moves the child into it.
CrmCard::CrmCard(QWidget *child, QWidget *parent) : P4VCard(padded(child), parent) {}

// ---- header ------------------------------------------------------------------------------------

CrmHeader::CrmHeader(const QString &title, QWidget *action, std::optional<QString> subtitle, double bottomMargin,
                     QWidget *parent)
    : QWidget(parent), m_bottomMargin(bottomMargin)
{
    auto *row = new QHBoxLayout(this);
    // The rule (2 px) and the space under it sit below the row.
    row->setContentsMargins(0, 0, 0, p4vScaledPx(8 + 2 + bottomMargin));
    row->setSpacing(p4vScaledPx(8));
    P4VTextStyle style;
    style.size = 18;
    style.weight = 400;
    style.color = p4vTheme().onSurface;
    m_title = new PageTitle(title, style, this);
    m_title->setMaxLines(1);
    // The stretch gives the title all the spare width, which pushes the subtitle and the action to
    // the right edge.
    row->addWidget(m_title, 1);
    m_subtitle = crmLabel(QString(), 14, successGreen(), this);
    m_subtitle->setObjectName(QStringLiteral("crmHeaderSubtitle"));
    row->addWidget(m_subtitle);
    setSubtitle(std::move(subtitle));
    if (action)
        row->addWidget(action);
}

// Without a value the label is hidden and takes no room in the row. An empty string that is
// present is a different case: the label stays visible with no text.
void CrmHeader::setSubtitle(std::optional<QString> subtitle)
{
    m_subtitle->setText(subtitle.value_or(QString()));
    m_subtitle->setVisible(subtitle.has_value());
}

void CrmHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double rule = p4vScaled(2);
    // Counted up from the bottom edge, with the same 2 and bottom margin that the constructor
    // reserves. At scale 1, height 50 and margin 10, the rule starts at 38 and the row ends at 30,
    // which leaves the 8 px gap. Changing one place without the other draws the rule over the row
    // or away from it.
    const double y = height() - p4vScaled(m_bottomMargin) - rule;
    painter.fillRect(QRectF(0, y, width(), rule), p4vTheme().outline);
}

// ---- text field --------------------------------------------------------------------------------

CrmTextField::CrmTextField(Options options, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(4));
    column->addWidget(crmLabel(options.label, 12, mutedColor(), this));
    m_edit = new QLineEdit(options.text, this);
    m_edit->setAccessibleName(options.label);
    m_edit->setFixedHeight(p4vScaledPx(36));
    m_edit->setFrame(false);
    m_edit->setFont(p4vFont(13, 400, this));
    // The frame is off and the style sheet sets no padding, so these margins alone keep the text
    // off the rounded edge.
    m_edit->setTextMargins(p4vScaledPx(10), 0, p4vScaledPx(10), 0);
    const P4VTheme &theme = p4vTheme();
    // HexArgb writes the alpha as well, so a translucent theme colour survives the trip through
    // the style sheet.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: %3px; }")
                              .arg(theme.background.name(QColor::HexArgb), theme.onSurface.name(QColor::HexArgb))
                              .arg(p4vScaledPx(8)));
    // This only suggests a digit layout to an on-screen keyboard. Other characters can still be
    // typed or pasted; restricting the input is the filter's work.
    if (options.numberKeyboard)
        m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // QLineEdit does not take ownership of its validator, so it is parented to the edit to be
    // deleted with it. One validator must therefore not be shared between two fields.
    if (options.filter) {
        options.filter->setParent(m_edit);
        m_edit->setValidator(options.filter);
    }
    // The signal matters: textChanged would also fire from setText(), and filling a form from code
    // would then run the callback as if the user had typed.
    if (options.onChanged)
        connect(m_edit, &QLineEdit::textEdited, this, [onChanged = std::move(options.onChanged)](const QString &text) {
            onChanged(text);
        });
    column->addWidget(m_edit);
}

QString CrmTextField::text() const
{
    return m_edit->text();
}

void CrmTextField::setText(const QString &text)
{
    m_edit->setText(text);
}

// ---- select ------------------------------------------------------------------------------------

CrmSelectBox::CrmSelectBox(QWidget *parent) : P4VPaintedButton(parent) {}

// The text is painted by hand, so assistive tools learn it only through the accessible name, and
// the repaint has to be requested here.
void CrmSelectBox::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    update();
}

// The flag is what acceptsTaps() reads. The widget itself stays enabled, so only the cursor shows
// that it cannot be opened.
void CrmSelectBox::setOpenable(bool openable)
{
    m_openable = openable;
    setCursor(openable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize CrmSelectBox::sizeHint() const
{
    return QSize(p4vScaledPx(160), p4vScaledPx(36));
}

QSize CrmSelectBox::minimumSizeHint() const
{
    return QSize(p4vScaledPx(60), p4vScaledPx(36));
}

void CrmSelectBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
    painter.fillPath(box, theme.background);
    const double pad = p4vScaled(10);
    const double icon = p4vScaled(18);
    const QRectF iconBox(width() - pad - icon, (height() - icon) / 2, icon, icon);
    p4vPaintIcon(painter, iconBox, p4vOutlineIcon(P4VIcons::chevronDown), icon, mutedColor());
    const QFont font = p4vFont(13, 400, this);
    painter.setFont(font);
    painter.setPen(theme.onSurface);
    // The space left between the left padding and the chevron. At scale 1 and width 160 the icon
    // starts at 132, so the name gets 132 - 10 - 4 = 118 px before it is elided. Below 42 px the
    // result would be negative, hence the floor at zero.
    const double room = std::max(0.0, iconBox.left() - pad - p4vScaled(4));
    painter.drawText(QRectF(pad, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, room));
}

CrmSelect::CrmSelect(const QString &label, std::int64_t selectedId, QList<CatalogProduct> products,
                     std::function<void(std::int64_t)> onChanged, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(4));
    column->addWidget(crmLabel(label, 12, mutedColor(), this));
    m_box = new CrmSelectBox(this);
    m_box->setFixedHeight(p4vScaledPx(36));
    m_box->setOnTap([this] { open(); });
    column->addWidget(m_box);
    // Comes last because setValue() writes to the box created above.
    setValue(selectedId, std::move(products));
}

void CrmSelect::setValue(std::int64_t selectedId, QList<CatalogProduct> products)
{
    // Both members must be stored before the box is updated, since the shown text and the openable
    // state are worked out from the pair. The callback is not run here, so a caller may use this
    // from inside it without a loop.
    m_selectedId = selectedId;
    m_products = std::move(products);
    m_box->setText(shownText());
    m_box->setOpenable(effectiveValue().has_value());
}

std::optional<std::int64_t> CrmSelect::effectiveValue() const
{
    // The effective id is derived on each call and never written back. With id 9 held and products
    // 3 and 5 listed, the control shows and opens on 3 while 9 stays stored.
    return effectiveProductId(m_selectedId, m_products);
}

QString CrmSelect::shownText() const
{
    const std::optional<std::int64_t> value = effectiveValue();
    if (value)
        for (const CatalogProduct &product : m_products)
            if (product.id == *value)
                return product.name;
    return QStringLiteral("Choisir un produit");
}

// True means that the picker was started, not that something was chosen. The items are copied from
// the list now, so a setValue() during the choice does not change what the picker offers.
bool CrmSelect::open()
{
    const std::optional<std::int64_t> value = effectiveValue();
    if (!value)
        return false;
    std::vector<P4VModalSelectItem> items;
    items.reserve(std::size_t(m_products.size()));
    // std::int64_t and qlonglong are distinct types on some platforms even at equal width, so the
    // ids are converted to the one type that the picker is instantiated with.
    for (const CatalogProduct &product : m_products)
        items.push_back(p4vSelectItem<qlonglong>(qlonglong(product.id), product.name));
    pick(*value, std::move(items));
    return true;
}

QCoro::Task<> CrmSelect::pick(std::int64_t current, std::vector<P4VModalSelectItem> items)
{
    QPointer<CrmSelect> self(this);
    const qlonglong shown = qlonglong(current);
    // The control may be destroyed while the picker is open, so the guard is tested before the
    // members are read; no choice ends here without a report. Choosing the product already shown
    // is still reported, because the two ids are not compared.
    const std::optional<qlonglong> chosen = co_await p4vOpenModalSelectPicker<qlonglong>(this, shown, std::move(items));
    if (!self || !chosen)
        co_return;
    // A copy: the callback may rebuild the caller and this control with it.
    const std::function<void(std::int64_t)> onChanged = m_onChanged;
    if (onChanged)
        onChanged(std::int64_t(*chosen));
}

// ---- buttons -----------------------------------------------------------------------------------

CardHeaderAction *p4vCrmConfigButton(std::function<void()> onTap, QWidget *parent)
{
    CardHeaderAction::Options options;
    options.onTap = std::move(onTap);
    options.icon = p4vOutlineIcon(0xE05F); // settings
    options.label = QStringLiteral("Configurer");
    options.iconSize = 17;
    return new CardHeaderAction(std::move(options), parent);
}

CrmIconButton::CrmIconButton(P4VGlyph icon, std::function<void()> onPressed, QWidget *parent)
    : P4VPaintedButton(parent), m_icon(icon)
{
    // The tooltip and accessible name are the same whatever icon is passed, so a button with
    // another purpose has to replace them after construction.
    setOnTap(std::move(onPressed));
    setToolTip(QStringLiteral("Ajouter le produit offert"));
    setAccessibleName(QStringLiteral("Ajouter le produit offert"));
}

// The busy state selects the spinner and refuses taps, and disabling also keeps mouse and keyboard
// input away. Leaving the busy state always enables the button, even if the caller had disabled it
// for another reason.
void CrmIconButton::setBusyState(bool busy)
{
    setBusy(busy);
    setEnabled(!busy);
}

QSize CrmIconButton::sizeHint() const
{
    return QSize(p4vScaledPx(36), p4vScaledPx(36));
}

void CrmIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    QPainterPath box;
    // A 1 px pen is centred on its path, so the box is inset by half a pixel: at 36 px the path
    // runs from 0.5 to 35.5 and the stroke fills 0 to 36 without being cut at the edge.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), p4vScaled(9), p4vScaled(9));
    painter.strokePath(box, QPen(theme.outline, 1));
    if (isBusy()) {
        const double ring = p4vScaled(16);
        p4vPaintSpinner(painter, QRectF((width() - ring) / 2, (height() - ring) / 2, ring, ring), theme.onSurface,
                        p4vScaled(2), spinnerPhase());
        return;
    }
    // The icon is larger with desktop controls. Centred in a 36 px square at scale 1, 22 px leaves
    // 7 px on each side and 16 px leaves 10.
    const double size = p4vScaled(p4vUsesDesktopControls(this) ? 22 : 16);
    p4vPaintIcon(painter, QRectF((width() - size) / 2, (height() - size) / 2, size, size), m_icon, size, theme.onSurface);
}

CrmSaveButton::CrmSaveButton(const QString &label, std::function<void()> onTap, QWidget *parent)
    : P4VPaintedButton(parent), m_label(label)
{
    setOnTap(std::move(onTap));
    setText(label);
}

// The painted label and the inherited text are separate copies, so both are set together, as in
// the constructor.
void CrmSaveButton::setLabel(const QString &label)
{
    m_label = label;
    setText(label);
    update();
}

QSize CrmSaveButton::sizeHint() const
{
    return QSize(p4vScaledPx(120), p4vScaledPx(36));
}

QSize CrmSaveButton::minimumSizeHint() const
{
    return QSize(p4vScaledPx(60), p4vScaledPx(36));
}

void CrmSaveButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), p4vScaled(9), p4vScaled(9));
    // Fill and text swap the usual theme roles, surface text colour behind and background colour
    // in front, so the label keeps its contrast in light and dark themes. Unlike the select box,
    // it is not elided when the button is narrow.
    painter.fillPath(box, theme.onSurface);
    painter.setFont(p4vFont(13, 500, this));
    painter.setPen(theme.background);
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

QLabel *p4vCrmEmptyText(const QString &text, QWidget *parent)
{
    return crmLabel(text, 13, mutedColor(), parent);
}
