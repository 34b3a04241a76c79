/*
 * Builds the titled card of a settings section and the add button for its header. The card fills
 * one column from top to bottom, with the header row, the painted rule and then the content, and
 * hands that column to the P4VCard base as the last step. The action and the content are optional.
 */
#include "core/settings_section_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/page_title.h"
#include "core/theme.h"

namespace {

// The 2 px rule under a section's header.
class SectionRule : public QWidget {
public:
    explicit SectionRule(QWidget *parent = nullptr) : QWidget(parent)
    {
        // At least 1 px, so the rule does not vanish at a small display scale.
        setFixedHeight(std::max(1, p4vScaledPx(2)));
        // paintEvent reads the theme each time, so a repaint is enough to pick up the new outline
        // colour.
        p4vOnThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), p4vTheme().outline);
    }
};

CardHeaderAction::Options addOptions(std::function<void()> onTap, const QString &label)
{
    CardHeaderAction::Options options;
    options.onTap = std::move(onTap);
    options.icon = p4vOutlineIcon(SettingsAddButton::kAddIcon);
    options.label = label;
    options.iconSize = 18; // with desktop controls
    return options;
}

} // namespace

SettingsAddButton::SettingsAddButton(std::function<void()> onTap, const QString &label, QWidget *parent)
    : CardHeaderAction(addOptions(std::move(onTap), label), parent)
{
    // onTap has been moved into the base by now, so the base is asked whether there is a callback.
    setEnabled(hasOnTap());
}

SettingsSectionCard::SettingsSectionCard(const QString &title, QWidget *child, QWidget *action, QWidget *parent)
    : P4VCard(nullptr, parent), m_action(action), m_body(child)
{
    auto *column = new QWidget();
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(p4vScaledMargins(10));
    layout->setSpacing(0);

    auto *header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(p4vScaledPx(8));
    P4VTextStyle style;
    style.size = 18;
    style.weight = kP4VRegularWeight;
    m_title = new PageTitle(title, style);
    // The stretch gives the title the spare width and pushes the action to the far end.
    header->addWidget(m_title, 1);
    if (action)
        header->addWidget(action, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    layout->addSpacing(p4vScaledPx(10));
    layout->addWidget(new SectionRule());
    layout->addSpacing(p4vScaledPx(10));
    if (child)
        layout->addWidget(child);
    // A card stretched to its row's height keeps its content at the top.
    layout->addStretch(1);
    setChild(column);
}
