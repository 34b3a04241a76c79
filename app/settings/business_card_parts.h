#pragma once
// Small builders the cards of the business settings share: a text field, a choice field, a row of
// controls sharing its width and the retry action.

#include <functional>
#include <vector>

#include <QList>
#include <QString>

#include "core/dialogs.h"
#include "core/settings_rules.h"

class CardHeaderAction;
class QHBoxLayout;
class QWidget;
class SettingsField;
class SettingsSelect;

namespace settings {

SettingsField *formField(const QString &label, Qt::InputMethodHints keyboard = Qt::ImhNone,
                         P4VTextInputFormatters formatters = {}, const QString &hint = {});
// A 36 px choice field.
SettingsSelect *formSelect(const QString &label, std::vector<P4VModalSelectItem> items,
                           std::function<void(const QString &value)> onChanged);
// The widgets side by side, gap (logical pixels) apart, with equal widths or the given shares.
QHBoxLayout *shareRow(const QList<QWidget *> &widgets, double gap, const QList<int> &shares = {},
                      Qt::Alignment alignment = {});
// The borderless "Réessayer" action with the refresh icon, beside a card's load error.
CardHeaderAction *retryButton(std::function<void()> onTap);

} // namespace settings
