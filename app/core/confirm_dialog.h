#pragma once
// The standard question before a step that cannot be undone: a title and two buttons, the first
// answering no, the second yes. Dismissing it answers no.

#include <QCoroTask>
#include <QString>
#include <QWidget>

class P4VConfirmDialog : public QWidget {
    Q_OBJECT
public:
    P4VConfirmDialog(const QString &title, const QString &cancelLabel, const QString &confirmLabel,
                     QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Shows the question as a standard dialog; true only when the second button was pressed.
QCoro::Task<bool> p4vConfirm(QWidget *context, QString title, QString cancelLabel, QString confirmLabel);
