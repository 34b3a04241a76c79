#pragma once
// `_LabelWithParent`: a rayon's name after its parent's name, on one line: the parent label, a
// separator chevron and the label, each cut with an ellipsis when the line is too short. With an
// empty parent label the label stands alone. Used by the select picker's rows and by the select
// fields of the catalogue editors.

#include <optional>

#include <QString>
#include <QWidget>

#include "core/theme.h"

class QPainter;

// Paints the line into rect (vertically centred) with font and colour; the separator is 14
// logical pixels. alignment: its horizontal part places the whole line.
void p4vPaintLabelWithParent(QPainter &painter, const QRectF &rect, const QString &label, const QString &parentLabel,
                             const QFont &font, const QColor &color, Qt::Alignment alignment = Qt::AlignLeft);

class LabelWithParent : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString label READ label)
    Q_PROPERTY(QString parentLabel READ parentLabel)
public:
    // alignment: none for the toolkit's default (the start).
    LabelWithParent(const QString &label, const QString &parentLabel, const P4VTextStyle &style,
                    std::optional<Qt::Alignment> alignment = std::nullopt, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QString parentLabel() const { return m_parentLabel; }
    // The line as read aloud: "parent › label", or the label alone.
    QString spokenText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont font() const;
    QColor color() const;

    QString m_label;
    QString m_parentLabel;
    P4VTextStyle m_style;
    Qt::Alignment m_alignment;
};
