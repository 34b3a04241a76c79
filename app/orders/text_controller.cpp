/*
 * Keeps a text and its selection in step with a line edit in both directions. A call to setValue()
 * emits changed(), which makes show() write into the field; typing comes back through textEdited,
 * and cursor or selection moves through a separate handler. Two guards stop the echo: setValue()
 * ignores an equal value, and m_showing mutes the field's handlers while show() writes.
 */
#include "orders/text_controller.h"

#include <algorithm>

#include <QLineEdit>
#include <QPointer>

P4VTextController::P4VTextController(const QString &text, QObject *parent) : QObject(parent)
{
    m_value.text = text;
}

void P4VTextController::setText(const QString &text)
{
    // The -1 pair marks the selection as unknown, so show() leaves the cursor alone.
    setValue(P4VTextValue{text, -1, -1});
}

void P4VTextController::setValue(const P4VTextValue &value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit changed();
}

namespace {

P4VTextValue valueOf(const QLineEdit *edit)
{
    P4VTextValue value{edit->text(), edit->cursorPosition(), edit->cursorPosition()};
    if (edit->hasSelectedText()) {
        const int start = edit->selectionStart();
        const int end = start + edit->selectionLength();
        // The cursor sits at the moving end of the selection, so the base is the opposite end.
        // With characters 0 to 2 selected and the cursor at 2, base is 0 and extent is 2.
        value.selectionBase = value.selectionExtent == start ? end : start;
    }
    return value;
}

} // namespace

void P4VTextController::show(QLineEdit *edit)
{
    m_showing = true;
    // Setting an identical text would still move the cursor to the end.
    if (edit->text() != m_value.text)
        edit->setText(m_value.text);
    if (m_value.hasValidSelection()) {
        const int size = int(m_value.text.size());
        // The stored positions may lie beyond the text, so they are held within it.
        const int base = std::clamp(m_value.selectionBase, 0, size);
        const int extent = std::clamp(m_value.selectionExtent, 0, size);
        if (base == extent)
            edit->setCursorPosition(extent);
        else
            edit->setSelection(base, extent - base);
    }
    m_showing = false;
}

void P4VTextController::bind(QLineEdit *edit, std::function<void(const QString &text)> onEdited)
{
    show(edit);
    QPointer<QLineEdit> field(edit);
    connect(this, &P4VTextController::changed, edit, [this, field] {
        if (field)
            show(field);
    });
    // textEdited fires for user edits but not for setText(), so onEdited does not run for keypad
    // changes.
    connect(edit, &QLineEdit::textEdited, this, [this, field, onEdited](const QString &) {
        if (!field || m_showing)
            return;
        setValue(valueOf(field));
        if (onEdited)
            onEdited(m_value.text);
    });
    // A selection made in the field counts while the field has focus; losing the focus clears
    // the field's selection but not the controller's.
    auto follow = [this, field] {
        if (field && field->hasFocus() && !m_showing)
            m_value = valueOf(field);
    };
    connect(edit, &QLineEdit::cursorPositionChanged, this, follow);
    connect(edit, &QLineEdit::selectionChanged, this, follow);
}
