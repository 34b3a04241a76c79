#pragma once
// `_SettingsSelect`: the labelled choice field of the settings pages; a tap opens the modal
// select picker and a chosen value (also the current one) goes to the change callback.

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "core/dialogs.h"

class QLabel;

class SettingsSelect : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString value;
        double height = 36;
        std::vector<P4VModalSelectItem> items; // text values
        std::function<void(const QString &value)> onChanged;
        std::optional<Qt::Alignment> alignment;
        QWidget *trailing = nullptr;
    };
    explicit SettingsSelect(Options options, QWidget *parent = nullptr);

    QString value() const { return m_options.value; }
    // The value itself when an item has it or there is no item, else the first item's value.
    QString effectiveValue() const;
    // The label of the first item holding the effective value with a label, else that value.
    QString shownText() const;
    const std::vector<P4VModalSelectItem> &items() const { return m_options.items; }
    QLabel *label() const { return m_label; }
    QWidget *box() const { return m_box; }
    // Opens the picker as a tap does; nullptr without items.
    P4VDialogRoute *open();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Options m_options;
    QLabel *m_label = nullptr;
    QWidget *m_box = nullptr;
};
