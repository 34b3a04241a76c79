/*
 * Builds the widgets of the settings forms: titled cards, a grid that changes its column count,
 * text and colour fields, select boxes, buttons, check rows and a badge. Lengths are given in
 * logical pixels and scaled by px() or p4vScaled(). Colours come from P4VSettingsColors, and are
 * either applied again on a theme change or read while painting. Fields and selects report what
 * the user did through onChanged, while their setters change the display without calling it. A
 * select does not store a picked value itself, so its owner has to answer onChanged with
 * setValue().
 */
#include "core/settings_kit.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/kit_paint.h"
#include "core/page_title.h"
#include "core/site_dialog.h"
#include "core/text_lines.h"
#include "core/theme.h"

namespace {

constexpr char32_t kAddIcon = 0xE01E;
// Logical pixels between grid cells, used across a row as well as between rows.
constexpr double kGap = 10;

int px(double logical)
{
    return p4vScaledPx(logical);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // Starts from the widget's current palette so that the other roles survive; WindowText is the
    // role a QLabel draws its text with.
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    widget->setPalette(pal);
}

QLabel *plainLabel(const QString &text, double size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a text containing something like "<b>" would be
    // shown as markup instead of as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(p4vFont(size, kP4VRegularWeight, parent));
    setTextColor(label, color);
    return label;
}

// The 2 px rule under a card's header.
class HeaderRule : public QWidget {
public:
    explicit HeaderRule(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedHeight(px(2));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The colour is read in paintEvent(), so a repaint is enough to follow the theme.
        p4vOnThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), p4vSettingsColors().outline);
    }
};

// The font must be sized in pixels: QFont::pixelSize() gives -1 for one sized in points, and the
// line height would turn negative.
double linePixels(const QFont &font, double lineHeight)
{
    return font.pixelSize() * lineHeight;
}

// "Done" (Enter) and a tap outside both take the focus away from the field.
void leaveOnDoneOrTapOutside(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [edit] { edit->clearFocus(); });
    p4vSetFieldSubmitsItself(edit);
    p4vUnfocusOnTapOutside(edit);
}

// The filled, borderless look of the settings fields: page background, radius 8, 13 px text,
// padding 9 above and below, 10 on the right and leftPadding (logical pixels) on the left.
void styleFilledField(QLineEdit *edit, double leftPadding)
{
    const P4VSettingsColors colors = p4vSettingsColors();
    edit->setFont(p4vFont(13, kP4VRegularWeight, edit));
    QPalette pal = edit->palette();
    pal.setColor(QPalette::PlaceholderText, colors.muted);
    pal.setColor(QPalette::Text, colors.onSurface);
    edit->setPalette(pal);
    // Colours and scaled lengths are written into the sheet as fixed text, so it does not follow
    // the theme by itself; the fields call this again from their restyle(). HexArgb keeps a
    // colour's alpha, which the plain name would drop.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: %2px; "
                                       "padding: %3px %4px %3px %5px; color: %6; lineedit-password-character: 8226; }")
                            .arg(colors.pageBackground.name(QColor::HexArgb))
                            .arg(px(8))
                            .arg(px(9))
                            .arg(px(10))
                            .arg(px(leftPadding))
                            .arg(colors.onSurface.name(QColor::HexArgb)));
}

} // namespace

namespace {
P4VSettingsColors settingsColorsOf(const P4VTheme &theme)
{
    P4VSettingsColors colors;
    colors.pageBackground = theme.background;
    colors.outline = theme.outline;
    colors.onSurface = theme.onSurface;
    // A theme without a valid onSurfaceVariant gets its normal text colour for muted text as well,
    // so labels and placeholders are not drawn with an invalid colour.
    colors.muted = theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
    colors.surface = theme.surface;
    return colors;
}
} // namespace

// Colours of the program's current theme, wherever the asking widget sits. The overload below
// takes them from the theme that applies to the given widget, which can differ, for example inside
// a light dialog.
P4VSettingsColors p4vSettingsColors()
{
    return settingsColorsOf(p4vTheme());
}

P4VSettingsColors p4vSettingsColors(const QWidget *widget)
{
    return settingsColorsOf(p4vThemeOf(widget));
}

QLabel *p4vSettingsNote(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, 12, p4vSettingsColors().muted, parent);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("settingsNote"));
    p4vOnThemeChanged(label, [label] { setTextColor(label, p4vSettingsColors().muted); });
    return label;
}

// ---- SettingsSectionCard ---------------------------------------------------------------------

SettingsSectionCard::SettingsSectionCard(const QString &title, QWidget *child, QWidget *action, QWidget *parent)
    : P4VCard(nullptr, parent), m_title(title), m_action(action), m_body(child)
{
    setObjectName(QStringLiteral("settingsSectionCard"));
    setProperty("cardTitle", title);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(px(10), px(10), px(10), px(10));
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    m_titleLabel = new PageTitle(title, P4VTextStyle{18, kP4VRegularWeight, p4vSettingsColors().onSurface});
    m_titleLabel->setMaxLines(1);
    // Ignored drops the title's own width from the layout's sums, so a long title cannot widen the
    // card; it gets what the action leaves over.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_titleLabel, 1, Qt::AlignVCenter);
    if (action) {
        header->addSpacing(px(8));
        header->addWidget(action, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);
    column->addSpacing(px(10));
    column->addWidget(new HeaderRule);
    column->addSpacing(px(10));
    if (child)
        column->addWidget(child);
    // Takes up spare height, so header and body stay at the top when the card is made taller than
    // its content, as happens beside a taller card in a grid row.
    column->addStretch(1);
    // Handed over once the column is filled. The title, the action and the body have become
    // children of content through its layout, so they live and die with it.
    setChild(content);
    p4vOnThemeChanged(this, [this] {
        m_titleLabel->setStyle(P4VTextStyle{18, kP4VRegularWeight, p4vSettingsColors().onSurface});
    });
}

// ---- grid ------------------------------------------------------------------------------------

P4VSettingsGridLayout::P4VSettingsGridLayout(int wideColumns, int mediumColumns, QWidget *parent)
    : QLayout(parent), m_wideColumns(wideColumns), m_mediumColumns(mediumColumns)
{
    setContentsMargins(0, 0, 0, 0);
}

P4VSettingsGridLayout::~P4VSettingsGridLayout()
{
    // A layout owns its items, but the item of a widget does not own the widget; the widgets are
    // left to their parent.
    for (QLayoutItem *item : m_items)
        delete item;
}

// The count depends on the width of the whole window in logical pixels, not on the grid's own
// width, so a resize of the window can change it while the grid keeps its size. Without a host
// widget the width counts as 0.
int P4VSettingsGridLayout::columns() const
{
    const QWidget *host = parentWidget();
    const QWidget *window = host ? host->window() : nullptr;
    const double width = window ? p4vLogical(window->width()) : 0;
    return p4vSettingsGridColumns(p4vIsPhone(host), width, m_wideColumns, m_mediumColumns);
}

// QLayout::addWidget() ends up here. The layout owns the item from now on, until takeAt() hands it
// out.
void P4VSettingsGridLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
    invalidate();
}

QLayoutItem *P4VSettingsGridLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index past the end has to
    // be answered and not treated as an error.
    return index >= 0 && index < count() ? m_items[std::size_t(index)] : nullptr;
}

// Ownership of the item passes to the caller, who must delete it. Later items move down by one, so
// calling with 0 until null comes back empties the layout.
QLayoutItem *P4VSettingsGridLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = m_items[std::size_t(index)];
    m_items.erase(m_items.begin() + index);
    invalidate();
    return item;
}

QSize P4VSettingsGridLayout::sizeHint() const
{
    // Asks for 320 logical pixels a column, so two columns want 640 at scale 1, and for the height
    // that the rows need at that width. At least one column is counted.
    const int width = px(320) * std::max(1, columns());
    return {width, heightForWidth(width)};
}

QSize P4VSettingsGridLayout::minimumSize() const
{
    // Zero keeps the cards from forcing a minimum width on the page; the cells shrink with the
    // space given.
    return {0, 0};
}

int P4VSettingsGridLayout::heightForWidth(int width) const
{
    // A dry run of the code that places the items, so the height promised to the parent and the
    // height used by setGeometry() come from the same sums.
    return arrange(QRect(0, 0, width, 0), false);
}

void P4VSettingsGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Goes through the rows from the top, gives each row the height of its tallest item and returns
// the total height used. Item geometry is only touched when apply is true, which makes it usable
// for measuring.
int P4VSettingsGridLayout::arrange(const QRect &rect, bool apply) const
{
    std::vector<QLayoutItem *> shown;
    // The item of a hidden widget counts as empty. Leaving it out before the rows are formed lets
    // the others close up instead of keeping a hole.
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            shown.push_back(item);
    }
    const int n = columns();
    const double gap = px(kGap);
    // Three columns in 100 px with 10 px gaps give (100 - 20) / 3 = 26.67 px a cell. A width
    // smaller than the gaps gives 0, not a negative cell.
    const double cell = std::max(0.0, (rect.width() - gap * (n - 1)) / n);
    // Each start is rounded from the exact position, so errors do not add up: in the 100 px
    // example the columns start at 0, 37 and 73.
    const auto left = [&](int column) { return rect.x() + int(std::lround(column * (cell + gap))); };
    int y = rect.y();
    const std::vector<std::vector<int>> rows = p4vSettingsGridRows(int(shown.size()), n);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int height = 0;
        for (int index : rows[r]) {
            // A negative index marks a slot of the row with no item; it takes up its column but
            // adds no height.
            if (index < 0)
                continue;
            QLayoutItem *item = shown[std::size_t(index)];
            // Rounded down, so the height is measured at the narrowest width a cell can get. In
            // the example that is 26 px for cells that end up 27, 26 and 27 px wide, and wrapped
            // text measured this way still fits.
            const int w = int(std::floor(cell));
            const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
            height = std::max({height, h, item->minimumSize().height()});
        }
        if (apply) {
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const int index = rows[r][c];
                if (index < 0)
                    continue;
                const int x = left(int(c));
                // A cell ends one gap before the next column's rounded start, which keeps the gaps
                // equal and lets the cells absorb the rounding. The last column runs to the edge
                // of the rectangle; QRect::right() is x + width - 1, hence the 1.
                const int right = int(c) + 1 < n ? left(int(c) + 1) - int(gap) : rect.right() + 1;
                shown[std::size_t(index)]->setGeometry(QRect(x, y, std::max(0, right - x), height));
            }
        }
        y += height;
        // The gap goes between rows only, so the returned height has no empty strip at the end.
        if (r + 1 < rows.size())
            y += int(gap);
    }
    return y - rect.y();
}

SettingsResponsiveGrid::SettingsResponsiveGrid(const QList<QWidget *> &children, int wideColumns, int mediumColumns,
                                               QWidget *parent)
    : QWidget(parent), m_layout(new P4VSettingsGridLayout(wideColumns, mediumColumns, this))
{
    setObjectName(QStringLiteral("settingsResponsiveGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setChildren(children);
}

void SettingsResponsiveGrid::setChildren(const QList<QWidget *> &children)
{
    // Deletes the layout items and not the widgets, which stay children of the grid until someone
    // else takes them.
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    // Children taken out stay the caller's, hidden; the grid's children are shown.
    for (QWidget *old : std::as_const(m_children)) {
        if (old && !children.contains(old))
            old->hide();
    }
    m_children = children;
    for (QWidget *child : children) {
        m_layout->addWidget(child);
        // A child that an earlier call hid stays hidden when it is added again, and arrange()
        // passes over hidden items, so it has to be shown explicitly.
        child->show();
    }
    m_layout->invalidate();
    updateGeometry();
}

bool SettingsResponsiveGrid::event(QEvent *event)
{
    // The column count follows the window's width: a resize of the window lays the rows out again.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // The top-level window can be another one after the grid is shown or moved to a new
        // parent, so the filter is taken off the old window and put on the new one. A grid that is
        // itself the window needs no filter.
        QWidget *top = window();
        if (top != this && top != m_watchedWindow) {
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            m_watchedWindow = top;
            top->installEventFilter(this);
        }
    }
    return QWidget::event(event);
}

bool SettingsResponsiveGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        // The grid's own size may not have changed, so nothing else would make Qt ask again.
        // invalidate() drops the layout's cached state and updateGeometry() tells the parent that
        // the wanted height may differ. The event is not consumed.
        m_layout->invalidate();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- SettingsField ---------------------------------------------------------------------------

SettingsField::SettingsField(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_label = plainLabel(m_options.label, 12, p4vSettingsColors().muted, this);
    column->addWidget(m_label);
    column->addSpacing(px(5));
    m_edit = new QLineEdit(m_options.text, this);
    m_edit->setObjectName(QStringLiteral("settingsFieldEdit"));
    m_edit->setAccessibleName(m_options.label);
    m_edit->setPlaceholderText(m_options.hint);
    m_edit->setFixedHeight(px(36));
    m_edit->setFrame(false);
    m_edit->setInputMethodHints(m_options.keyboard
                                | (m_options.masked ? Qt::ImhHiddenText | Qt::ImhNoPredictiveText : Qt::ImhNone));
    if (m_options.masked)
        m_edit->setEchoMode(QLineEdit::Password);
    if (m_options.leadingIcon) {
        // The icon is a child of the edit and lies over its left padding. Being transparent for
        // the mouse, it lets a click on it put the cursor in the field.
        m_icon = new P4VIcon(*m_options.leadingIcon, 15, p4vSettingsColors().onSurface, m_edit);
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize size = m_icon->sizeHint();
        m_icon->setGeometry(px(10), (px(36) - size.height()) / 2, size.width(), size.height());
    }
    column->addWidget(m_edit);
    setFocusProxy(m_edit);
    // The formatters compare an edit with the value before it, so the starting text is recorded
    // here, with the cursor at its end.
    m_value = {m_edit->text(), int(m_edit->text().size())};
    // textEdited is sent for the user's edits but not for setText(), so filling the field from
    // code runs neither the formatters nor onChanged.
    connect(m_edit, &QLineEdit::textEdited, this, &SettingsField::edited);
    leaveOnDoneOrTapOutside(m_edit);
    restyle();
    p4vOnThemeChanged(this, [this] { restyle(); });
}

QString SettingsField::text() const
{
    return m_edit->text();
}

void SettingsField::setText(const QString &text)
{
    // QLineEdit::setText() moves the cursor to the end and clears the undo history, so an equal
    // text is not set again. The recorded value is renewed either way, as the base for the next
    // edit.
    if (m_edit->text() != text)
        m_edit->setText(text);
    m_value = {text, int(text.size())};
}

void SettingsField::edited(const QString &)
{
    // Formatting comes first, with m_value holding the state before this edit. The callback is
    // then given m_value.text and not the signal's raw text.
    p4vFormatLineEditEdit(m_edit, m_options.formatters, m_value);
    if (m_options.onChanged) {
        // Called through a copy, so the function object stays alive even if the callback leads to
        // this field being destroyed.
        const auto onChanged = m_options.onChanged;
        onChanged(m_value.text);
    }
}

void SettingsField::restyle()
{
    const P4VSettingsColors colors = p4vSettingsColors();
    setTextColor(m_label, colors.muted);
    m_label->setFont(p4vFont(12, kP4VRegularWeight, this));
    // With an icon the text starts at 32: 10 before the icon, 15 for it and 7 after it. m_icon
    // must therefore be set before the first call.
    styleFilledField(m_edit, m_icon ? 10 + 15 + 7 : 10);
    if (m_icon)
        m_icon->setColor(colors.onSurface);
}

// ---- select box ------------------------------------------------------------------------------

P4VSelectBox::P4VSelectBox(Look look, std::function<void()> onTap, QWidget *parent)
    : P4VPaintedButton(parent), m_look(look)
{
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void P4VSelectBox::setShownText(const QString &text)
{
    setText(text);
    update();
}

void P4VSelectBox::setLook(const Look &look)
{
    m_look = look;
    // The wanted height depends on the look, so the parent layout has to ask for it again; a
    // repaint alone would keep the old size.
    updateGeometry();
    update();
}

// Leaves the enabled state alone, so the box does not become a disabled widget; only the flag and
// the pointer shape change.
void P4VSelectBox::setTapsBlocked(bool blocked)
{
    m_blocked = blocked;
    setCursor(acceptsTaps() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize P4VSelectBox::sizeHint() const
{
    // The look can make the box taller than 36 logical pixels but not lower: 30 gives 36, 44 gives
    // 44.
    return {px(120), px(std::max(36.0, m_look.height))};
}

QSize P4VSelectBox::minimumSizeHint() const
{
    // Just the chevron with 10 on each side; at this width the label has no room left.
    return {px(10 + m_look.chevronSize + 10), px(std::max(36.0, m_look.height))};
}

void P4VSelectBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_look.fill, ink = m_look.text, chevron = m_look.chevron;
    // A themed box ignores the look's own colours and takes those of the place it sits in. They
    // are looked up at each painting, so update() is all a theme change needs.
    if (m_look.themed) {
        const P4VSettingsColors colors = p4vSettingsColors(this);
        fill = colors.pageBackground;
        ink = colors.onSurface;
        chevron = colors.muted;
    }
    const double radius = p4vScaled(m_look.radius);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, fill);
    if (isDown() && acceptsTaps())
        painter.fillPath(shape, p4vWithOpacity(ink, 0.08));
    if (hasFocus())
        painter.strokePath(shape, QPen(p4vWithOpacity(ink, 0.4), p4vScaled(1)));
    const double pad = p4vScaled(10);
    const double chevronSize = p4vScaled(m_look.chevronSize);
    const QRectF chevronBox(width() - pad - chevronSize, (height() - chevronSize) / 2, chevronSize, chevronSize);
    p4vPaintIcon(painter, chevronBox, p4vOutlineIcon(P4VIcons::chevronDown), chevronSize, chevron);
    const QFont font = p4vFont(13, kP4VRegularWeight, this);
    painter.setFont(font);
    painter.setPen(ink);
    // The text runs from the left padding to the chevron. At scale 1, a box 200 wide with a 16 px
    // chevron has the chevron at 174 and 164 px for the text. A box too narrow for both gives 0.
    const QRectF textBox(pad, 0, std::max(0.0, chevronBox.left() - pad), height());
    const Qt::Alignment horizontal = m_look.alignment & Qt::AlignHorizontal_Mask;
    // An alignment with no horizontal part falls back to the left; the vertical part of the look
    // is ignored, since the text is always centred in the height.
    painter.drawText(textBox, (horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textBox.width()));
}

// ---- SettingsSelect --------------------------------------------------------------------------

SettingsSelect::SettingsSelect(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_label = plainLabel(m_options.label, 12, p4vSettingsColors().muted, this);
    const Qt::Alignment alignment = m_options.alignment.value_or(Qt::AlignLeft);
    m_label->setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    column->addWidget(m_label);
    column->addSpacing(px(5));
    P4VSelectBox::Look look;
    look.height = p4vSelectHeight(m_options.height);
    look.alignment = alignment;
    // The returned task is dropped on purpose: a QCoro task starts running at once and carries on
    // without its handle.
    m_box = new P4VSelectBox(look, [this] { openPicker(); }, this);
    m_box->setObjectName(QStringLiteral("settingsSelectBox"));
    m_box->setAccessibleName(m_options.label);
    m_box->setFixedHeight(px(look.height));
    if (m_options.trailing) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(px(6));
        // The stretch gives the box the whole width that the trailing widget does not need.
        row->addWidget(m_box, 1);
        row->addWidget(m_options.trailing, 0, Qt::AlignVCenter);
        column->addLayout(row);
    } else {
        column->addWidget(m_box);
    }
    refresh();
    p4vOnThemeChanged(this, [this] { restyle(); });
}

void SettingsSelect::showEvent(QShowEvent *event)
{
    // Where it sits decides its colours (a light dialog's body).
    restyle();
    QWidget::showEvent(event);
}

void SettingsSelect::restyle()
{
    // Only the label needs a new palette; the box looks up its colours when it paints.
    setTextColor(m_label, p4vSettingsColors(this).muted);
    m_box->update();
}

QString SettingsSelect::effectiveValue() const
{
    return p4vSettingsSelectEffectiveValue(m_options.value, m_options.items);
}

QString SettingsSelect::shownText() const
{
    return p4vSettingsSelectText(m_options.value, m_options.items);
}

void SettingsSelect::setValue(const QString &value)
{
    // Shows the value without calling onChanged, so an owner can call this from its own onChanged
    // handler without starting a loop.
    m_options.value = value;
    refresh();
}

void SettingsSelect::setItems(std::vector<P4VModalSelectItem> items)
{
    m_options.items = std::move(items);
    refresh();
}

void SettingsSelect::setTapsBlocked(bool blocked)
{
    m_box->setTapsBlocked(blocked);
}

void SettingsSelect::refresh()
{
    // The accessible description repeats the shown text, because the accessible name holds the
    // field's label and would not tell which item is selected.
    m_box->setShownText(shownText());
    m_box->setAccessibleDescription(shownText());
}

// Opens the picker and waits for the choice. What is needed is copied before the wait, because the
// select can be destroyed or given other items while the picker is open.
QCoro::Task<> SettingsSelect::openPicker()
{
    QPointer<SettingsSelect> self(this);
    const QString current = effectiveValue();
    std::vector<P4VModalSelectItem> items = m_options.items;
    const auto onChanged = m_options.onChanged;
    // With no alignment set the picker's text is centred, although the label and the box above it
    // default to the left.
    const Qt::Alignment textAlign = m_options.alignment.value_or(Qt::AlignCenter);
    // Options are aligned left or centred, nothing else: a right-aligned select passes right for
    // the text but centre for its options.
    const Qt::Alignment optionAlign
        = (textAlign & Qt::AlignHorizontal_Mask) == Qt::AlignLeft ? Qt::AlignLeft : Qt::AlignCenter;
    const std::optional<QString> chosen
        = co_await p4vOpenModalSelectPicker<QString>(this, current, std::move(items), optionAlign, textAlign);
    // Ends quietly when the select is gone or the picker closed without a choice. self has to be
    // tested here, after the wait, since it turns null with the widget.
    if (!self || !chosen)
        co_return;
    if (onChanged)
        onChanged(*chosen);
}

// ---- SettingsModalSelect ---------------------------------------------------------------------

SettingsModalSelect::SettingsModalSelect(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_label = plainLabel(m_options.label, 12, labelColor(), this);
    column->addWidget(m_label);
    column->addSpacing(px(6));
    P4VSelectBox::Look look;
    // Uses the colours set below in place of the theme's, and for that reason this select does not
    // listen for theme changes.
    look.themed = false;
    look.fill = fillColor();
    look.text = textColor();
    look.chevron = labelColor();
    look.radius = 6;
    look.chevronSize = 16;
    look.alignment = Qt::AlignLeft;
    // A disabled select gets an empty tap handler as well as a disabled box, and openPicker()
    // tests the option once more before it opens anything.
    std::function<void()> onTap;
    if (m_options.enabled)
        onTap = [this] { openPicker(); };
    m_box = new P4VSelectBox(look, std::move(onTap), this);
    m_box->setObjectName(QStringLiteral("settingsModalSelectBox"));
    m_box->setAccessibleName(m_options.label);
    m_box->setFixedHeight(px(36));
    m_box->setEnabled(m_options.enabled);
    column->addWidget(m_box);
    refresh();
}

QString SettingsModalSelect::shownText() const
{
    return p4vSettingsModalSelectText(m_options.value, m_options.items);
}

void SettingsModalSelect::setValue(const QString &value)
{
    m_options.value = value;
    refresh();
}

void SettingsModalSelect::refresh()
{
    m_box->setShownText(shownText());
    m_box->setAccessibleDescription(shownText());
}

QCoro::Task<> SettingsModalSelect::openPicker()
{
    if (!m_options.enabled)
        co_return;
    QPointer<SettingsModalSelect> self(this);
    const QString current = p4vSettingsSelectEffectiveValue(m_options.value, m_options.items);
    std::vector<P4VModalSelectItem> items = m_options.items;
    // Copied before the wait for the same reason as in SettingsSelect, and the choice is likewise
    // passed on without being stored.
    const auto onChanged = m_options.onChanged;
    const std::optional<QString> chosen = co_await p4vOpenModalSelectPicker<QString>(this, current, std::move(items));
    if (!self || !chosen)
        co_return;
    if (onChanged)
        onChanged(*chosen);
}

// ---- SettingsColorField ----------------------------------------------------------------------

namespace {

class ColorSwatch : public QWidget {
public:
    // Keeps a plain pointer to the field. That holds because the swatch is a child of the field's
    // edit and is destroyed along with it.
    ColorSwatch(SettingsColorField *field, QWidget *parent) : QWidget(parent), m_field(field)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(px(28), px(28));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = p4vScaled(7);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        // The colour is worked out from the field's text at each painting, so the swatch has no
        // colour of its own that could fall behind.
        painter.fillPath(shape, m_field->swatchColor());
        painter.strokePath(shape, QPen(p4vSettingsColors().outline, 1));
    }

private:
    SettingsColorField *m_field;
};

} // namespace

SettingsColorField::SettingsColorField(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_label = plainLabel(m_options.label, 12, p4vSettingsColors().muted, this);
    column->addWidget(m_label);
    column->addSpacing(px(5));
    m_edit = new QLineEdit(m_options.text, this);
    m_edit->setAccessibleName(m_options.label);
    m_edit->setPlaceholderText(m_options.placeholder);
    m_edit->setFixedHeight(px(36));
    m_edit->setFrame(false);
    m_swatch = new ColorSwatch(this, m_edit);
    // Puts the 28 px square 5 from the left and (36 - 28) / 2 = 4 from the top.
    m_swatch->move(px(5), (px(36) - px(28)) / 2);
    column->addWidget(m_edit);
    setFocusProxy(m_edit);
    // textChanged also fires for setText(), so the swatch follows typed and programmatic changes
    // alike. The next connection uses textEdited, which keeps onChanged to the user's own edits.
    connect(m_edit, &QLineEdit::textChanged, m_swatch, [this] { m_swatch->update(); });
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_options.onChanged) {
            const auto onChanged = m_options.onChanged;
            onChanged(text);
        }
    });
    leaveOnDoneOrTapOutside(m_edit);
    restyle();
    p4vOnThemeChanged(this, [this] { restyle(); });
}

QString SettingsColorField::text() const
{
    return m_edit->text();
}

void SettingsColorField::setText(const QString &text)
{
    m_edit->setText(text);
}

QColor SettingsColorField::swatchColor() const
{
    // The fallback is handed along for a text that gives no colour, such as one still being typed.
    return p4vSettingsColorFromText(m_edit->text(), m_options.fallback);
}

void SettingsColorField::restyle()
{
    const P4VSettingsColors colors = p4vSettingsColors();
    setTextColor(m_label, colors.muted);
    // The text begins at 42: 5 before the swatch, 28 for it and 9 of space.
    styleFilledField(m_edit, 42);
    m_swatch->update();
}

// ---- buttons ---------------------------------------------------------------------------------

SettingsSaveButton::SettingsSaveButton(const QString &label, std::optional<P4VGlyph> icon, bool busy,
                                       std::function<void()> onTap, QWidget *parent)
    : P4VPaintedButton(parent), m_label(label), m_icon(std::move(icon))
{
    setText(label);
    setAccessibleName(label);
    setOnTap(std::move(onTap));
    setBusy(busy);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Busy and not busy differ in whether taps are taken, so the pointer shape is worked out again
// after the state has changed.
void SettingsSaveButton::setBusyState(bool busy)
{
    setBusy(busy);
    setCursor(acceptsTaps() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize SettingsSaveButton::sizeHint() const
{
    const QFontMetricsF fm(p4vFont(14, kP4VRegularWeight, this));
    const double icon = m_icon ? 16 + 6 : 0;
    // The 22 is the padding of 11 on both sides, and an icon adds 16 plus a gap of 6. The text
    // width is added unscaled because it is measured with the font actually used.
    return {int(std::ceil(p4vScaled(22 + icon) + fm.horizontalAdvance(m_label))), px(36)};
}

QSize SettingsSaveButton::minimumSizeHint() const
{
    // Padding plus 16, enough for the spinner or the icon; the label is then elided away.
    return {px(22 + 16), px(36)};
}

void SettingsSaveButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VSettingsColors colors = p4vSettingsColors();
    const double radius = p4vScaled(9);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    // Text and page colours trade places here: the button is filled with the text colour and
    // written on in the page's background colour.
    painter.fillPath(shape, colors.onSurface);
    if (isDown() && acceptsTaps())
        painter.fillPath(shape, p4vWithOpacity(colors.pageBackground, 0.12));
    if (hasFocus())
        painter.strokePath(shape, QPen(p4vWithOpacity(colors.pageBackground, 0.5), p4vScaled(1.5)));
    const QColor ink = colors.pageBackground;
    // While busy the spinner replaces both icon and label. The size hint does not look at the busy
    // state, so the form does not move when saving starts or ends.
    if (isBusy()) {
        const double ring = p4vScaled(16);
        p4vPaintSpinner(painter, QRectF((width() - ring) / 2, (height() - ring) / 2, ring, ring), ink, p4vScaled(2),
                        spinnerPhase());
        return;
    }
    const QFont font = p4vFont(14, kP4VRegularWeight, this);
    const QFontMetricsF fm(font);
    const double pad = p4vScaled(11);
    const double iconRoom = m_icon ? p4vScaled(16 + 6) : 0;
    // The label is shortened to this room first, and icon and label are then centred as one group.
    // At scale 1, a width of 200 with an icon leaves 156; a label of 60 makes a group of 82, so
    // the icon starts at 59 and the label at 81.
    const double room = std::max(0.0, width() - 2 * pad - iconRoom);
    const QString shown = fm.elidedText(m_label, Qt::ElideRight, room);
    const double contentWidth = iconRoom + fm.horizontalAdvance(shown);
    double x = (width() - contentWidth) / 2;
    if (m_icon) {
        const double size = p4vScaled(16);
        p4vPaintIcon(painter, QRectF(x, (height() - size) / 2, size, size), *m_icon, size, ink);
        x += iconRoom;
    }
    painter.setFont(font);
    painter.setPen(ink);
    // The extra pixel keeps a fractional text width from clipping the last letter.
    painter.drawText(QRectF(x, 0, fm.horizontalAdvance(shown) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

namespace {
CardHeaderAction::Options addButtonOptions(std::function<void()> onTap, const QString &label)
{
    CardHeaderAction::Options options;
    options.onTap = std::move(onTap);
    options.icon = p4vOutlineIcon(kAddIcon);
    options.label = label;
    options.iconSize = 18; // desktop controls
    return options;
}
} // namespace

SettingsAddButton::SettingsAddButton(std::function<void()> onTap, const QString &label, QWidget *parent)
    : CardHeaderAction(addButtonOptions(onTap, label), parent)
{
    setText(label);
    // onTap is still filled here because the base was given a copy. Moving it there would leave it
    // empty, and the button would be disabled for good reason or not.
    setEnabled(static_cast<bool>(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsAddButton::setOnTapAction(std::function<void()> onTap)
{
    // Must come before the move below, which leaves onTap in an unspecified state. An empty
    // function disables the button.
    setEnabled(static_cast<bool>(onTap));
    CardHeaderAction::setOnTapAction(std::move(onTap));
}

// ---- check rows ------------------------------------------------------------------------------

P4VCheckRow::P4VCheckRow(const QString &label, bool checked, std::function<void()> onTap, Look look, QWidget *parent)
    : P4VPaintedButton(parent), m_label(label), m_look(look)
{
    setCheckable(true);
    setText(label);
    setAccessibleName(label);
    // A hugging row keeps to the width of its label, the others fill the line. The height depends
    // on the width in both cases, because the label can wrap.
    QSizePolicy policy(m_look.hugWidth ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setState(checked, std::move(onTap));
}

// Sets mark and handler together. An empty handler disables the row but its mark still shows; the
// test has to come before the handler is moved away.
void P4VCheckRow::setState(bool checked, std::function<void()> onTap)
{
    setChecked(checked);
    setEnabled(static_cast<bool>(onTap));
    setOnTap(std::move(onTap));
    update();
}

// Gives the left edge, top and width of the label; the height is left at 0 and is not meant to be
// used. With a side padding of 10 the label starts at 10 + 18 + 10 = 38, and a 240 px row leaves
// 192 for it at scale 1.
QRectF P4VCheckRow::labelRect(double width) const
{
    const double left = p4vScaled(m_look.padH + 18 + 10);
    return {left, p4vScaled(m_look.padV), std::max(0.0, width - left - p4vScaled(m_look.padH)), 0};
}

QSize P4VCheckRow::sizeHint() const
{
    const QFont font = p4vFont(m_look.labelSize, kP4VRegularWeight, this);
    const double natural = QFontMetricsF(font).horizontalAdvance(m_label);
    // The added pixel gives the label a little more than its measured width, so rounding cannot
    // push its last word onto a second line.
    const int width = int(std::ceil(p4vScaled(m_look.padH * 2 + 18 + 10) + natural)) + 1;
    return {width, heightForWidth(width)};
}

QSize P4VCheckRow::minimumSizeHint() const
{
    // Leaves 20 for the label, but takes the height at a width of 240; measured at the minimum
    // width, a wrapped label would ask for a far taller row.
    return {px(m_look.padH * 2 + 18 + 10 + 20), heightForWidth(px(240))};
}

int P4VCheckRow::heightForWidth(int width) const
{
    const QFont font = p4vFont(m_look.labelSize, kP4VRegularWeight, this);
    const QStringList lines = p4vWrappedLines(m_label, font, labelRect(width).width(), m_look.maxLines);
    // An empty label still counts as one line. The taller of text and 18 px box decides: with 8
    // above and below, one line of 17 px gives 18 + 16 = 34 and two lines give 34 + 16 = 50.
    const double text = std::max<qsizetype>(1, lines.size()) * linePixels(font, m_look.lineHeight);
    return int(std::ceil(std::max(text, p4vScaled(18)) + p4vScaled(2 * m_look.padV)));
}

void P4VCheckRow::setColors(std::optional<P4VSettingsColors> colors)
{
    // Set colours win over the theme; passing none goes back to the colours of the place where the
    // row sits.
    m_colors = std::move(colors);
    update();
}

void P4VCheckRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VSettingsColors colors = m_colors.value_or(p4vSettingsColors(this));
    const double radius = p4vScaled(m_look.radius);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, colors.pageBackground);
    if (isDown() && acceptsTaps())
        painter.fillPath(shape, p4vWithOpacity(colors.onSurface, 0.08));
    if (hasFocus())
        painter.strokePath(shape, QPen(p4vWithOpacity(colors.onSurface, 0.4), p4vScaled(1)));

    const bool checked = isChecked();
    const double box = p4vScaled(18);
    const QRectF boxRect(p4vScaled(m_look.padH), (height() - box) / 2, box, box);
    const double border = p4vScaled(1.5);
    // The pen is centred on its path, so the path is inset by half the border: a 16.5 px path with
    // a 1.5 px border fills exactly 18 px.
    const QRectF inner = boxRect.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath boxShape;
    boxShape.addRoundedRect(inner, p4vScaled(6), p4vScaled(6));
    if (checked)
        painter.fillPath(boxShape, colors.onSurface);
    painter.strokePath(boxShape, QPen(checked ? colors.onSurface : colors.outline, border));
    if (checked) {
        // The two marks also differ in colour: the character is drawn in the page background
        // colour, the icon in the surface colour.
        if (m_look.textMark) {
            QFont mark = p4vFont(12, kP4VRegularWeight, this);
            painter.setFont(mark);
            painter.setPen(colors.pageBackground);
            painter.drawText(boxRect, Qt::AlignCenter, QString(QChar(0x2713)));
        } else {
            p4vPaintIcon(painter, boxRect, p4vOutlineIcon(P4VIcons::check), p4vScaled(12), colors.surface);
        }
    }

    const QFont font = p4vFont(m_look.labelSize, kP4VRegularWeight, this);
    painter.setFont(font);
    painter.setPen(checked ? colors.onSurface : colors.muted);
    const QRectF area = labelRect(width());
    // Wraps with the same font, width and limit as heightForWidth(), so the lines painted are the
    // ones that height was reserved for.
    const QStringList lines = p4vWrappedLines(m_label, font, area.width(), m_look.maxLines);
    const double line = linePixels(font, m_look.lineHeight);
    // Centres the block of lines in the real height, which can exceed the wanted one. Two lines of
    // 17 px in a 50 px row start at 8.
    double y = (height() - line * lines.size()) / 2;
    for (const QString &text : lines) {
        painter.drawText(QRectF(area.left(), y, area.width() + 1, line), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += line;
    }
}

namespace {
P4VCheckRow::Look printCheckLook()
{
    return P4VCheckRow::Look{};
}

// compact tightens the padding, uses 12 px text and keeps the row as wide as its label. wrap
// passes 0 in place of 2 as the line limit.
P4VCheckRow::Look siteCheckLook(bool compact, bool wrap)
{
    P4VCheckRow::Look look;
    look.padH = compact ? 8 : 10;
    look.padV = compact ? 6 : 8;
    look.labelSize = compact ? 12 : 13;
    look.maxLines = wrap ? 0 : 2;
    look.textMark = true;
    look.hugWidth = compact;
    return look;
}
} // namespace

SettingsPrintCheck::SettingsPrintCheck(const QString &label, bool checked, std::function<void()> onTap, QWidget *parent)
    : P4VCheckRow(label, checked, std::move(onTap), printCheckLook(), parent)
{
    setObjectName(QStringLiteral("settingsPrintCheck"));
}

SiteCommandCheck::SiteCommandCheck(const QString &label, bool checked, std::function<void()> onTap, bool compact,
                                   bool wrap, QWidget *parent)
    : P4VCheckRow(label, checked, std::move(onTap), siteCheckLook(compact, wrap), parent)
{
    setObjectName(QStringLiteral("siteCommandCheck"));
}

// ---- SmallStatusBadge ------------------------------------------------------------------------

SmallStatusBadge::SmallStatusBadge(const QString &label, const QColor &color, std::optional<QColor> backgroundBase,
                                   QWidget *parent)
    : QWidget(parent), m_label(label), m_color(color), m_base(std::move(backgroundBase))
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor SmallStatusBadge::fill() const
{
    // Without a base colour of its own the background is derived from the text colour.
    return p4vBadgeBackground(m_base.value_or(m_color));
}

QSize SmallStatusBadge::sizeHint() const
{
    const QFontMetricsF fm(p4vFont(11, kP4VRegularWeight, this));
    // Leaves 6 on the left and right of the text and 2 above and below it.
    return {int(std::ceil(fm.horizontalAdvance(m_label) + p4vScaled(12))), int(std::ceil(fm.height() + p4vScaled(4)))};
}

void SmallStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The cap at half the height gives round ends: a badge 18 px high gets a radius of 9, not 30.
    const double radius = std::min(p4vScaled(30), box.height() / 2);
    // The fill is drawn without an outline; the pen is set again further down because the text
    // needs one.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    painter.drawRoundedRect(box, radius, radius);
    const QFont font = p4vFont(11, kP4VRegularWeight, this);
    painter.setFont(font);
    painter.setPen(m_color);
    // Elided for the case that the badge gets less width than its hint asks for; the 12 taken off
    // matches the padding of both sides.
    painter.drawText(box.adjusted(p4vScaled(6), 0, -p4vScaled(6), 0), Qt::AlignCenter,
                     QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, box.width() - p4vScaled(12)));
}
