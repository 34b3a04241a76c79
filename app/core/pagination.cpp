/*
 * Offers a choice of pages as centred, wrapping rows of square buttons with "…" where numbers are
 * left out. p4vPaginationEntries() lists the numbers, with 0 for a gap; rebuild() turns them into
 * buttons, or null pointers for gaps, in m_entries. layoutEntries() both places and measures the
 * entries, and records the gap rectangles that paintEvent() fills in, as gaps have no widget. A
 * click is reported through the callback, and the owner answers with setPages() to move the
 * current page.
 */
#include "core/pagination.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QToolButton>

#include "core/display_scale.h"
#include "core/theme.h"

// Lists the first page, a run of up to three pages around the current one, and the last page. Page
// 5 of 10: start = min(4, 7) = 4 and end = 6, giving 1, 0, 4, 5, 6, 0, 10. Page 10 of 10: start is
// held at 7, giving 1, 0, 7, 8, 9, 10. With two pages, end is 1 and start is 2, so the loop adds
// nothing and the result is 1, 2.
std::vector<int> p4vPaginationEntries(int currentPage, int pageCount)
{
    // One page (or none) has nothing to choose between; never list page 1 twice.
    if (pageCount < 1)
        return {};
    if (pageCount == 1)
        return {1};
    const int c = currentPage;
    const int n = pageCount;
    const int m = std::min(c - 1, n - 3);
    const int start = std::max(m, 2);
    const int end = std::min(n - 1, start + 2);
    std::vector<int> entries{1};
    if (start > 2)
        entries.push_back(0);
    for (int page = start; page <= end; ++page)
        entries.push_back(page);
    if (end < n - 1)
        entries.push_back(0);
    entries.push_back(n);
    return entries;
}

NumberedPagination::NumberedPagination(int currentPage, int pageCount, std::function<void(int)> onSelect,
                                       QWidget *parent)
    : QWidget(parent), m_currentPage(currentPage), m_pageCount(pageCount), m_onSelect(std::move(onSelect))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rebuild();
    p4vOnThemeChanged(this, [this] { restyle(); });
}

void NumberedPagination::setPages(int currentPage, int pageCount)
{
    m_currentPage = currentPage;
    m_pageCount = pageCount;
    rebuild();
}

std::vector<QToolButton *> NumberedPagination::pageButtons() const
{
    std::vector<QToolButton *> buttons;
    // Null gap entries fail the cast and are left out.
    for (QWidget *w : m_entries)
        if (auto *b = qobject_cast<QToolButton *>(w))
            buttons.push_back(b);
    return buttons;
}

void NumberedPagination::rebuild()
{
    for (QWidget *w : m_entries)
        delete w;
    m_entries.clear();
    for (int page : p4vPaginationEntries(m_currentPage, m_pageCount)) {
        if (page == 0) {
            m_entries.push_back(nullptr);
            continue;
        }
        auto *button = new QToolButton(this);
        button->setText(QString::number(page));
        button->setToolTip(QStringLiteral("Page ") + QString::number(page));
        button->setCheckable(true);
        button->setChecked(page == m_currentPage);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, [this, page, button] {
            // Qt has already toggled the checkable button when clicked arrives, so its mark is put
            // back to match m_currentPage.
            button->setChecked(page == m_currentPage); // the parent decides the current page
            if (m_onSelect)
                m_onSelect(page);
        });
        m_entries.push_back(button);
    }
    restyle();
    // Children added to a parent that is already visible stay hidden until shown.
    for (QWidget *w : m_entries)
        if (w)
            w->show();
    layoutEntries(width(), true);
    updateGeometry();
}

void NumberedPagination::restyle()
{
    const P4VTheme &theme = p4vTheme();
    // This button side must match the one computed in layoutEntries() and sizeHint(), or the
    // buttons would not fill their places.
    const int side = int(std::lround(p4vScaled(42)));
    const QString style = QStringLiteral(
                              "QToolButton { border: 1px solid %1; border-radius: %2px; color: %3; background: transparent; }"
                              "QToolButton:checked { background: %1; }"
                              "QToolButton:pressed { background: %4; }")
                              .arg(theme.outline.name(QColor::HexArgb))
                              .arg(int(std::lround(p4vScaled(9))))
                              .arg(theme.primary.name(QColor::HexArgb))
                              .arg(p4vWithOpacity(theme.primary, 0.12).name(QColor::HexArgb));
    for (QWidget *w : m_entries) {
        if (auto *b = qobject_cast<QToolButton *>(w)) {
            b->setFont(p4vFont(14, 400, this));
            b->setFixedSize(side, side);
            b->setStyleSheet(style);
        }
    }
    update();
}

int NumberedPagination::gapWidth() const
{
    return QFontMetrics(p4vFont(14, 400, this)).horizontalAdvance(QStringLiteral("…")) + 2;
}

void NumberedPagination::paintEvent(QPaintEvent *)
{
    if (m_gapRects.empty())
        return;
    QPainter painter(this);
    painter.setFont(p4vFont(14, 400, this));
    painter.setPen(p4vTheme().primary);
    for (const QRect &r : m_gapRects)
        painter.drawText(r, Qt::AlignCenter, QStringLiteral("…"));
}

// Returns the height needed for the given width; buttons and gap rectangles change just when apply
// is true. At scale 1 and width 200, four buttons take 4 * 42 + 3 * 6 = 186; a fifth would need
// 234 and starts a new row. Two rows give 10 + 42 + 6 + 42 + 10 = 110.
int NumberedPagination::layoutEntries(int width, bool apply) const
{
    // Centred rows that wrap, 6 apart both ways, 10 above and below.
    const int gap = int(std::lround(p4vScaled(6)));
    const int pad = int(std::lround(p4vScaled(10)));
    const int side = int(std::lround(p4vScaled(42)));
    const int gapW = gapWidth();
    auto entryWidth = [&](const QWidget *w) { return w ? side : gapW; };
    // Starting with one row means that an empty list still has the height of a single row.
    std::vector<std::vector<QWidget *>> rows(1);
    int rowWidth = 0;
    for (QWidget *w : m_entries) {
        const int add = rows.back().empty() ? entryWidth(w) : entryWidth(w) + gap;
        // An entry wider than the whole width still gets a row of its own, since an empty row is
        // not broken again.
        if (!rows.back().empty() && rowWidth + add > width) {
            rows.emplace_back();
            rowWidth = 0;
        }
        // Worked out again, because the first entry of a fresh row carries no gap.
        rowWidth += rows.back().empty() ? entryWidth(w) : entryWidth(w) + gap;
        rows.back().push_back(w);
    }
    if (apply)
        m_gapRects.clear();
    int y = pad;
    for (const auto &row : rows) {
        int total = std::max(0, int(row.size()) - 1) * gap;
        for (QWidget *w : row)
            total += entryWidth(w);
        int x = (width - total) / 2;
        for (QWidget *w : row) {
            if (apply) {
                if (w)
                    w->setGeometry(x, y, side, side);
                else
                    m_gapRects.emplace_back(x, y, gapW, side);
            }
            x += entryWidth(w) + gap;
        }
        y += side + gap;
    }
    // Takes back the gap added after the last row before adding the bottom padding.
    return y - gap + pad;
}

// Asks for the width of all entries in a single row; at that exact width nothing wraps, so the
// height is that of one row.
QSize NumberedPagination::sizeHint() const
{
    const int side = int(std::lround(p4vScaled(42)));
    const int gap = int(std::lround(p4vScaled(6)));
    int width = std::max(0, int(m_entries.size()) - 1) * gap;
    for (const QWidget *w : m_entries)
        width += w ? side : gapWidth();
    return {width, layoutEntries(width, false)};
}

int NumberedPagination::heightForWidth(int width) const
{
    return layoutEntries(width, false);
}

void NumberedPagination::resizeEvent(QResizeEvent *)
{
    // A new width can change the wrapping, so the buttons are placed again and the gaps repainted
    // at their new rectangles.
    layoutEntries(width(), true);
    update();
}

void NumberedPagination::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        restyle();
}
