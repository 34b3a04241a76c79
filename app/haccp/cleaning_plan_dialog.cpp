/*
 * Shows the cleaning plan as rows of a name and a frequency dropdown, and edits a draft of it held
 * in m_draft. makeParts() builds the widgets before the base class exists, the private constructor
 * takes them over, and from then on redraw() rebuilds the rows from m_draft and m_saving after
 * each change of state. A pick goes from the dropdown through choose() into the draft and back to
 * the screen by redraw(). save() locks the dialog and hands it to the callback; saveFailed()
 * unlocks it with a message and keeps the picks.
 */
#include "haccp/cleaning_plan_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/theme.h"
#include "haccp/cleaning_capture_dialog.h"
#include "haccp/hygiene_dialog_parts.h"

namespace {

constexpr double kRowsHeight = 430;
constexpr double kChoiceWidth = 150;
constexpr double kNamePaddingH = 10;
constexpr double kNamePaddingV = 8;
constexpr double kNameSize = 14;

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The element's name on a light grey rounded box, two lines at most.
class PlanElementName : public QWidget {
public:
    PlanElementName(const QString &name, QWidget *parent) : QWidget(parent), m_name(name)
    {
        setObjectName(QStringLiteral("cleaningPlanElement"));
        setAccessibleName(name);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QString name() const { return m_name; }
    bool hasHeightForWidth() const override { return true; }
    // An empty name still takes one line. At a scale of 1 with a line spacing of 20, a name on two
    // lines gives 2 * 20 + 2 * 8 = 56; rounding up keeps a fractional spacing from cutting the
    // last line.
    int heightForWidth(int width) const override
    {
        const QFontMetricsF metrics(font());
        const int lines = int(linesAt(width).size());
        return int(std::ceil(std::max(1, lines) * metrics.lineSpacing() + 2 * p4vScaled(kNamePaddingV)));
    }
    QSize sizeHint() const override { return {px(200), heightForWidth(px(200))}; }
    // One line at least; the rows' height for their width comes from heightForWidth.
    QSize minimumSizeHint() const override
    {
        return {px(60), int(std::ceil(QFontMetricsF(font()).lineSpacing() + 2 * p4vScaled(kNamePaddingV)))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
        painter.fillPath(shape, p4vFieldGrey());
        painter.setFont(font());
        painter.setPen(p4vInk());
        const QFontMetricsF metrics(font());
        const QStringList lines = linesAt(width());
        // Centres the block of lines, since the layout may make the box taller than its text
        // needs: two lines of 20 in a height of 56 start at 8, one line starts at 18.
        double y = (height() - lines.size() * metrics.lineSpacing()) / 2;
        const double left = p4vScaled(kNamePaddingH);
        for (const QString &line : lines) {
            painter.drawText(QRectF(left, y, width() - 2 * left, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += metrics.lineSpacing();
        }
    }

private:
    // Both the height and the painting take their lines from here, so the box is measured for the
    // same breaks and elision that are drawn.
    QStringList linesAt(int width) const
    {
        return p4vElidedLines(m_name, font(), width - 2 * p4vScaled(kNamePaddingH), 2);
    }

    QString m_name;
};

} // namespace

// The row shows and announces the trimmed name, but looks up and reports the untrimmed one,
// because the draft finds its minutes by exact name. The returned widget has no parent yet: the
// caller must put it in a layout or own it.
QWidget *p4vCleanPlanSettingRow(const P4VCleaningPlanElement &element, const P4VCleaningPlanDraft &draft,
                                std::function<void(const QString &element, const QVariant &minutes)> onChanged,
                                ModalDropdownField **choice)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(px(10));
    auto *name = new PlanElementName(element.element.trimmed(), row);
    name->setFont(p4vFont(kNameSize, kP4VRegularWeight, row));
    line->addWidget(name, 1);

    std::vector<P4VDropdownItem> items;
    for (const P4VCleaningFrequency &option : draft.choicesFor(element))
        items.push_back({QVariant::fromValue<qlonglong>(option.minutes), option.label});
    std::function<void(const QVariant &)> changed;
    // The name is copied into the callback, as a pick comes long after the element reference
    // passed here may have ended.
    if (onChanged)
        changed = [onChanged, name = element.element](const QVariant &value) { onChanged(name, value); };
    // choicesFor() adds the held value when the server does not offer it, so the value given here
    // has a matching item in the list.
    auto *field = new ModalDropdownField(QVariant::fromValue<qlonglong>(draft.minutesOf(element.element)), std::move(items),
                                         changed, 36, 8, p4vWhite(), row);
    field->setFixedWidth(px(kChoiceWidth));
    field->setEnabled(static_cast<bool>(onChanged));
    field->setAccessibleName(CleaningPlanSettingsDialog::choiceName(element.element.trimmed()));
    line->addWidget(field, 0, Qt::AlignVCenter);
    if (choice)
        *choice = field;
    return row;
}

// Carries the widget pointers from makeParts() to the constructor. Either empty is set, or rows
// and scroll are; the other side stays null, which is what the later null checks rely on.
struct CleaningPlanSettingsDialog::Parts {
    QWidget *body = nullptr;
    QWidget *rows = nullptr;
    QScrollArea *scroll = nullptr;
    QLabel *empty = nullptr;
    QLabel *errorLabel = nullptr;
    SolidSiteBtn *saveButton = nullptr;
};

// Static because it runs while the constructor's arguments are evaluated, before the base class
// and the members exist. The list is left without rows here; the first redraw() fills it.
CleaningPlanSettingsDialog::Parts CleaningPlanSettingsDialog::makeParts(const P4VCleaningPlanDraft &draft)
{
    Parts parts;
    parts.body = new QWidget;
    auto *column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(12));
    const QColor muted = p4vWithOpacity(p4vInk(), 0.6);
    column->addWidget(p4vHygieneDialogLabel(introText(), 14, muted, parts.body));
    if (draft.elements().empty()) {
        parts.empty = p4vHygieneDialogLabel(emptyText(), 14, muted, parts.body);
        column->addWidget(parts.empty);
    } else {
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("cleaningPlanRows"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, px(4), 0);
        rows->setSpacing(px(8));
        QScrollArea *scroll = p4vTransparentScrollArea(parts.body);
        scroll->setObjectName(QStringLiteral("cleaningPlanScroll"));
        scroll->setWidget(list);
        // The dialog's white shows through the rows (setWidget makes them paint their own).
        list->setAutoFillBackground(false);
        column->addWidget(scroll);
        parts.rows = list;
        parts.scroll = scroll;
    }
    parts.errorLabel = p4vHygieneErrorLabel(parts.body);
    column->addWidget(parts.errorLabel);
    parts.saveButton = p4vHygieneDialogButton(saveLabel(), p4vInk(), parts.body);
    column->addWidget(parts.saveButton);
    return parts;
}

// Delegates so that one set of parts serves twice: the base class needs the body for its frame,
// and the members need the pointers to the widgets inside it.
CleaningPlanSettingsDialog::CleaningPlanSettingsDialog(P4VCleaningPlanDraft draft,
                                                       std::function<void(CleaningPlanSettingsDialog *)> onSave,
                                                       QWidget *parent)
    : CleaningPlanSettingsDialog(makeParts(draft), draft, std::move(onSave), parent)
{
}

CleaningPlanSettingsDialog::CleaningPlanSettingsDialog(Parts parts, const P4VCleaningPlanDraft &draft,
                                                       std::function<void(CleaningPlanSettingsDialog *)> onSave,
                                                       QWidget *parent)
    : WhiteSiteDialog(p4vHygieneDialogFrame(title(), parts.body, 680, 700), parent), m_draft(draft), m_onSave(std::move(onSave)),
      m_rows(parts.rows), m_scroll(parts.scroll), m_empty(parts.empty), m_errorLabel(parts.errorLabel),
      m_saveButton(parts.saveButton)
{
    setObjectName(QStringLiteral("cleaningPlanSettingsDialog"));
    m_saveButton->setOnTapAction([this] { save(); });
    p4vSetDialogMainAction(m_saveButton);
    if (m_scroll)
        m_scroll->installEventFilter(this);
    redraw();
}

// A new width can wrap a name differently and so change the height the rows need. The event is
// still passed on after the fit.
bool CleaningPlanSettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll && event->type() == QEvent::Resize)
        fitRows();
    return WhiteSiteDialog::eventFilter(watched, event);
}

void CleaningPlanSettingsDialog::fitRows()
{
    // The rows' own height at the width they get, scrolling beyond 430.
    QLayout *rows = m_rows ? m_rows->layout() : nullptr;
    if (!rows)
        return;
    // Qt gives a child widget that no layout has sized yet a width of 100. At a scale of 1 that is
    // not above the limit, so the rows are measured at 600 instead of being wrapped far too
    // narrowly.
    const int width = m_scroll->width() > px(100) ? m_scroll->width() : px(600);
    const int height = rows->hasHeightForWidth() ? rows->totalHeightForWidth(width) : rows->totalSizeHint().height();
    // Rows needing 300 get 300 and do not scroll; rows needing 900 get 430 and scroll.
    const int fitted = std::min(height, px(kRowsHeight));
    // Setting the height sends another Resize, which returns here through the event filter; the
    // comparison ends that round trip once the height fits.
    if (m_scroll->height() != fitted)
        m_scroll->setFixedHeight(fitted);
}

QString CleaningPlanSettingsDialog::emptyLineText() const
{
    return m_empty ? m_empty->text() : QString();
}

// Picks are ignored during a save, so the draft stays as it was when handed to the callback. The
// redraw replaces the very field the pick came from.
void CleaningPlanSettingsDialog::choose(const QString &element, const QVariant &minutes)
{
    if (m_saving || !minutes.isValid())
        return;
    m_draft.choose(element, minutes.toLongLong());
    redraw();
}

void CleaningPlanSettingsDialog::save()
{
    if (m_saving)
        return;
    // Set before the callback runs, so that a second tap returns at the check above, and the
    // redraw shows the locked rows before the save starts.
    m_saving = true;
    m_errorText.clear();
    redraw();
    // The local copy keeps the callable alive through the call even if the callback destroys the
    // dialog and m_onSave with it. For the same reason no member is used after the call.
    const auto onSave = m_onSave;
    if (onSave)
        onSave(this);
}

void CleaningPlanSettingsDialog::saveFailed(const QString &message)
{
    m_saving = false;
    m_errorText = message;
    redraw();
}

void CleaningPlanSettingsDialog::redraw()
{
    // The rows again: a row's choices follow the values held (the extra choice of a value that
    // is not offered), and two rows of one name show one value.
    if (m_rows) {
        auto *rows = static_cast<QVBoxLayout *>(m_rows->layout());
        // takeAt() hands over the layout item but not its widget, so the two are released
        // separately; the closing stretch has no widget and only its item is deleted.
        while (QLayoutItem *item = rows->takeAt(0)) {
            if (QWidget *old = item->widget()) {
                // The old row remains a child of the list until the event loop deletes it, and
                // would be drawn among the new rows if it were not hidden.
                old->hide();
                // Later: the change may come from one of these fields.
                old->deleteLater();
            }
            delete item;
        }
        // The old pointers lead to fields about to be deleted. Callers of choices() must likewise
        // fetch them again after a redraw.
        m_choices.clear();
        std::function<void(const QString &, const QVariant &)> onChanged;
        // During a save the callback stays empty, which makes p4vCleanPlanSettingRow() disable the
        // dropdowns.
        if (!m_saving)
            onChanged = [this](const QString &element, const QVariant &minutes) { choose(element, minutes); };
        for (const P4VCleaningPlanElement &element : m_draft.elements()) {
            ModalDropdownField *choice = nullptr;
            rows->addWidget(p4vCleanPlanSettingRow(element, m_draft, onChanged, &choice));
            m_choices.push_back(choice);
        }
        rows->addStretch(1);
        fitRows();
    }
    p4vShowHygieneError(m_errorLabel, m_errorText);
    p4vSetHygieneButton(m_saveButton, m_saving, saveLabel(), [this] { save(); });
}
