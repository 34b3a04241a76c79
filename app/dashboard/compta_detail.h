#pragma once
// The detail view of a receipt or a journal line: a white dialog (a sheet on a phone) titled as
// asked, whose label and value rows scroll within min(60 % of the window's height on a phone,
// 62 % elsewhere, 500).

#include <QCoroTask>
#include <QWidget>

#include "dashboard/compta_rules.h"

class QScrollArea;

// `_comptaDetailModalContent`'s rows: the label on the left (14 px, muted), the value on the right
// (13 px, right-aligned, wrapping), 10 px apart, 7 px above and below, a faint divider under every
// row but the last.
class ComptaDetailRows : public QWidget {
    Q_OBJECT
public:
    ComptaDetailRows(const ComptaDetailEntries &entries, double maxHeight, QWidget *parent = nullptr);
    const ComptaDetailEntries &entries() const { return m_entries; }

    // The rows' height limit for a window height (logical pixels).
    static double maxRowsHeight(double windowHeight, bool phone);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ComptaDetailEntries m_entries;
    QWidget *m_rows = nullptr;
    QScrollArea *m_scroll = nullptr;
    double m_maxHeight;
};

// `_comptaDetailModalContent`: the dialog frame around the rows.
QWidget *comptaDetailModalContent(QWidget *context, const ComptaDetailEntries &entries, const QString &title);
// `_openDetailModal`: shows the view and completes when it is closed.
QCoro::Task<> comptaOpenDetailModal(QWidget *context, QString title, ComptaDetailEntries entries);
