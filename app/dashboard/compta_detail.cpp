/*
 * Shows label and value pairs as a scrolling list in a titled dialog, a bottom sheet on a phone
 * and a blurred dialog elsewhere. comptaOpenDetailModal hands a builder to the dialog helper; the
 * builder calls comptaDetailModalContent, which derives the size limits from the window height and
 * frames a ComptaDetailRows. That widget reports the height its wrapped rows need, up to its
 * limit, beyond which the rows scroll.
 */
#include "dashboard/compta_detail.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/cards.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/site_dialog.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"

namespace {

QWidget *detailRow(const QString &label, const QString &value)
{
    auto *row = new QWidget();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(p4vScaledMargins(0, 7, 0, 7));
    layout->setSpacing(p4vScaledPx(10));
    DashboardText::Style labelStyle;
    labelStyle.size = 14;
    labelStyle.tone = DashboardText::Tone::custom;
    labelStyle.color = p4vMutedInk();
    auto *labelText = new DashboardText(label, labelStyle);
    labelText->setObjectName(QStringLiteral("comptaDetailLabel"));
    layout->addWidget(labelText, 0, Qt::AlignTop);
    DashboardText::Style valueStyle;
    valueStyle.size = 13;
    valueStyle.tone = DashboardText::Tone::custom;
    valueStyle.color = p4vInk();
    valueStyle.maxLines = 0;
    valueStyle.alignment = Qt::AlignRight | Qt::AlignTop;
    auto *valueText = new DashboardText(value, valueStyle);
    valueText->setObjectName(QStringLiteral("comptaDetailValue"));
    // The value's own width hint is ignored, so a long text wraps in the space left by the label
    // instead of widening the row.
    valueText->setSizePolicy(QSizePolicy::Ignored, valueText->sizePolicy().verticalPolicy());
    QSizePolicy policy = valueText->sizePolicy();
    // The two-argument setSizePolicy above installs a new policy without this flag, so it has to
    // be set afterwards; without it the row would not ask for the wrapped height.
    policy.setHeightForWidth(true);
    valueText->setSizePolicy(policy);
    layout->addWidget(valueText, 1);
    return row;
}

QWidget *faintDivider()
{
    auto *line = new QWidget();
    line->setObjectName(QStringLiteral("comptaDetailDivider"));
    line->setFixedHeight(1);
    // The palette's Window colour is painted only with auto-fill on.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, p4vWithOpacity(p4vInk(), 0.08));
    line->setPalette(palette);
    return line;
}

} // namespace

ComptaDetailRows::ComptaDetailRows(const ComptaDetailEntries &entries, double maxHeight, QWidget *parent)
    : QWidget(parent), m_entries(entries), m_maxHeight(maxHeight)
{
    setObjectName(QStringLiteral("comptaDetailRows"));
    m_rows = new QWidget();
    m_rows->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(m_rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        column->addWidget(detailRow(entries[i].first, entries[i].second));
        // Dividers go between rows only: three entries get two, and a single entry none.
        if (i + 1 < entries.size())
            column->addWidget(faintDivider());
    }
    m_scroll = p4vTransparentScrollArea();
    m_scroll->setWidget(m_rows);
    // QScrollArea::setWidget turns auto-fill on for its widget, so it is switched off again after
    // that call.
    m_rows->setAutoFillBackground(false);
    // No layout of its own: the frame then asks this widget, not a scroll area, for its height.
    m_scroll->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the parent's layout call heightForWidth instead of relying on sizeHint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double ComptaDetailRows::maxRowsHeight(double windowHeight, bool phone)
{
    // A 700 px window gives 434, or 420 on a phone; from about 807 px (834 on a phone) the 500 cap
    // applies.
    return std::min(windowHeight * (phone ? 0.6 : 0.62), 500.0);
}

int ComptaDetailRows::heightForWidth(int width) const
{
    const int rows = m_rows->layout()->totalHeightForWidth(width);
    // The limit is stored unscaled and converted here, to compare with row heights already in
    // scaled pixels.
    return std::min(rows, p4vScaledPx(m_maxHeight));
}

void ComptaDetailRows::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // With no layout, nothing else sizes the scroll area to this widget.
    m_scroll->setGeometry(rect());
}

QSize ComptaDetailRows::sizeHint() const
{
    // Starts from the 560 used as maxWidth in comptaDetailModalContent; change the two together.
    const int width = p4vScaledPx(560 - 28);
    return {width, heightForWidth(width)};
}

QWidget *comptaDetailModalContent(QWidget *context, const ComptaDetailEntries &entries, const QString &title)
{
    const bool phone = p4vIsPhone(context);
    const double windowHeight = p4vScreenMetrics(context).size.height();
    WhiteSiteDialog::Options options;
    options.title = title;
    options.child = new ComptaDetailRows(entries, ComptaDetailRows::maxRowsHeight(windowHeight, phone));
    options.maxWidth = 560;
    // A 1000 px window allows 760 for the whole frame while the rows stop at 500.
    options.maxHeight = std::min(0.9 * windowHeight, 760.0);
    options.asBottomSheet = phone;
    options.liftFooter = false;
    auto *frame = new WhiteSiteDialog(options);
    frame->setObjectName(QStringLiteral("comptaDetail"));
    return frame;
}

QCoro::Task<> comptaOpenDetailModal(QWidget *context, QString title, ComptaDetailEntries entries)
{
    if (!context)
        co_return;
    // The builder may run after the context is destroyed; the QPointer then yields null where a
    // captured raw pointer would dangle.
    QPointer<QWidget> owner(context);
    // Entries and title are captured by value, so the builder does not depend on this coroutine's
    // frame.
    P4VDialogBuilder builder = [owner, entries, title]() -> QWidget * {
        return comptaDetailModalContent(owner, entries, title);
    };
    if (p4vIsPhone(context)) {
        co_await p4vShowModalBottomSheet(context, builder, true);
        co_return;
    }
    const P4VBlurDialogOptions options;
    co_await p4vShowBlurDialog(context, builder, options);
}
