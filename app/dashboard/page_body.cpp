/*
 * Swaps the single widget that fills a page between a spinner, a failure text and a scrolling
 * column, and builds the header card such pages carry. Each show method makes a fresh body and
 * passes it to replace, which detaches the previous one and puts the new one in the page's layout.
 * m_scroll is set only while a column is shown, and it is what carries the scroll position from
 * one column to the next.
 */
#include "dashboard/page_body.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/cards.h"
#include "core/display_scale.h"
#include "core/page_title.h"
#include "core/progress_ring.h"
#include "dashboard/card_kit.h"

namespace {

constexpr double kCardGap = 10;

// Equal stretches above and below keep the child in the middle at any height. The box has no
// parent until replace puts it in the page.
QWidget *centred(QWidget *child, const QString &objectName)
{
    auto *box = new QWidget();
    box->setObjectName(objectName);
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return box;
}

} // namespace

P4VCard *dashboardPaddedCard(QWidget *child, double padding)
{
    auto *inner = new QWidget();
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(p4vScaledMargins(padding));
    layout->setSpacing(0);
    layout->addWidget(child);
    return new P4VCard(inner);
}

P4VCard *dashboardPageHeader(const QString &title, QWidget *periodLine, const QList<QWidget *> &buttons)
{
    auto *content = new QWidget();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(8));
    auto *titles = new QVBoxLayout();
    titles->setSpacing(p4vScaledPx(2));
    P4VTextStyle titleStyle;
    titleStyle.size = 24;
    titles->addWidget(new PageTitle(title, titleStyle));
    titles->addWidget(periodLine);
    row->addLayout(titles, 1);
    for (QWidget *button : buttons)
        row->addWidget(button, 0, Qt::AlignVCenter);
    return dashboardPaddedCard(content, 14);
}

DashboardPageBody::DashboardPageBody(QWidget *page) : m_page(page), m_root(new QVBoxLayout(page))
{
    m_root->setContentsMargins(0, 0, 0, 0);
}

int DashboardPageBody::cardSpacing(Qt::Orientation orientation)
{
    const QMarginsF room = p4vCardShadowRoom();
    const double taken = orientation == Qt::Horizontal ? room.left() + room.right() : room.top() + room.bottom();
    // The shadow room is taken off before scaling, so it counts in logical pixels. If the shadows
    // took 3 and 4, a spacing of 3 would be left; room of 10 or more gives 0 rather than a
    // negative spacing.
    return std::max(0, p4vScaledPx(kCardGap - taken));
}

void DashboardPageBody::replace(QWidget *body)
{
    // Null on the first call, and also if the body was deleted elsewhere, since m_body is a
    // QPointer.
    if (m_body) {
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = body;
    m_root->addWidget(body);
    body->show();
}

void DashboardPageBody::showSpinner(const QString &objectName)
{
    // Forgets the scroll position too: a column shown after a spinner or a retry starts at the
    // top.
    m_scroll = nullptr;
    replace(centred(new P4VProgressRing(), objectName));
}

void DashboardPageBody::showRetry(const QString &text, std::function<void()> retry, const QString &objectName)
{
    m_scroll = nullptr;
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    DashboardText::Style style;
    style.size = 15;
    style.maxLines = 0;
    style.alignment = Qt::AlignCenter;
    column->addWidget(new DashboardText(text, style));
    column->addSpacing(p4vScaledPx(10));
    auto *button = new QPushButton(QStringLiteral("Réessayer"));
    // An empty retry leaves a button that does nothing. When retry replaces this body, deferred
    // deletion keeps the closure alive until the call returns.
    QObject::connect(button, &QPushButton::clicked, box, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
    column->addWidget(button, 0, Qt::AlignHCenter);
    replace(centred(box, objectName));
}

void DashboardPageBody::showColumn(const QList<QWidget *> &cards, const QString &objectName)
{
    // Read before m_scroll is pointed at the new area, which would answer 0.
    const int scroll = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    QScrollArea *area = p4vTransparentScrollArea();
    area->setObjectName(objectName);
    auto *content = new QWidget();
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(cardSpacing(Qt::Vertical));
    for (QWidget *card : cards)
        column->addWidget(card);
    column->addStretch(1);
    area->setWidget(content);
    m_scroll = area;
    replace(area);
    // The scroll bar clamps the value to its range: an old position of 800 becomes 500 if the new
    // column scrolls only that far.
    QPointer<QScrollArea> kept(area);
    // Once laid out: the range is known then.
    QTimer::singleShot(0, area, [kept, scroll] {
        if (kept)
            kept->verticalScrollBar()->setValue(scroll);
    });
}
