#pragma once
// One line of plain text drawn at its font, shrunk as a whole (never enlarged) when the width
// it is given is narrower than the text: big figures and references that must stay whole.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class P4VFittedText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    P4VFittedText(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // The factor the text is drawn at in the current width (1: its own size).
    double scale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
