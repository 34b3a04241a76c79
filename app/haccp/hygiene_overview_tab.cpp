/*
 * Builds a scrolling page from one overview record: an optional incident banner, optional module
 * cards and two lists of recent entries. Nothing is updated in place. The constructor, setData, a
 * theme change and a switch between phone and wide form all end in rebuild, which empties m_column
 * and fills it again from m_overview, m_incidentAlert and m_callbacks. Pointers returned by
 * banner(), cards() and the other widget accessors therefore hold only until the next rebuild.
 * Taps leave through copies of the callbacks, and an unset callback is either skipped or leaves
 * its row without a button.
 */
#include "haccp/hygiene_overview_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/theme.h"
#include "haccp/haccp_cards.h"
#include "haccp/register_table.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The status pill: the label at 12 in the tone on its light background, fully rounded.
class StatusPill : public QLabel {
public:
    StatusPill(const QString &text, QColor tone, QColor background, QWidget *parent)
        : QLabel(text, parent), m_background(std::move(background))
    {
        // Plain text keeps any markup in the status label visible as typed instead of having it
        // rendered.
        setTextFormat(Qt::PlainText);
        setFont(p4vFont(12, kP4VRegularWeight, parent));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, tone);
        setPalette(palette);
        setContentsMargins(p4vScaledMargins(10, 4, 10, 4));
        setAlignment(Qt::AlignCenter);
        // Fixed both ways, so the pill keeps the size of its text plus margins and the text column
        // beside it takes the spare width.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before QLabel::paintEvent opens its own, because
            // Qt allows only one active painter on a widget. The background must also come first,
            // or it would cover the text.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_background);
            // Half the height is the largest radius that still gives round ends. With
            // p4vScaled(30) at 30, a pill 24 high gets min(30, 12) = 12.
            const double radius = std::min(p4vScaled(30), height() / 2.0);
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_background;
};

// The row's register button: 32 × 28, a 1 px border, radius 6, the icon U+E02E at 16.
class RowButton : public P4VPaintedButton {
public:
    explicit RowButton(QWidget *parent) : P4VPaintedButton(parent)
    {
        setFixedSize(p4vScaledSize(32, 28));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(p4vRegisterBorder(), p4vScaled(1)));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so half of the border would fall outside the widget and be
        // clipped. Moving the path in by half the pen width keeps the whole line visible.
        const double inset = p4vScaled(0.5);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), p4vScaled(6), p4vScaled(6));
        p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(0xE02E), 16, p4vRegisterTextMuted());
    }
};

// Joins only the parts that are not empty, so no separator is left dangling: "Huiles" and "" with
// " · " give "Huiles", not "Huiles · ". Parts are not trimmed here; a blank one must be trimmed by
// the caller to be dropped.
QString joined(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts)
        if (!part.isEmpty())
            kept << part;
    return kept.join(separator);
}

} // namespace

// Case and outer spaces are ignored, so " Alert " is red. An empty or unknown tone falls through
// to green.
QColor HygieneOverviewTab::toneColor(const QString &statusTone)
{
    const QString tone = statusTone.trimmed().toLower();
    if (tone == QLatin1String("danger") || tone == QLatin1String("alert"))
        return p4vDangerRed();
    if (tone == QLatin1String("warning") || tone == QLatin1String("warn"))
        return p4vWarningOrange();
    return p4vSuccessGreen();
}

QColor HygieneOverviewTab::toneBg(const QString &statusTone)
{
    // Derived from toneColor, so the pill's text and background cannot disagree about the tone.
    return p4vWithOpacity(toneColor(statusTone), 0.10);
}

// Keys are compared exactly, without the trimming and lower-casing that toneColor does. The result
// may be empty, either for an unknown key or for a callback the host did not set, and activityRow
// uses that to decide whether the row gets a button.
std::function<void()> HygieneOverviewTab::activityAction(const QString &moduleKey) const
{
    const Callbacks &c = m_callbacks;
    if (moduleKey == QLatin1String("tracabilite"))
        return c.openTracabiliteRegister;
    if (moduleKey == QLatin1String("congelation"))
        return c.openDlcRegister;
    if (moduleKey == QLatin1String("temperatures"))
        return c.openTemperaturesRegister;
    if (moduleKey == QLatin1String("nettoyage"))
        return c.openCleaningRegister;
    if (moduleKey == QLatin1String("huiles"))
        return c.openOilsRegister;
    if (moduleKey == QLatin1String("rechauffement") || moduleKey == QLatin1String("refroidissement")
        || moduleKey == QLatin1String("decongelation")) {
        // A lambda around an unset callback would itself count as set: the row would show a
        // button, and tapping it would throw std::bad_function_call.
        if (!c.openModuleRegister)
            return {};
        // The callback and the key are captured by value, so the action depends neither on this
        // tab nor on the entry it was made for.
        const auto open = c.openModuleRegister;
        return [open, moduleKey] { open(moduleKey); };
    }
    return {};
}

HygieneOverviewTab::HygieneOverviewTab(P4VHygieneOverview overview, std::optional<P4VDashboardAlert> incidentAlert,
                                       Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_overview(std::move(overview)), m_incidentAlert(std::move(incidentAlert)),
      m_callbacks(std::move(callbacks))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = p4vTransparentScrollArea(this);
    // Lets the content follow the width of the viewport, which the side by side cards need to
    // share it.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(px(12), px(12), px(12), px(12));
    m_column->setSpacing(0);
    scroll->setWidget(m_content);
    // Must be set before the first rebuild, which reads it to choose the arrangement. resizeEvent
    // later compares against it.
    m_stacked = p4vIsPhone(this);
    rebuild();
    // Labels and pills take their colours when they are built, so a new theme needs new widgets.
    p4vOnThemeChanged(this, [this] { rebuild(); });
}

void HygieneOverviewTab::setData(P4VHygieneOverview overview, std::optional<P4VDashboardAlert> incidentAlert)
{
    m_overview = std::move(overview);
    m_incidentAlert = std::move(incidentAlert);
    rebuild();
}

void HygieneOverviewTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the form really changes; an ordinary resize keeps the widgets and lets
    // the layouts adapt. As the two values differ here, flipping m_stacked makes it equal to the
    // new form.
    if (p4vIsPhone(this) != m_stacked) {
        m_stacked = !m_stacked;
        rebuild();
    }
}

void HygieneOverviewTab::rebuild()
{
    // Deleting a layout item does not delete its widget, so both are handled. The widget goes
    // through deleteLater because a rebuild may be started from a tap inside it, and its code must
    // be able to return first. Spacings and the stretch have no widget.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The banner and the cards may not be created again below, so their old pointers must not
    // survive. The two activity cards need no reset, since each rebuild assigns both.
    m_banner = nullptr;
    m_cards = nullptr;
    m_refresh = nullptr;

    if (m_incidentAlert) {
        // The lambda holds its own copy of the callback and tests it on each tap, because calling
        // an empty std::function throws.
        const auto openIncidents = m_callbacks.openIncidents;
        m_banner = new HaccpIncidentBanner(*m_incidentAlert, [openIncidents] {
            if (openIncidents)
                openIncidents();
        }, 16, m_content);
        m_column->addWidget(m_banner);
        m_column->addSpacing(px(8));
    }
    // Without modules both the cards and the gap below them are left out, so the next card moves
    // up.
    if (!m_overview.modules.isEmpty()) {
        const auto openEntry = m_callbacks.openModuleEntry;
        m_cards = new HaccpCards(m_overview.modules, [openEntry](const P4VHygieneOverviewModule &module) {
            if (openEntry)
                openEntry(module);
        }, m_content);
        m_column->addWidget(m_cards);
        m_column->addSpacing(px(8));
    }

    m_completedCard = activityCard(completedTitle(), m_overview.recentCompleted, completedEmptyText(), false);
    m_anomaliesCard = activityCard(anomaliesTitle(), m_overview.recentActivityAnomalies, anomaliesEmptyText(), true);
    if (m_stacked) {
        m_column->addWidget(m_completedCard);
        m_column->addSpacing(px(8));
        m_column->addWidget(m_anomaliesCard);
    } else {
        // Side by side, each half of the width, both as tall as the taller one.
        auto *row = new QWidget(m_content);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(px(8));
        // In this form only the row sits in m_column. With the cards as its children, the next
        // rebuild deletes them together with it.
        m_completedCard->setParent(row);
        m_anomaliesCard->setParent(row);
        line->addWidget(m_completedCard, 1);
        line->addWidget(m_anomaliesCard, 1);
        m_column->addWidget(row);
    }
    // Takes the spare height, so that a short page stays at the top instead of being spread out.
    m_column->addStretch(1);
}

// Builds one list card. withRefresh marks the anomalies card: it chooses the object name, adds the
// header action and, as a side effect, sets m_refresh. Entries are shown in the order received,
// without sorting or filtering.
QWidget *HygieneOverviewTab::activityCard(const QString &title, const QList<P4VHygieneOverviewEntry> &entries,
                                          const QString &emptyText, bool withRefresh)
{
    auto *card = new P4VCard(nullptr, m_content);
    card->setObjectName(withRefresh ? QStringLiteral("anomaliesCard") : QStringLiteral("completedCard"));
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(px(12), px(10), px(12), px(10));
    column->setSpacing(0);

    QList<QWidget *> actions;
    if (withRefresh) {
        CardHeaderAction::Options options;
        options.icon = p4vOutlineIcon(0xE056);
        options.iconSize = 16;
        options.label = refreshLabel();
        const auto refresh = m_callbacks.refresh;
        options.onTap = [refresh] {
            if (refresh)
                refresh();
        };
        m_refresh = new CardHeaderAction(options);
        actions << m_refresh;
    }
    column->addWidget(new HygieneRegisterHeader(title, actions, std::nullopt, inner));
    column->addSpacing(px(7));
    column->addWidget(p4vRegisterRule(2, inner));

    if (entries.isEmpty()) {
        column->addSpacing(px(10));
        column->addWidget(p4vPlainLabel(emptyText, 13, kP4VRegularWeight, p4vRegisterTextMuted(), inner));
    } else {
        // Cuts the list at kMaxRows: 14 entries show the first 10, and 3 entries show all 3.
        const int shown = std::min<int>(int(entries.size()), kMaxRows);
        for (int i = 0; i < shown; ++i) {
            // The thin rule goes between rows only, so 3 rows get 2 rules and none follows the
            // last.
            if (i > 0)
                column->addWidget(p4vRegisterRule(1, inner));
            column->addWidget(activityRow(entries[i], inner));
        }
    }
    // Keeps the rows at the top when the neighbouring card is taller and this one is stretched to
    // match.
    column->addStretch(1);
    card->setChild(inner);
    return card;
}

QWidget *HygieneOverviewTab::activityRow(const P4VHygieneOverviewEntry &entry, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("hygieneActivityRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, px(8), 0, px(8));
    line->setSpacing(0);

    const QString checkpoint = entry.checkpoint.trimmed();
    const QString moduleLabel = entry.moduleLabel.trimmed();
    // With checkpoint "Friteuse 1", module label "Huiles" and no error text, the lines start
    // "Friteuse 1" and "Huiles". Without a checkpoint the module label moves up to the first line
    // and is still shown on the second. The module key replaces the label on the second line only
    // when the label is blank.
    const QString first = checkpoint.isEmpty() ? entry.moduleLabel : checkpoint;
    const QString second = joined({moduleLabel.isEmpty() ? entry.moduleKey : entry.moduleLabel, entry.errorText.trimmed()},
                                  QStringLiteral(" · "));
    const QString third = joined({entry.observedDisplay.trimmed(), entry.operatorShort.trimmed()}, QString::fromUtf16(u" • "));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(px(2));
    // Always three lines, an empty one included.
    const QList<std::pair<QString, QColor>> lines{
        {first, p4vRegisterTextPrimary()}, {second, p4vRegisterTextMuted()}, {third, p4vRegisterTextMuted()}};
    for (const auto &[text, color] : lines) {
        QLabel *label = p4vPlainLabel(text, 13, kP4VRegularWeight, color, row);
        // One line each, never squeezed; a long text is cut at the free width.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Reserves one line of text even for an empty label, so rows keep the same height.
        label->setMinimumHeight(label->fontMetrics().height());
        texts->addWidget(label);
    }
    line->addLayout(texts, 1);
    line->addSpacing(px(8));
    const QString status = entry.statusLabel.trimmed().isEmpty() ? QStringLiteral("Anomalie") : entry.statusLabel;
    line->addWidget(new StatusPill(status, toneColor(entry.statusTone), toneBg(entry.statusTone), row), 0, Qt::AlignVCenter);
    // An empty action means no button and no gap before it, so the pill then ends at the right
    // edge of the row.
    if (std::function<void()> action = activityAction(entry.moduleKey)) {
        line->addSpacing(px(6));
        auto *button = new RowButton(row);
        button->setObjectName(QStringLiteral("hygieneRowButton"));
        button->setOnTap(std::move(action));
        line->addWidget(button, 0, Qt::AlignVCenter);
    }
    return row;
}
