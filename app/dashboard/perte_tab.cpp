/*
 * Draws the losses page from one Params value and rebuilds the whole body when that value, the
 * theme or the arrangement changes. forShell listens to the shell's live data, compares the losses
 * revision with the last one it saw and hands new Params to setParams. rebuild then shows a
 * spinner, an error with a retry, or the headline cards above the three lists, put together by the
 * free functions here. The callbacks travel inside the Params and hold a guarded pointer to the
 * shell, so a tap after the shell is gone does nothing.
 */
#include "dashboard/perte_tab.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/cards.h"
#include "core/comparison_badge.h"
#include "core/display_scale.h"
#include "core/fitted_text.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "dashboard/card_kit_rules.h"
#include "dashboard/perte_rules.h"
#include "dashboard/report_activity_grid.h"
#include "shell/home_shell.h"

namespace {

DashboardText *text(const QString &value, double size, int weight, bool muted, int maxLines = 1)
{
    DashboardText::Style style;
    style.size = size;
    style.weight = weight;
    style.tone = muted ? DashboardText::Tone::onSurfaceVariant : DashboardText::Tone::onSurface;
    style.maxLines = maxLines;
    return new DashboardText(value, style);
}

// A thin rule under a list row.
class RowSeparator : public QWidget {
public:
    // One pixel whatever the display scale, unlike the other sizes here, so the rule stays thin.
    RowSeparator() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), p4vTheme().outline);
    }
};

// The 29 px square holding a line's icon, tinted with its colour.
class LineIconBox : public QWidget {
public:
    LineIconBox(const P4VGlyph &glyph, const QColor &color) : m_glyph(glyph), m_color(color)
    {
        setFixedSize(p4vScaledSize(29, 29));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vBadgeBackground(m_color));
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
        p4vPaintIcon(painter, QRectF(rect()), m_glyph, p4vScaled(16), m_color);
    }

private:
    P4VGlyph m_glyph;
    QColor m_color;
};

// Builds one headline card. The callback is used just when withCalendar is set, and an empty one
// leaves the calendar button visible but disabled, because ReportHeaderButton enables itself from
// it.
QWidget *topCard(const P4VPerteCard &card, std::function<void()> onCalendarTap, bool withCalendar)
{
    auto *content = new QWidget();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(8));
    // This layout and amountRow have no widget of their own yet; what they hold becomes a child of
    // content once addLayout ties them into the outer row.
    auto *figures = new QVBoxLayout();
    figures->setSpacing(p4vScaledPx(4));
    auto *amountRow = new QHBoxLayout();
    amountRow->setSpacing(p4vScaledPx(6));
    auto *amount = new P4VFittedText(dashboardMoney(card.amount), p4vFont(28, 700), p4vTheme().onSurface);
    amount->setObjectName(QStringLiteral("perteCardAmount"));
    amountRow->addWidget(amount, 0, Qt::AlignVCenter);
    const QString trend = perteTrendText(card.trendClass, card.trendPct);
    // An empty trend text means there is nothing to compare, so no badge is made and the amount
    // stands alone.
    if (!trend.isEmpty()) {
        auto *badge = ComparisonBadge::trend(nullptr, trend, perteTrendColor(card.trendClass));
        badge->setObjectName(QStringLiteral("perteTrendBadge"));
        amountRow->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, which keeps the badge right beside the amount instead of
    // at the far edge.
    amountRow->addStretch(1);
    figures->addLayout(amountRow);
    figures->addWidget(text(perteCardLabel(card), 14, 400, true));
    row->addLayout(figures, 1);
    if (withCalendar) {
        auto *calendar = new ReportHeaderButton(p4vOutlineIcon(0xE012), QStringLiteral("Changer la période des pertes"),
                                                std::move(onCalendarTap));
        row->addWidget(calendar, 0, Qt::AlignTop);
    }
    QWidget *shell = dashboardCardShell(content, nullptr);
    // The key is put in the form perteHeadlineCards looks it up by, so a card keyed "Main " is
    // still named "perteCard-main".
    shell->setObjectName(QStringLiteral("perteCard-") + card.key.trimmed().toLower());
    return shell;
}

// Builds one loss: the icon, up to two texts and the amount badge. Icon and badge take the same
// severity colour, so a line reads as one unit.
QWidget *lineRow(const P4VPerteLine &line, bool orderLoss, bool separator)
{
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("perteLine"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, p4vScaledPx(8), 0, p4vScaledPx(8));
    row->setSpacing(p4vScaledPx(10));
    const QColor color = perteSeverityColor(line.severity);
    row->addWidget(new LineIconBox(perteLineIcon(line.icon), color), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(p4vScaledPx(2));
    texts->addWidget(text(line.label, 14, 500, false, 2));
    // A blank detail adds no second text, so the row is shorter rather than showing an empty line.
    if (!line.during.trimmed().isEmpty())
        texts->addWidget(text(line.during, 13, 400, true, 2));
    row->addLayout(texts, 1);
    ComparisonBadge::Options options;
    options.text = perteLineSign(line, orderLoss) + dashboardMoney(line.amount);
    options.color = color;
    options.compact = true;
    options.singleLine = true;
    auto *badge = new ComparisonBadge(options);
    badge->setObjectName(QStringLiteral("perteLineAmount"));
    // The badge keeps its own size, so on a narrow card the texts give way and wrap before the
    // amount is squeezed.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(row);
    if (separator)
        column->addWidget(new RowSeparator());
    return box;
}

// Builds one list card. isOrderLoss is passed on to perteLineSign, where it picks the sign rule of
// unpaid orders.
QWidget *lossListCard(const QString &emptyText, const QList<P4VPerteLine> &lines, const QString &title,
                      bool isOrderLoss = false)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DashboardSalesTitle(title));
    if (lines.isEmpty()) {
        column->addSpacing(p4vScaledPx(10));
        column->addWidget(text(emptyText, 14, 400, true, 0));
    }
    // The rule goes between rows and not after the last: three lines get two rules, a single line
    // none.
    for (int i = 0; i < lines.size(); ++i)
        column->addWidget(lineRow(lines.at(i), isOrderLoss, i + 1 < lines.size()));
    // Keeps the rows at the top when the card is made taller than its content, as happens beside a
    // longer list.
    column->addStretch(1);
    return dashboardCardShell(content, nullptr);
}

} // namespace

// The first build runs before a layout has given the page its real width, so the arrangement may
// be wrong at first; resizeEvent puts it right once the width is known.
PerteTab::PerteTab(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params)), m_body(this)
{
    setObjectName(QStringLiteral("perteTab"));
    p4vOnThemeChanged(this, [this] { rebuild(); });
    rebuild();
}

PerteTab *PerteTab::forShell(HomeShell &shell)
{
    auto *tab = new PerteTab(p4vPerteTabParams(shell));
    QPointer<HomeShell> shellRef(&shell);
    // Shared so that the slot below can update the count although its captures are constant; it
    // starts at the revision the tab was just built from.
    auto seen = std::make_shared<int>(shell.liveData().revisions().losses);
    // The tab is the context object, so the connection ends with it and the slot cannot run on a
    // deleted page.
    QObject::connect(&shell.liveData(), &P4VShellLiveData::changed, tab, [tab, shellRef, seen] {
        // A change that leaves the losses revision as it was stops here, which spares the page a
        // rebuild and the loss of its scroll position.
        if (!shellRef || shellRef->liveData().revisions().losses == *seen)
            return;
        *seen = shellRef->liveData().revisions().losses;
        tab->setParams(p4vPerteTabParams(*shellRef));
    });
    return tab;
}

PerteTab::Params p4vPerteTabParams(HomeShell &shell)
{
    const P4VShellLiveData &data = shell.liveData();
    PerteTab::Params params;
    // A refresh with figures already present does not count as loading, so the old figures stay on
    // screen instead of giving way to the spinner.
    params.loading = data.perteLoading() && !data.perte();
    params.error = data.perteError();
    params.result = data.perte();
    params.periodLabel = data.pertePeriodLabel();
    QPointer<HomeShell> shellRef(&shell);
    params.onOpenPeriod = [shellRef] {
        // The hook is read at the tap and not when the page is built, so one installed later still
        // works; without a hook the tap does nothing.
        const auto open = HomeShell::frameHooks().openPertePeriodModal;
        if (shellRef && open)
            open(*shellRef);
    };
    params.onRetry = [shellRef] {
        if (shellRef)
            shellRef->liveData().refreshPerte(false);
    };
    return params;
}

void PerteTab::setParams(Params params)
{
    m_params = std::move(params);
    rebuild();
}

double PerteTab::pageWidth() const
{
    return p4vLogical(width());
}

// Holds the two yes-or-no answers the builders branch on. Anything new that depends on the width
// must be added here, or a resize will not bring it up to date.
QString PerteTab::layoutSignature() const
{
    return QStringLiteral("%1|%2").arg(p4vIsPhone(this)).arg(perteListsSideBySide(pageWidth()));
}

void PerteTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Going from 900 to 800 wide leaves the signature equal and the layouts just stretch; going
    // from 800 to 700 crosses the 768 bound and rebuilds.
    if (layoutSignature() != m_signature)
        rebuild();
}

void PerteTab::rebuild()
{
    ++m_rebuilds;
    // Stored before the choice of body, so a resize during the spinner or the error is also
    // compared with the current arrangement.
    m_signature = layoutSignature();
    // Loading wins over an error, and an error is shown just when there is no result. With neither
    // loading, error nor result the page still draws, with zero cards and the lists' empty texts.
    if (m_params.loading) {
        m_body.showSpinner(QStringLiteral("perteLoading"));
    } else if (!m_params.error.trimmed().isEmpty() && !m_params.result) {
        m_body.showRetry(m_params.error, m_params.onRetry, QStringLiteral("perteError"));
    } else {
        const double width = pageWidth();
        m_body.showColumn({buildHeadline(width), buildLists(width)}, QStringLiteral("perteScroll"));
    }
}

QWidget *PerteTab::buildHeadline(double)
{
    // Used when there is no result; static, so the reference taken below stays valid without
    // copying the reply.
    static const P4VPerteResult empty;
    const P4VPerteResult &result = m_params.result ? *m_params.result : empty;
    const PerteHeadlineCards cards = perteHeadlineCards(result.cards, m_params.periodLabel);
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("perteHeadline"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(DashboardPageBody::cardSpacing(Qt::Vertical));
    QWidget *main = topCard(cards.main, m_params.onOpenPeriod, true);
    QWidget *last30 = topCard(cards.last30, {}, false);
    QWidget *last7 = topCard(cards.last7, {}, false);
    auto *row = new QHBoxLayout();
    row->setSpacing(DashboardPageBody::cardSpacing(Qt::Horizontal));
    if (p4vIsPhone(this)) {
        // The main card alone across the width, the two others side by side under it.
        column->addWidget(main);
        row->addWidget(last30, 1);
        row->addWidget(last7, 1);
    } else {
        row->addWidget(main, 1);
        row->addWidget(last30, 1);
        row->addWidget(last7, 1);
    }
    column->addLayout(row);
    return box;
}

QWidget *PerteTab::buildLists(double width)
{
    static const P4VPerteResult empty;
    const P4VPerteResult &result = m_params.result ? *m_params.result : empty;
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("perteLists"));
    const bool sideBySide = perteListsSideBySide(width);
    // The casts give both branches of the choice one common type, which the conditional operator
    // needs.
    QBoxLayout *layout = sideBySide ? static_cast<QBoxLayout *>(new QHBoxLayout(box))
                                    : static_cast<QBoxLayout *>(new QVBoxLayout(box));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DashboardPageBody::cardSpacing(sideBySide ? Qt::Horizontal : Qt::Vertical));
    // Side by side the three share the width equally and take the height of the tallest.
    const int stretch = sideBySide ? 1 : 0;
    layout->addWidget(lossListCard(QStringLiteral("Aucun restaurant indisponible"), result.platforms,
                                   QStringLiteral("Plateformes")), stretch);
    layout->addWidget(lossListCard(QStringLiteral("Aucun article indisponible"), result.articles,
                                   QStringLiteral("Articles & options")), stretch);
    layout->addWidget(lossListCard(QStringLiteral("Aucune commande non payée"), result.orders,
                                   QStringLiteral("Commandes"), true), stretch);
    return box;
}
