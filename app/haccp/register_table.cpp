#include "haccp/register_table.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/page_title.h"
#include "core/theme.h"

namespace {

constexpr char32_t kPhotoIcon = 0xE04A;
constexpr char32_t kPrinterIcon = 0xE053;
constexpr double kCellPadding = 8;     // above and below every cell
constexpr double kCellGap = 8;         // right of a text cell, so texts never touch
constexpr double kPhotoButtonWidth = 32;
constexpr double kPhotoButtonHeight = 28;
constexpr double kPhotoCellPadding = 6;
constexpr double kEmptyPadding = 12;
constexpr double kHeadRule = 2;
constexpr double kRowRule = 1;

int px(double logical)
{
    return p4vScaledPx(logical);
}

QString photoToolTip()
{
    return QStringLiteral("Voir la photo");
}

// A horizontal rule in the border colour.
class RegisterRule : public QWidget {
public:
    RegisterRule(double thickness, QWidget *parent) : QWidget(parent) { setFixedHeight(std::max(1, px(thickness))); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), p4vRegisterBorder());
    }
};

} // namespace

QColor p4vRegisterTextPrimary()
{
    return p4vIsDarkTheme() ? p4vWhite() : p4vInk();
}

QColor p4vRegisterTextMuted()
{
    return p4vWithOpacity(p4vRegisterTextPrimary(), 0.6);
}

QColor p4vRegisterBorder()
{
    return p4vWithOpacity(p4vRegisterTextPrimary(), 0.1);
}

QWidget *p4vRegisterRule(double thickness, QWidget *parent)
{
    return new RegisterRule(thickness, parent);
}

// ---- Cells ---------------------------------------------------------------------------------------

P4VRegisterCell P4VRegisterCell::textCell(const QString &text, bool strong, const QString &toolTip)
{
    P4VRegisterCell cell;
    cell.text = p4vRegisterCellText(text);
    cell.strong = strong;
    cell.toolTip = toolTip.trimmed();
    return cell;
}

P4VRegisterCell P4VRegisterCell::badgeCell(const QString &label, const QString &tone, double radius)
{
    P4VRegisterCell cell;
    cell.kind = P4VRegisterCellKind::badge;
    cell.text = p4vHygieneStatusLabel(label);
    cell.tone = p4vHygieneToneColor(tone);
    cell.badgeRadius = radius;
    return cell;
}

P4VRegisterCell P4VRegisterCell::photoCell(std::function<void(QWidget *context)> action)
{
    P4VRegisterCell cell;
    cell.kind = P4VRegisterCellKind::photo;
    cell.action = std::move(action);
    return cell;
}

P4VRegisterCell P4VRegisterCell::labelPrintCell(const boost::json::object &printData,
                                                const std::function<void(boost::json::object)> &print)
{
    std::function<void(QWidget *)> action;
    if (!printData.empty()) {
        action = [print, printData](QWidget *) {
            if (print)
                print(printData);
        };
    }
    return buttonCell(std::move(action), kPrinterIcon, QString::fromUtf16(u"Imprimer l'étiquette"), 6);
}

P4VRegisterCell P4VRegisterCell::buttonCell(std::function<void(QWidget *context)> action, char32_t icon,
                                            const QString &tip, double radius)
{
    P4VRegisterCell cell = photoCell(std::move(action));
    cell.buttonIcon = icon;
    cell.buttonTip = tip;
    cell.buttonRadius = radius;
    return cell;
}

// ---- Table -----------------------------------------------------------------------------------------

HygieneRegisterTable::HygieneRegisterTable(std::vector<P4VRegisterColumn> columns, QString emptyText, QWidget *parent)
    : QWidget(parent), m_columns(std::move(columns)), m_emptyText(std::move(emptyText))
{
    setObjectName(QStringLiteral("hygieneRegisterTable"));
    setMouseTracking(true);
    m_tableWidth = std::max(1.0, designWidth());
    relayout();
    p4vOnThemeChanged(this, [this] { update(); });
}

void HygieneRegisterTable::setRows(std::vector<P4VRegisterRow> rows)
{
    m_rows = std::move(rows);
    m_pressed = {};
    m_hovered = {};
    unsetCursor();
    relayout();
}

void HygieneRegisterTable::setTableWidth(double width)
{
    width = std::max(1.0, width);
    if (std::abs(width - m_tableWidth) < 0.01 && !m_columnWidths.empty())
        return;
    m_tableWidth = width;
    relayout();
}

void HygieneRegisterTable::relayout()
{
    m_columnWidths = p4vRegisterColumnWidths(m_tableWidth, m_columns);
    m_columnLefts.clear();
    double left = 0;
    for (const double width : m_columnWidths) {
        m_columnLefts.push_back(int(std::lround(p4vScaled(left))));
        left += width;
    }
    m_textHeight = QFontMetrics(p4vFont(14, kP4VRegularWeight, this)).height();
    m_badgeTextHeight = QFontMetrics(p4vFont(12, kP4VRegularWeight, this)).height();
    const QSize size = sizeHint();
    setFixedSize(size);
    updateGeometry();
    update();
}

int HygieneRegisterTable::headHeight() const
{
    return px(kCellPadding) * 2 + m_textHeight;
}

int HygieneRegisterTable::rowHeight() const
{
    int height = px(kCellPadding) * 2 + m_textHeight;
    for (const P4VRegisterColumn &column : m_columns) {
        if (column.fixedWidth > 0 || column.photo)
            height = std::max(height, px(kPhotoCellPadding) * 2 + px(kPhotoButtonHeight));
    }
    // A badge: its text with 2 above and below, 8 above and below the badge.
    height = std::max(height, px(kCellPadding) * 2 + px(2) * 2 + m_badgeTextHeight);
    return height;
}

QSize HygieneRegisterTable::sizeHint() const
{
    const int width = std::max(1, int(std::lround(p4vScaled(m_tableWidth))));
    int height = headHeight() + std::max(1, px(kHeadRule));
    if (m_rows.empty())
        height += px(kEmptyPadding) * 2 + m_textHeight;
    else
        height += int(m_rows.size()) * rowHeight() + int(m_rows.size() - 1) * std::max(1, px(kRowRule));
    return {width, height};
}

QRect HygieneRegisterTable::rowRect(int row) const
{
    const int top = headHeight() + std::max(1, px(kHeadRule)) + row * (rowHeight() + std::max(1, px(kRowRule)));
    return QRect(0, top, width(), rowHeight());
}

QRect HygieneRegisterTable::cellRect(int row, int column) const
{
    if (column < 0 || column >= int(m_columnLefts.size()))
        return {};
    const int left = m_columnLefts[size_t(column)];
    const int right = column + 1 < int(m_columnLefts.size()) ? m_columnLefts[size_t(column) + 1] : width();
    const QRect line = row < 0 ? QRect(0, 0, width(), headHeight()) : rowRect(row);
    return QRect(left, line.top(), right - left, line.height());
}

QRect HygieneRegisterTable::photoButtonRect(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= int(m_rows[size_t(row)].size()))
        return {};
    const P4VRegisterCell &cell = m_rows[size_t(row)][size_t(column)];
    if (cell.kind != P4VRegisterCellKind::photo || !cell.action)
        return {};
    const QRect box = cellRect(row, column);
    const QSize button(px(kPhotoButtonWidth), px(kPhotoButtonHeight));
    return QRect(box.right() + 1 - button.width(), box.center().y() - button.height() / 2 + 1, button.width(),
                 button.height());
}

QStringList HygieneRegisterTable::rowTexts() const
{
    QStringList texts;
    texts.reserve(rowCount());
    for (const P4VRegisterRow &row : m_rows) {
        QStringList cells;
        for (const P4VRegisterCell &cell : row) {
            if (cell.kind == P4VRegisterCellKind::photo)
                cells << (cell.action ? (cell.buttonTip.isEmpty() ? photoToolTip() : cell.buttonTip) : QString());
            else
                cells << cell.text;
        }
        texts << cells.join(QStringLiteral(" | "));
    }
    return texts;
}

HygieneRegisterTable::Hit HygieneRegisterTable::hitAt(const QPoint &pos) const
{
    Hit hit;
    const int bodyTop = headHeight() + std::max(1, px(kHeadRule));
    if (m_rows.empty() || pos.y() < bodyTop)
        return hit;
    const int stride = rowHeight() + std::max(1, px(kRowRule));
    const int row = (pos.y() - bodyTop) / stride;
    if (row < 0 || row >= rowCount() || !rowRect(row).contains(pos))
        return hit;
    for (int column = 0; column < int(m_columnLefts.size()); ++column) {
        if (cellRect(row, column).contains(pos)) {
            hit.row = row;
            hit.column = column;
            hit.onButton = photoButtonRect(row, column).contains(pos);
            break;
        }
    }
    return hit;
}

bool HygieneRegisterTable::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Hit hit = hitAt(help->pos());
        QString text;
        if (hit.onButton) {
            const QString tip = m_rows[size_t(hit.row)][size_t(hit.column)].buttonTip;
            text = tip.isEmpty() ? photoToolTip() : tip;
        } else if (hit.row >= 0 && hit.column < int(m_rows[size_t(hit.row)].size())) {
            text = m_rows[size_t(hit.row)][size_t(hit.column)].toolTip;
        }
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), p4vPlainToolTip(text), this, cellRect(hit.row, hit.column));
        }
        return true;
    }
    return QWidget::event(event);
}

void HygieneRegisterTable::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.onButton != m_hovered.onButton || hit.row != m_hovered.row) {
        m_hovered = hit;
        if (hit.onButton)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void HygieneRegisterTable::leaveEvent(QEvent *event)
{
    m_hovered = {};
    unsetCursor();
    update();
    QWidget::leaveEvent(event);
}

void HygieneRegisterTable::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : Hit{};
    if (m_pressed.onButton) {
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void HygieneRegisterTable::mouseReleaseEvent(QMouseEvent *event)
{
    const Hit pressed = std::exchange(m_pressed, Hit{});
    if (!pressed.onButton || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    update();
    const Hit released = hitAt(event->position().toPoint());
    if (released.onButton && released.row == pressed.row && released.column == pressed.column) {
        // A copy: the action may replace the rows.
        const std::function<void(QWidget *)> action = m_rows[size_t(pressed.row)][size_t(pressed.column)].action;
        if (action)
            action(this);
    }
    event->accept();
}

void HygieneRegisterTable::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = p4vRegisterTextPrimary();
    const QColor muted = p4vRegisterTextMuted();
    const QColor border = p4vRegisterBorder();
    const QFont font = p4vFont(14, kP4VRegularWeight, this);
    const QFontMetrics metrics(font);
    const int gap = px(kCellGap);

    // Head row and its rule.
    painter.setFont(font);
    painter.setPen(primary);
    for (int column = 0; column < int(m_columns.size()); ++column) {
        const QRect box = cellRect(-1, column);
        const bool right = m_columns[size_t(column)].headRight;
        const QRect text = right ? box : box.adjusted(0, 0, -gap, 0);
        painter.drawText(text, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft),
                         metrics.elidedText(m_columns[size_t(column)].title, Qt::ElideRight, std::max(0, text.width())));
    }
    const int headRule = std::max(1, px(kHeadRule));
    painter.fillRect(QRect(0, headHeight(), width(), headRule), border);

    if (m_rows.empty()) {
        painter.setPen(muted);
        const QRect line(0, headHeight() + headRule + px(kEmptyPadding), width(), m_textHeight);
        painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(m_emptyText, Qt::ElideRight, width()));
        return;
    }

    // Only the rows in the exposed area.
    const int bodyTop = headHeight() + headRule;
    const int rule = std::max(1, px(kRowRule));
    const int stride = rowHeight() + rule;
    const QRect exposed = event->rect();
    const int first = std::clamp((exposed.top() - bodyTop) / stride, 0, rowCount() - 1);
    const int last = std::clamp((exposed.bottom() - bodyTop) / stride, 0, rowCount() - 1);
    for (int row = first; row <= last; ++row) {
        const P4VRegisterRow &cells = m_rows[size_t(row)];
        for (int column = 0; column < int(cells.size()) && column < int(m_columns.size()); ++column)
            paintCell(painter, cells[size_t(column)], cellRect(row, column), row, column);
        if (row + 1 < rowCount())
            painter.fillRect(QRect(0, rowRect(row).bottom() + 1, width(), rule), border);
    }
}

void HygieneRegisterTable::paintCell(QPainter &painter, const P4VRegisterCell &cell, const QRect &rect, int row,
                                     int column) const
{
    switch (cell.kind) {
    case P4VRegisterCellKind::text: {
        const QFont font = p4vFont(14, kP4VRegularWeight, this);
        painter.setFont(font);
        painter.setPen(cell.strong ? p4vRegisterTextPrimary() : p4vRegisterTextMuted());
        const QRect text = rect.adjusted(0, 0, -px(kCellGap), 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(cell.text, Qt::ElideRight, std::max(0, text.width())));
        break;
    }
    case P4VRegisterCellKind::badge: {
        const QFont font = p4vFont(12, kP4VRegularWeight, this);
        const QFontMetrics metrics(font);
        const int padX = px(8);
        const int room = std::max(0, rect.width() - px(kCellGap) - 2 * padX);
        const QString label = metrics.elidedText(cell.text, Qt::ElideRight, room);
        const int height = m_badgeTextHeight + 2 * px(2);
        const QRectF badge(rect.left(), rect.center().y() - height / 2.0 + 0.5,
                           std::min(metrics.horizontalAdvance(label), room) + 2 * padX, height);
        const double radius = std::min(p4vScaled(cell.badgeRadius), badge.height() / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vBadgeBackground(cell.tone));
        painter.drawRoundedRect(badge, radius, radius);
        painter.setFont(font);
        painter.setPen(cell.tone);
        painter.drawText(badge, Qt::AlignCenter, label);
        break;
    }
    case P4VRegisterCellKind::photo: {
        const QRect button = photoButtonRect(row, column);
        if (button.isEmpty())
            break;
        const double radius = p4vScaled(cell.buttonRadius);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        const bool hovered = m_hovered.onButton && m_hovered.row == row && m_hovered.column == column;
        const bool pressed = m_pressed.onButton && m_pressed.row == row && m_pressed.column == column;
        if (hovered || pressed)
            painter.fillPath(shape, p4vWithOpacity(p4vRegisterTextPrimary(), pressed ? 0.1 : 0.05));
        painter.strokePath(shape, QPen(p4vRegisterBorder(), 1));
        p4vPaintIcon(painter, button, p4vOutlineIcon(cell.buttonIcon ? cell.buttonIcon : kPhotoIcon), p4vScaled(15), p4vRegisterTextMuted());
        break;
    }
    }
}

// ---- Header ----------------------------------------------------------------------------------------

HygieneRegisterHeader::HygieneRegisterHeader(const QString &title, const QList<QWidget *> &actions,
                                             std::optional<P4VRegisterHeaderRow> singleRow, QWidget *parent)
    : QWidget(parent), m_actions(actions), m_singleRow(singleRow)
{
    P4VTextStyle style;
    style.size = 18;
    style.color = p4vRegisterTextPrimary();
    m_title = new PageTitle(title, style, this);
    m_title->setMaxLines(1);
    for (QWidget *action : m_actions)
        action->setParent(this);
    p4vOnThemeChanged(this, [this] {
        P4VTextStyle restyled = m_title->effectiveStyle();
        restyled.color = p4vRegisterTextPrimary();
        m_title->setStyle(restyled);
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool HygieneRegisterHeader::stacked() const
{
    return !m_singleRow && p4vRegisterHeaderStacks(p4vLogical(width()));
}

int HygieneRegisterHeader::arrangeRow(int width, bool apply) const
{
    const QSize titleHint = m_title->sizeHint();
    const int titleGap = px(m_singleRow->titleGap);
    const int actionGap = px(m_singleRow->actionGap);
    int actionsWidth = 0;
    int actionsHeight = 0;
    for (QWidget *action : m_actions) {
        actionsWidth += (actionsWidth ? actionGap : 0) + action->sizeHint().width();
        actionsHeight = std::max(actionsHeight, action->sizeHint().height());
    }
    const int height = std::max(titleHint.height(), actionsHeight);
    if (!apply)
        return height;
    const int titleWidth = std::max(0, width - actionsWidth - (m_actions.isEmpty() ? 0 : titleGap));
    const int titleTop = m_singleRow->alignTop ? 0 : (std::min(height, px(36)) - titleHint.height()) / 2;
    m_title->setGeometry(0, std::max(0, titleTop), titleWidth, titleHint.height());
    int x = titleWidth + titleGap;
    for (QWidget *action : m_actions) {
        const QSize hint = action->sizeHint();
        const int top = m_singleRow->alignTop ? 0 : (height - hint.height()) / 2;
        action->setGeometry(x, top, hint.width(), hint.height());
        x += hint.width() + actionGap;
    }
    return height;
}

int HygieneRegisterHeader::arrange(int width, bool apply) const
{
    if (m_singleRow)
        return arrangeRow(width, apply);
    const int gap = px(6);
    const bool stack = p4vRegisterHeaderStacks(p4vLogical(width));
    const QSize titleHint = m_title->sizeHint();
    // The actions' wrapping rows, right-aligned within [left, width).
    const auto placeActions = [&](int left, int top) {
        const int room = std::max(1, width - left);
        QList<QList<QWidget *>> lines{{}};
        int lineWidth = 0;
        for (QWidget *action : m_actions) {
            const int w = action->sizeHint().width();
            if (!lines.last().isEmpty() && lineWidth + gap + w > room) {
                lines.append(QList<QWidget *>());
                lineWidth = 0;
            }
            lineWidth += (lines.last().isEmpty() ? 0 : gap) + w;
            lines.last().append(action);
        }
        int y = top;
        for (const QList<QWidget *> &line : lines) {
            if (line.isEmpty())
                continue;
            int used = 0;
            int height = 0;
            for (QWidget *action : line) {
                used += (used ? gap : 0) + action->sizeHint().width();
                height = std::max(height, action->sizeHint().height());
            }
            int x = width - used;
            for (QWidget *action : line) {
                const QSize hint = action->sizeHint();
                if (apply)
                    action->setGeometry(std::max(left, x), y + (height - hint.height()) / 2, std::min(hint.width(), room), hint.height());
                x += hint.width() + gap;
            }
            y += height + gap;
        }
        return y == top ? 0 : y - gap - top;
    };
    if (stack || m_actions.isEmpty()) {
        if (apply)
            m_title->setGeometry(0, 0, width, titleHint.height());
        if (m_actions.isEmpty())
            return titleHint.height();
        const int top = titleHint.height() + gap;
        return top + placeActions(0, top);
    }
    // Actions first: the title takes what they leave.
    int actionsWidth = 0;
    for (QWidget *action : m_actions)
        actionsWidth += (actionsWidth ? gap : 0) + action->sizeHint().width();
    const int titleWidth = std::clamp(titleHint.width(), 0, std::max(0, width - std::min(actionsWidth, width / 2) - gap));
    const int actionsHeight = placeActions(titleWidth + gap, 0);
    const int height = std::max(titleHint.height(), actionsHeight);
    if (apply)
        m_title->setGeometry(0, (std::min(height, px(36)) - titleHint.height()) / 2, titleWidth, titleHint.height());
    return height;
}

int HygieneRegisterHeader::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize HygieneRegisterHeader::sizeHint() const
{
    const int width = std::max(this->width(), px(380));
    return {width, heightForWidth(width)};
}

QSize HygieneRegisterHeader::minimumSizeHint() const
{
    return {0, heightForWidth(std::max(1, width()))};
}

void HygieneRegisterHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int height = arrange(width(), true);
    if (height != this->height())
        updateGeometry();
}

// ---- Card ------------------------------------------------------------------------------------------

HygieneRegisterCard::HygieneRegisterCard(HygieneRegisterHeader *header, HygieneRegisterTable *table, QWidget *parent)
    : P4VCard(nullptr, parent), m_header(header), m_table(table)
{
    setObjectName(QStringLiteral("hygieneRegisterCard"));
    auto *inner = new QWidget();
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(px(12), px(10), px(12), px(4));
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addSpacing(px(7));
    column->addWidget(new RegisterRule(2, inner));

    m_scroll = new QScrollArea(inner);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_table);
    m_table->setAutoFillBackground(false);
    // The table's width follows the viewport; the scroll's height follows the table's rows.
    m_scroll->viewport()->installEventFilter(this);
    m_table->installEventFilter(this);
    column->addWidget(m_scroll);
    setChild(inner);
}

bool HygieneRegisterCard::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_scroll->viewport() || watched == m_table) && event->type() == QEvent::Resize)
        fitTable();
    return P4VCard::eventFilter(watched, event);
}

void HygieneRegisterCard::fitTable()
{
    // The viewport is the card's width less 12 on each side: the table's available width.
    const double available = p4vLogical(m_scroll->viewport()->width());
    const double width = p4vRegisterTableWidth(available + 24, p4vIsPhone(this), m_table->designWidth());
    m_table->setTableWidth(width);
    const int scrollBar = m_table->width() > m_scroll->viewport()->width() ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_scroll->setFixedHeight(m_table->height() + scrollBar);
}
