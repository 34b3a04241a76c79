#pragma once
// `_SettingsSectionCard` and `_SettingsAddButton`: the titled card of a settings section and the
// "add" action of its header.

#include <functional>

#include <QWidget>

#include "core/buttons.h"
#include "core/cards.h"

class PageTitle;

// A card header action with the plus icon; without a callback it is shown disabled.
class SettingsAddButton : public CardHeaderAction {
    Q_OBJECT
public:
    static constexpr char32_t kAddIcon = 0xE01E;
    SettingsAddButton(std::function<void()> onTap, const QString &label, QWidget *parent = nullptr);
};

// A standard card, 10 px inside, holding the title (with an optional action beside it), a 2 px
// rule in the outline colour, then the section's content.
class SettingsSectionCard : public P4VCard {
    Q_OBJECT
public:
    SettingsSectionCard(const QString &title, QWidget *child, QWidget *action = nullptr, QWidget *parent = nullptr);

    PageTitle *titleLabel() const { return m_title; }
    QWidget *action() const { return m_action; }
    QWidget *body() const { return m_body; }

private:
    PageTitle *m_title = nullptr;
    QWidget *m_action = nullptr;
    QWidget *m_body = nullptr;
};
