/*
 * Builds the shared form controls by filling an options struct or a layout and returning a new
 * object. None of them gets a parent here, so the caller owns the result until it is placed in a
 * layout or under a parent widget. Callbacks and item lists are taken by value and moved on, so
 * nothing refers back to the caller's arguments.
 */
#include "settings/business_card_parts.h"

#include <QHBoxLayout>

#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/settings_kit.h"

namespace settings {

SettingsField *formField(const QString &label, Qt::InputMethodHints keyboard, P4VTextInputFormatters formatters,
                         const QString &hint)
{
    SettingsField::Options options;
    options.label = label;
    options.keyboard = keyboard;
    options.formatters = std::move(formatters);
    options.hint = hint;
    return new SettingsField(options);
}

SettingsSelect *formSelect(const QString &label, std::vector<P4VModalSelectItem> items,
                           std::function<void(const QString &value)> onChanged)
{
    SettingsSelect::Options options;
    options.label = label;
    options.height = 36;
    options.items = std::move(items);
    options.onChanged = std::move(onChanged);
    return new SettingsSelect(options);
}

QHBoxLayout *shareRow(const QList<QWidget *> &widgets, double gap, const QList<int> &shares, Qt::Alignment alignment)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(gap));
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        // Widths come from the shares alone, not from what each control would like.
        QSizePolicy policy = widgets[i]->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        widgets[i]->setSizePolicy(policy);
        // A missing share counts as 1, so three widgets with shares {2, 1} split the width 2:1:1,
        // and an empty list gives equal widths.
        row->addWidget(widgets[i], i < shares.size() ? shares[i] : 1, alignment);
    }
    return row;
}

CardHeaderAction *retryButton(std::function<void()> onTap)
{
    // The caller decides when to show the button and what a tap reloads.
    CardHeaderAction::Options retry;
    retry.icon = p4vOutlineIcon(0xE056); // refresh
    retry.label = QString::fromUtf16(u"Réessayer");
    retry.borderColor = QColor(Qt::transparent);
    retry.onTap = std::move(onTap);
    auto *button = new CardHeaderAction(retry);
    button->setText(retry.label);
    return button;
}

} // namespace settings
