#pragma once
// Plain text wrapped to its width, cut after a number of lines with "…", drawn with its own
// line height: the cart's titles, options and notes, and the totals' columns.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QTextLayout;

class P4VClampedText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    struct Style {
        QFont font;
        QColor color;
        int maxLines = 0;          // 0: as many as the text needs
        double lineHeight = 0;     // times the font size; 0: the font's own
        Qt::Alignment alignment = Qt::AlignLeft;
        bool wrap = true;          // false: one line per paragraph, cut at the width
    };
    P4VClampedText(const QString &text, Style style, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    const Style &style() const { return m_style; }
    // The lines drawn at the current width, the last one cut when the text goes on.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Line {
        QString text;
        double width = 0;
    };
    QList<Line> layoutLines(double width) const;
    double lineStep() const;

    QString m_text;
    Style m_style;
    // The lines of the last widths asked: layouts ask the same few widths many times.
    mutable QList<QPair<double, QList<Line>>> m_cachedLines;
};
