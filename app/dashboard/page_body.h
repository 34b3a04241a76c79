#pragma once
// The body of the report and losses pages, built again in place: a centred spinner, a failure
// with "Réessayer", or a scrolling column of cards whose scroll position survives the rebuild.

#include <functional>

#include <QPointer>
#include <QScrollArea>
#include <QString>

class P4VCard;
class QVBoxLayout;
class QWidget;

// A card holding child `padding` logical pixels in from its edges.
P4VCard *dashboardPaddedCard(QWidget *child, double padding);
// The header card of a report page: the title (24 px) over its period line on the left, the
// buttons on the right, 8 px apart.
P4VCard *dashboardPageHeader(const QString &title, QWidget *periodLine, const QList<QWidget *> &buttons);

class DashboardPageBody {
public:
    // Lays the page out as one body filling it.
    explicit DashboardPageBody(QWidget *page);

    void showSpinner(const QString &objectName);
    // The text centred with "Réessayer" under it, which runs retry.
    void showRetry(const QString &text, std::function<void()> retry, const QString &objectName);
    // A column of cards, kCardGap apart, in a scroll area at the scroll position the previous
    // scrolling body had.
    void showColumn(const QList<QWidget *> &cards, const QString &objectName);
    QScrollArea *scrollArea() const { return m_scroll; }

    // The gap to give a layout between two cards whose boxes stand 10 apart (each card keeps room
    // for its shadow around its box), across or down.
    static int cardSpacing(Qt::Orientation orientation);

private:
    // The old body leaves the page at once and is deleted later: the rebuild may come from one of
    // its buttons.
    void replace(QWidget *body);

    QWidget *m_page;
    QVBoxLayout *m_root;
    QPointer<QWidget> m_body;
    QPointer<QScrollArea> m_scroll;
};
