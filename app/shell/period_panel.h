#pragma once
// The body of the shell's "Période" dialogs (orders and losses): the three quick choices, the two
// day tiles that open the date picker, and "Appliquer", which closes the dialog with true. The
// selection is shared with the caller, who reads it once the dialog has closed.

#include <memory>

#include <QDate>
#include <QWidget>

#include <QCoroTask>

#include "shell/frame_rules.h"

class QVBoxLayout;

// Days the date picker offers.
inline const QDate kP4VPeriodPickerFirstDay{2020, 1, 1};
inline const QDate kP4VPeriodPickerLastDay{2100, 12, 31};
// The day the picker opens on: the day itself, held within the picker's days (an invalid day
// opens on the first one).
QDate p4vPeriodPickerInitialDay(const QDate &day);

// The standard white "Période" dialog holding the panel.
QWidget *p4vPeriodDialog(std::shared_ptr<P4VPeriodSelection> selection, QDate anchor, const QString &objectName);

class P4VPeriodPanel : public QWidget {
    Q_OBJECT
public:
    // anchor: the business day the quick choices count back from.
    P4VPeriodPanel(std::shared_ptr<P4VPeriodSelection> selection, QDate anchor, const QString &objectName);

private:
    void rebuildRows();
    QCoro::Task<> pickDay(bool isStart);

    std::shared_ptr<P4VPeriodSelection> m_selection;
    QDate m_anchor;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_rows = nullptr;
};
