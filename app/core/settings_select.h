#pragma once
// `_SettingsSelect`: the labelled choice field of the settings pages; a tap opens the modal
// select picker and a chosen value (also the current one) goes to the change callback.

#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

#include "core/dialogs.h"

class QLabel;

class SettingsSelect : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString value;
        QString label;
    };
    SettingsSelect(const QString &label, const QString &value, std::vector<Item> items,
                   std::function<void(const QString &)> onChanged, double height = 36,
                   Qt::Alignment textAlignment = Qt::AlignLeft, QWidget *parent = nullptr);

    // The value itself when an item has it or there is no item, else the first item's value.
    static QString effectiveValue(const QString &value, const std::vector<Item> &items);
    // The label of the first item holding the effective value with a label, else that value.
    static QString shownText(const QString &value, const std::vector<Item> &items);

    QString value() const { return m_value; }
    QString shownText() const { return shownText(m_value, m_items); }
    QLabel *label() const { return m_label; }
    QWidget *box() const { return m_box; }
    // Opens the picker as a tap does; nullptr without items.
    P4VDialogRoute *open();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_value;
    std::vector<Item> m_items;
    std::function<void(const QString &)> m_onChanged;
    double m_height;
    Qt::Alignment m_alignment;
    QLabel *m_label = nullptr;
    QWidget *m_box = nullptr;
};
