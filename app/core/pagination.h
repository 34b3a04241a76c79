#pragma once
// `_NumberedPagination`: the page selector of long lists (orders, users, rayons, articles).

#include <functional>
#include <vector>

#include <QWidget>

// The entries shown for page c of n: page numbers, 0 standing for a gap ("…").
std::vector<int> p4vPaginationEntries(int currentPage, int pageCount);

class QToolButton;

class NumberedPagination : public QWidget {
    Q_OBJECT
public:
    NumberedPagination(int currentPage, int pageCount, std::function<void(int)> onSelect, QWidget *parent = nullptr);

    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_pageCount; }
    void setPages(int currentPage, int pageCount);
    // The page buttons in display order (for tests and keyboard focus).
    std::vector<QToolButton *> pageButtons() const;
    // Where the "…" gaps are drawn.
    const std::vector<QRect> &gapRects() const { return m_gapRects; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void restyle();
    int layoutEntries(int width, bool apply) const;

    int m_currentPage = 1;
    int m_pageCount = 1;
    std::function<void(int)> m_onSelect;
    int gapWidth() const;

    std::vector<QWidget *> m_entries; // nullptr: a gap, painted (no widget, so screen readers skip it)
    mutable std::vector<QRect> m_gapRects;
};
