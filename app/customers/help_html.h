#pragma once
// Help answers: the server's HTML fragments drawn natively. The fragment is parsed with libxml2's
// HTML parser (no network, no script engine) and rebuilt through QTextCursor from an allow-list of
// text tags; buttons become chips and SVGs icons of the outline font (inline objects), images
// become blocks loaded by the shared image loader. The document loads no resource itself.

#include <memory>
#include <vector>

#include <QColor>
#include <QList>
#include <QString>
#include <QTextObjectInterface>
#include <QWidget>

class QTextDocument;
struct P4VTheme;

namespace p4v::help {

// `_P4VHelpHtmlTone`.
enum class Tone { neutral, success, warning, danger };

// What the tag handlers read of an element.
struct Element {
    QList<std::pair<QString, QString>> attributes; // in document order
    QString innerHtml;
    QString textContent;
    QString attribute(const QString &name) const;
    bool hasAttribute(const QString &name) const;
};

// `_p4vHelpHtmlRaw`: "name value" of every attribute, the inner HTML, lower-cased.
QString raw(const Element &element);
Tone tone(const Element &element);
QColor toneColor(Tone tone, const P4VTheme &theme);
// A code point of the outline icon font; the first row of the table that holds wins.
char32_t icon(const Element &element);
bool hasVisibleBorder(const Element &element);
// Text content with white space runs made one space, trimmed.
QString elementText(const Element &element);
// The address of an img: src, else data-src when src is absent; trimmed.
QString imageSource(const Element &element);

// `_P4VHelpHtmlButton` and `_P4VHelpHtmlIcon` as they sit in the document.
struct Chip {
    QString text;
    char32_t icon = 0;
    Tone tone = Tone::neutral;
    bool hasVisibleBorder = false;
};
struct Icon {
    char32_t icon = 0;
    Tone tone = Tone::neutral;
};

// One answer: text documents with images between them, in order. An image entry has no document.
struct Segment {
    std::shared_ptr<QTextDocument> document;
    QString imageUrl; // http(s) only; empty: an image address that is not shown
};
std::vector<Segment> buildAnswer(const QString &html, const P4VTheme &theme);

// Chips and icons of a document (QTextFormat::UserObject + 1 and + 2).
inline constexpr int kChipObject = 0x1001;
inline constexpr int kIconObject = 0x1002;
Chip chipAt(const QTextFormat &format);
Icon iconAt(const QTextFormat &format);

class ObjectPainter : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit ObjectPainter(QObject *parent = nullptr) : QObject(parent) {}
    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;
};

} // namespace p4v::help

// The answer drawn: text blocks and images, at the full width it is given. Taps do nothing.
class HelpHtmlView : public QWidget {
    Q_OBJECT
public:
    explicit HelpHtmlView(const QString &html, QWidget *parent = nullptr);
    // The answer's text as drawn (chips as their labels), for readers and tests.
    QString plainText() const;
    const std::vector<p4v::help::Segment> &segments() const { return m_segments; }

private:
    void rebuild();

    QString m_html;
    std::vector<p4v::help::Segment> m_segments;
};
