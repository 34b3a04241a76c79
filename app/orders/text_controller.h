#pragma once
// A text with its selection, shared by a field and the keypad that edits it. The selection
// outlives the field's focus, so a keypad tap can still replace what was selected.

#include <functional>

#include <QObject>
#include <QString>

#include "orders/rules/money_entry.h"

class QLineEdit;

class P4VTextController : public QObject {
    Q_OBJECT
public:
    explicit P4VTextController(const QString &text = {}, QObject *parent = nullptr);

    const P4VTextValue &value() const { return m_value; }
    QString text() const { return m_value.text; }
    // A new text without a known selection.
    void setText(const QString &text);
    void setValue(const P4VTextValue &value);

    // Keeps the field and this controller in step: the field shows the controller's value, and
    // what a person types or selects in the field comes back here; onEdited runs after each
    // typed change.
    void bind(QLineEdit *edit, std::function<void(const QString &text)> onEdited = {});

signals:
    void changed();

private:
    void show(QLineEdit *edit);
    P4VTextValue m_value;
    bool m_showing = false;
};
