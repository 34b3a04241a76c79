/*
 * Turns a help answer's HTML into native Qt widgets. buildAnswer parses the text with libxml2 and
 * lets a Builder walk the body; the walk writes text into a QTextDocument through one cursor and
 * moves on to a fresh document at each image it accepts, which gives an ordered list of segments.
 * Buttons and SVGs become single placeholder characters whose format carries label, icon and tone,
 * and ObjectPainter reads those back when the document is measured and drawn. HelpHtmlView keeps
 * the HTML and the segments, and repeats the whole build on a theme change, since text colours are
 * written into the documents.
 */
#include "customers/help_html.h"

#include <cmath>
#include <functional>

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/network_image.h"
#include "core/theme.h"
#include "customers/support_kit.h"
#include "customers/support_rules.h"

namespace p4v::help {

namespace {

// Keys under which insertChip and insertIcon store their values in a character format, and from
// which chipAt and iconAt read them back. They start above QTextFormat::UserProperty so that they
// cannot collide with Qt's own properties.
enum Property {
    kText = QTextFormat::UserProperty + 1,
    kIcon,
    kTone,
    kBorder,
};

// Falls back to onSurface when the theme leaves onSurfaceVariant unset, so the text format gets a
// colour from the theme either way.
QColor mutedOf(const P4VTheme &theme)
{
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

// Null becomes an empty string, which elementOf relies on for attributes without a value. libxml2
// holds its strings as UTF-8.
QString fromXml(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

QString tagOf(const xmlNode *node)
{
    return fromXml(node->name).toLower();
}

// Dumps the children and not the node itself, so the element's own tag and attributes are absent
// here; raw() adds the attributes. htmlNodeDump appends, so the shared buffer is emptied before
// each child, or the second child would repeat the first.
QString innerHtmlOf(xmlDoc *doc, xmlNode *node)
{
    QString html;
    xmlBuffer *buffer = xmlBufferCreate();
    for (xmlNode *child = node->children; child; child = child->next) {
        xmlBufferEmpty(buffer);
        htmlNodeDump(buffer, doc, child);
        html += fromXml(xmlBufferContent(buffer));
    }
    xmlBufferFree(buffer);
    return html;
}

// Copies what the tag handlers need into Qt strings, so an Element holds no pointer into the
// libxml2 tree.
Element elementOf(xmlDoc *doc, xmlNode *node)
{
    Element element;
    for (xmlAttr *attribute = node->properties; attribute; attribute = attribute->next) {
        // libxml2 allocates this string, so xmlFree has to release it. For <button disabled> the
        // value is null and the pair ("disabled", "") is stored, so hasAttribute() still finds the
        // name.
        xmlChar *value = xmlNodeListGetString(doc, attribute->children, 1);
        element.attributes.append({fromXml(attribute->name).toLower(), fromXml(value)});
        xmlFree(value);
    }
    element.innerHtml = innerHtmlOf(doc, node);
    xmlChar *content = xmlNodeGetContent(node);
    element.textContent = fromXml(content);
    xmlFree(content);
    return element;
}

// The match is case-sensitive and raw() lower-cases its text, so fragments must be written in
// lower case.
bool contains(const QString &raw, const char *fragment)
{
    return raw.contains(QLatin1String(fragment));
}

bool containsAny(const QString &raw, std::initializer_list<const char *> fragments)
{
    for (const char *fragment : fragments)
        if (contains(raw, fragment))
            return true;
    return false;
}

// Elements whose content never reaches the answer.
bool dropped(const QString &tag)
{
    // walk() skips the whole subtree of these tags. A tag that is unknown to the walk still has
    // its children visited, so an element loses its text only by being listed here. Names are
    // lower case to match tagOf.
    static const QStringList tags = {QStringLiteral("script"), QStringLiteral("style"),  QStringLiteral("iframe"),
                                     QStringLiteral("object"), QStringLiteral("embed"),  QStringLiteral("form"),
                                     QStringLiteral("input"),  QStringLiteral("select"), QStringLiteral("textarea"),
                                     QStringLiteral("head"),   QStringLiteral("title"),  QStringLiteral("noscript"),
                                     QStringLiteral("template"), QStringLiteral("link"), QStringLiteral("meta"),
                                     QStringLiteral("frame"),  QStringLiteral("frameset"), QStringLiteral("applet"),
                                     QStringLiteral("audio"),  QStringLiteral("video"),  QStringLiteral("canvas")};
    return tags.contains(tag);
}

bool blockTag(const QString &tag)
{
    // These tags begin and end a paragraph in walk(). Table cells are not among them, so the cells
    // of one row share a paragraph.
    static const QStringList tags = {
        QStringLiteral("p"),  QStringLiteral("div"), QStringLiteral("section"), QStringLiteral("article"),
        QStringLiteral("ul"), QStringLiteral("ol"),  QStringLiteral("li"),      QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"),  QStringLiteral("h4"),      QStringLiteral("h5"),
        QStringLiteral("h6"), QStringLiteral("blockquote"), QStringLiteral("pre"), QStringLiteral("table"),
        QStringLiteral("tr"), QStringLiteral("header"), QStringLiteral("footer"), QStringLiteral("hr")};
    return tags.contains(tag);
}

// Builds the segments through QTextCursor, one document per run of text between images.
class Builder {
public:
    // The theme is held by reference and must outlive the builder. The first document is opened
    // here, so the cursor is valid before walk() runs.
    explicit Builder(const P4VTheme &theme) : m_theme(theme) { startDocument(); }

    // Call it once, after the last walk(): it stores the document still open and moves the
    // segments out, leaving the builder spent.
    std::vector<Segment> finish()
    {
        closeDocument();
        return std::move(m_segments);
    }

    // Visits the children of parent in document order and recurses into ordinary elements. The
    // format is passed down by value semantics: each element changes its own copy, so bold or
    // underline ends with the element that set it. Comments and other node types are skipped.
    void walk(xmlDoc *doc, xmlNode *parent, const QTextCharFormat &format)
    {
        for (xmlNode *node = parent->children; node; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                text(fromXml(node->content), format);
                continue;
            }
            if (node->type != XML_ELEMENT_NODE)
                continue;
            const QString tag = tagOf(node);
            if (dropped(tag))
                continue;
            // A button is taken whole and its children are not walked. An SVG inside it is
            // therefore no separate icon; it reaches the chip through the inner HTML that icon()
            // searches.
            if (tag == QLatin1String("button")) {
                const Element element = elementOf(doc, node);
                const Chip chip{elementText(element), icon(element), tone(element), hasVisibleBorder(element)};
                insertChip(chip, format);
                continue;
            }
            if (tag == QLatin1String("svg")) {
                const Element element = elementOf(doc, node);
                insertIcon(Icon{icon(element), tone(element)}, format);
                continue;
            }
            if (tag == QLatin1String("img")) {
                image(imageSource(elementOf(doc, node)));
                continue;
            }
            // A line separator breaks the line within the same paragraph. m_space is set so that
            // white space after the break does not indent the new line. m_empty stays as it was,
            // so a document holding nothing but breaks is discarded.
            if (tag == QLatin1String("br")) {
                flushBlock();
                m_cursor.insertText(QString(QChar::LineSeparator), format);
                m_space = true;
                continue;
            }
            // Headings h1 to h6 are recognised by shape, an h followed by a digit, and get weight
            // but no larger size.
            QTextCharFormat inner = format;
            if (tag == QLatin1String("b") || tag == QLatin1String("strong") || (tag.size() == 2 && tag[0] == u'h'
                                                                                && tag[1].isDigit()))
                inner.setFontWeight(QFont::DemiBold);
            else if (tag == QLatin1String("i") || tag == QLatin1String("em"))
                inner.setFontItalic(true);
            else if (tag == QLatin1String("u"))
                inner.setFontUnderline(true);
            else if (tag == QLatin1String("a")) {
                inner.setForeground(m_theme.onSurface);
                inner.setFontUnderline(true);
            }
            // A block element asks for a paragraph break both before and after its content, so
            // text beside it on either side is separated. Nested blocks ask repeatedly, but the
            // requests merge into one pending break.
            const bool block = blockTag(tag);
            if (block)
                newBlock();
            // The bullet is written directly, so the pending break has to be flushed first or it
            // would land on the previous paragraph. It leaves m_empty alone: a bullet with no
            // content does not by itself make a segment.
            if (tag == QLatin1String("li")) {
                flushBlock();
                m_cursor.insertText(QStringLiteral("• "), inner);
                m_space = true;
            }
            walk(doc, node, inner);
            if (block)
                newBlock();
        }
    }

    // The starting format of the walk; inline tags refine copies of it.
    QTextCharFormat baseFormat() const
    {
        QTextCharFormat format;
        format.setFont(p4vFont(13, kP4VRegularWeight));
        format.setForeground(mutedOf(m_theme));
        return format;
    }

private:
    // Opens a fresh document and resets the state that describes it. The margin is zero so that
    // text lines up with the widget's edge, and the 140 % line height passes to later paragraphs
    // because flushBlock copies the block format.
    void startDocument()
    {
        m_document = std::make_shared<QTextDocument>();
        m_document->setDocumentMargin(0);
        m_document->setDefaultFont(p4vFont(13, kP4VRegularWeight));
        m_document->setUndoRedoEnabled(false);
        m_cursor = QTextCursor(m_document.get());
        QTextBlockFormat block;
        block.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
        m_cursor.setBlockFormat(block);
        m_space = true;
        m_empty = true;
        m_pendingBlock = false;
    }

    // A document without content is dropped, so white space between two images produces no blank
    // text segment between them.
    void closeDocument()
    {
        if (!m_empty)
            m_segments.push_back({m_document, {}});
    }

    // A block starts when content follows, so that no empty block trails the answer.
    void newBlock()
    {
        // A block's length counts its separator, so 1 means an empty paragraph. In
        // <div><p>a</p></div> the opening tags find it empty and request nothing; both closing
        // tags set the same flag.
        if (m_cursor.block().length() > 1) {
            m_pendingBlock = true;
            m_space = true;
        }
    }

    // Must precede anything inserted at the cursor, otherwise the new content joins the paragraph
    // before the break.
    void flushBlock()
    {
        if (m_pendingBlock)
            m_cursor.insertBlock(m_cursor.blockFormat());
        m_pendingBlock = false;
    }

    // Collapses white space as a browser does, across node borders too, since m_space survives
    // between calls. At the start of a paragraph "  Hello \n world " becomes "Hello world ", and a
    // space opening the next node is then dropped.
    void text(const QString &content, const QTextCharFormat &format)
    {
        QString out;
        for (const QChar c : content) {
            if (c.isSpace()) {
                if (!m_space)
                    out.append(u' ');
                m_space = true;
            } else {
                out.append(c);
                m_space = false;
            }
        }
        // Indentation between block tags ends here, before flushBlock, so it cannot create an
        // empty paragraph.
        if (out.isEmpty())
            return;
        flushBlock();
        m_cursor.insertText(out, format);
        m_empty = false;
    }

    // Stores the chip as one object replacement character. Its object type sends measuring and
    // drawing to ObjectPainter, and the properties carry the chip's data. The tone is kept instead
    // of a colour, so the colour is looked up when painting.
    void insertChip(const Chip &chip, const QTextCharFormat &around)
    {
        QTextCharFormat format = around;
        format.setObjectType(kChipObject);
        format.setProperty(kText, chip.text);
        format.setProperty(kIcon, uint(chip.icon));
        format.setProperty(kTone, int(chip.tone));
        format.setProperty(kBorder, chip.hasVisibleBorder);
        format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        flushBlock();
        m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
        // A chip counts as visible content: a space after it is kept, and a document with just a
        // chip is not empty.
        m_space = false;
        m_empty = false;
    }

    void insertIcon(const Icon &glyph, const QTextCharFormat &around)
    {
        QTextCharFormat format = around;
        format.setObjectType(kIconObject);
        format.setProperty(kIcon, uint(glyph.icon));
        format.setProperty(kTone, int(glyph.tone));
        format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        flushBlock();
        m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
        m_space = false;
        m_empty = false;
    }

    // An address that is refused returns before the document is closed, so the text around it
    // stays in one segment. A relative address such as "/a.png" has no host and is refused too.
    void image(const QString &source)
    {
        if (source.isEmpty())
            return;
        // Only web addresses; the document itself never loads anything.
        const QUrl url(source);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return;
        // The order fixes the sequence of segments: text before the image, the image, then a new
        // document for what follows.
        closeDocument();
        m_segments.push_back({nullptr, url.toString(QUrl::FullyEncoded)});
        startDocument();
    }

    const P4VTheme &m_theme;
    std::vector<Segment> m_segments;
    std::shared_ptr<QTextDocument> m_document;
    QTextCursor m_cursor;
    bool m_space = true;
    bool m_empty = true;
    bool m_pendingBlock = false;
};

// Shared by intrinsicSize and drawObject, so the chip is drawn with the same font it was measured
// with.
struct ChipGeometry {
    QFont font;
    double height = 0;
    double textWidth = 0;
};

ChipGeometry chipGeometry(const Chip &chip)
{
    ChipGeometry geometry;
    geometry.font = p4vFont(13, kP4VRegularWeight);
    const QFontMetricsF metrics(geometry.font);
    // The taller of the 15-unit icon and the text line, plus 8 units of padding in total.
    geometry.height = std::max(p4vScaled(15), metrics.height()) + p4vScaled(8);
    geometry.textWidth = chip.text.isEmpty() ? 0 : metrics.horizontalAdvance(chip.text);
    return geometry;
}

} // namespace

// The first attribute with that name wins. A missing one and an empty one both give an empty
// string; hasAttribute tells them apart.
QString Element::attribute(const QString &name) const
{
    for (const auto &[key, value] : attributes)
        if (key == name)
            return value;
    return QString();
}

bool Element::hasAttribute(const QString &name) const
{
    for (const auto &entry : attributes)
        if (entry.first == name)
            return true;
    return false;
}

// For an svg with class "truck" and one path this starts with "class truck " and goes on with the
// path's markup. The element's own attributes appear without = or quotes, so a fragment such as
// points="..." is meant to match the markup of its children.
QString raw(const Element &element)
{
    QStringList parts;
    for (const auto &[name, value] : element.attributes)
        parts.append(name + QLatin1Char(' ') + value);
    return (parts.join(QLatin1Char(' ')) + QLatin1Char(' ') + element.innerHtml).toLower();
}

// The tests run from most to least severe, so an element that mentions both "danger" and "warning"
// is danger. Class names, styles and the label all count, since raw() contains them.
Tone tone(const Element &element)
{
    const QString text = raw(element);
    if (contains(text, "danger"))
        return Tone::danger;
    if (contains(text, "warning"))
        return Tone::warning;
    if (contains(text, "success"))
        return Tone::success;
    return Tone::neutral;
}

QColor toneColor(Tone tone, const P4VTheme &theme)
{
    switch (tone) {
    case Tone::success:
        return support::green();
    case Tone::warning:
        return support::orange();
    case Tone::danger:
        return support::red();
    case Tone::neutral:
        break;
    }
    return theme.onSurface;
}

// Tests run from top to bottom and the first match decides, so moving a row can change the icon of
// elements that match several. Names are tried along with pieces of SVG geometry, for drawings
// that carry no name. An element that matches nothing gets 0xE01D.
char32_t icon(const Element &element)
{
    const QString r = raw(element);
    if (contains(r, "plus-circle")
        || (contains(r, "circle cx=\"12\"") && contains(r, "x1=\"12\" y1=\"8\"") && contains(r, "x1=\"8\" y1=\"12\"")))
        return 0xE01E;
    // The geometry fragments must keep this spelling: double quotes, lower case and attributes in
    // exactly this order, because they are compared with serialised markup as plain text.
    if (containsAny(r, {"printer", "points=\"6 9 6 2 18 2 18 9\"", "x=\"6\" y=\"14\" width=\"12\" height=\"8\""}))
        return 0xE053;
    if (containsAny(r, {"file-text", "m14 2h6a2"}))
        return 0xE030;
    if (containsAny(r, {"calendar", "x=\"3\" y=\"4\" width=\"18\" height=\"18\"", "x1=\"3\" y1=\"10\" x2=\"21\" y2=\"10\""}))
        return 0xE012;
    if (containsAny(r, {"home", "m3 9l9-7 9 7", "points=\"9 22 9 12 15 12 15 22\""}))
        return 0xE036;
    if (contains(r, "truck"))
        return 0xE071;
    if (contains(r, "gift"))
        return 0xE032;
    if (contains(r, "credit-card"))
        return 0xE023;
    if (contains(r, "x-circle"))
        return 0xE01F;
    // The attribute is compared as a whole, since a lone "x" searched for in the raw text would
    // match coordinates and many ordinary words. The drawn form needs both of its line starts.
    if (element.attribute(QStringLiteral("data-p4v-icon")) == QLatin1String("x")
        || (contains(r, "x1=\"18\" y1=\"6\"") && contains(r, "x1=\"6\" y1=\"6\"")))
        return 0xE077;
    if (contains(r, "check"))
        return 0xE016;
    if (contains(r, "lock"))
        return 0xE03D;
    return 0xE01D;
}

bool hasVisibleBorder(const Element &element)
{
    // Anchored to the start or a semicolon and followed by a colon, so border-radius and
    // border-color do not match. "border: 1px solid red" captures "1px solid red", which is
    // visible; "border:none" is not.
    static const QRegularExpression declaration(QStringLiteral("(^|;)\\s*border\\s*:\\s*([^;\"]+)"));
    static const QRegularExpression invisible(QStringLiteral("^(0|0px|none|transparent)\\b"));
    const QString style = element.attribute(QStringLiteral("style")).toLower();
    const QRegularExpressionMatch match = declaration.match(style);
    if (!match.hasMatch())
        return false;
    // "border: ;" makes the pattern capture just the blank, so the value is empty after trimming
    // and counts as no border.
    const QString value = match.captured(2).trimmed();
    return !value.isEmpty() && !invisible.match(value).hasMatch();
}

QString elementText(const Element &element)
{
    return element.textContent.simplified();
}

QString imageSource(const Element &element)
{
    const QString source = element.hasAttribute(QStringLiteral("src")) ? element.attribute(QStringLiteral("src"))
                                                                        : element.attribute(QStringLiteral("data-src"));
    return source.trimmed();
}

// Returns an empty list when the parser yields no document or nothing in the body is kept.
std::vector<Segment> buildAnswer(const QString &html, const P4VTheme &theme)
{
    Builder builder(theme);
    const QByteArray bytes = html.toUtf8();
    // The encoding is stated because the bytes come from toUtf8(). RECOVER keeps going over broken
    // markup, NONET forbids network access, and the other two flags silence the parser's messages.
    xmlDoc *doc = htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
                                 HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER);
    if (doc) {
        // The parser supplies the html and body elements a fragment lacks, so the content is
        // looked for under body. The tree may be freed after the walk because the builder has
        // copied its strings.
        if (xmlNode *root = xmlDocGetRootElement(doc)) {
            for (xmlNode *part = root->children; part; part = part->next)
                if (part->type == XML_ELEMENT_NODE && tagOf(part) == QLatin1String("body"))
                    builder.walk(doc, part, builder.baseFormat());
        }
        xmlFreeDoc(doc);
    }
    return builder.finish();
}

// The reverse of insertChip. A property that is not set reads as empty, zero or false, which makes
// the tone neutral.
Chip chipAt(const QTextFormat &format)
{
    return Chip{format.stringProperty(kText), char32_t(format.property(kIcon).toUInt()),
                Tone(format.intProperty(kTone)), format.boolProperty(kBorder)};
}

Icon iconAt(const QTextFormat &format)
{
    return Icon{char32_t(format.property(kIcon).toUInt()), Tone(format.intProperty(kTone))};
}

// The text layout calls this to reserve room. An icon takes 15 units plus 2 on either side; the
// painter is registered for two object types, so what is not an icon is a chip.
QSizeF ObjectPainter::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    if (format.objectType() == kIconObject)
        return QSizeF(p4vScaled(15 + 4), p4vScaled(15));
    const Chip chip = chipAt(format);
    const ChipGeometry geometry = chipGeometry(chip);
    // Room for the border's width on both sides, so that the label never elides needlessly.
    double width = p4vScaled(2 + 7 + 15 + 7 + 2) + 2 * 1.2 + 1;
    // The gap and the label count only when there is a label. With scaling at 1 and a label 40.3
    // wide, the width is 33 + 3.4 + 5 + 41 = 82.4, and drawObject then has 44.2 for the text.
    if (!chip.text.isEmpty())
        width += p4vScaled(5) + std::ceil(geometry.textWidth);
    return QSizeF(width, geometry.height);
}

void ObjectPainter::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    // The theme is read at paint time, so chip and icon colours do not depend on the theme given
    // to buildAnswer.
    const P4VTheme &theme = p4vTheme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (format.objectType() == kIconObject) {
        const Icon glyph = iconAt(format);
        const QRectF box = rect.adjusted(p4vScaled(2), 0, -p4vScaled(2), 0);
        p4vPaintIcon(*painter, box, p4vOutlineIcon(glyph.icon), p4vScaled(15), toneColor(glyph.tone, theme));
        painter->restore();
        return;
    }
    const Chip chip = chipAt(format);
    const QColor color = toneColor(chip.tone, theme);
    // A toned chip is outlined in its tone. A neutral one uses the divider colour if the HTML gave
    // it a border, else onSurface with a thinner line.
    QColor border = color;
    if (chip.tone == Tone::neutral)
        border = chip.hasVisibleBorder ? theme.divider : theme.onSurface;
    const double borderWidth = chip.hasVisibleBorder ? 1.2 : 1.0;
    // Half the pen width is taken off because the stroke is centred on the path; without it the
    // outline would spill out of the reserved rectangle.
    const QRectF box = rect.adjusted(p4vScaled(2) + borderWidth / 2, borderWidth / 2, -p4vScaled(2) - borderWidth / 2,
                                     -borderWidth / 2);
    painter->setPen(QPen(border, borderWidth));
    painter->setBrush(theme.background);
    painter->drawRoundedRect(box, p4vScaled(8), p4vScaled(8));
    double x = box.left() + p4vScaled(7);
    p4vPaintIcon(*painter, QRectF(x, box.top(), p4vScaled(15), box.height()), p4vOutlineIcon(chip.icon), p4vScaled(15),
                 color);
    x += p4vScaled(15);
    if (!chip.text.isEmpty()) {
        x += p4vScaled(5);
        const ChipGeometry geometry = chipGeometry(chip);
        painter->setFont(geometry.font);
        painter->setPen(chip.tone == Tone::neutral ? theme.onSurface : color);
        const QRectF textBox(x, box.top(), box.right() - p4vScaled(7) - x + 1, box.height());
        painter->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetricsF(geometry.font).elidedText(chip.text, Qt::ElideRight, textBox.width()));
    }
    painter->restore();
}

} // namespace p4v::help

using namespace p4v::help;

namespace {

// One run of text of an answer.
class HelpTextBlock : public QWidget {
public:
    HelpTextBlock(std::shared_ptr<QTextDocument> document, QWidget *parent) : QWidget(parent), m_document(std::move(document))
    {
        // Registered before the document is asked for its size, because the layout learns the room
        // for chips and icons from the handler. The painter is a child of this widget and goes
        // with it.
        auto *painter = new ObjectPainter(this);
        m_document->documentLayout()->registerHandler(kChipObject, painter);
        m_document->documentLayout()->registerHandler(kIconObject, painter);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Lays the document out anew for the given width. That changes the document even though the
    // method is const, so paintEvent sets the real width again before drawing.
    int heightForWidth(int width) const override
    {
        m_document->setTextWidth(width);
        return int(std::ceil(m_document->size().height()));
    }
    // Before the first layout the widget may have no width, so 200 stands in for it.
    QSize sizeHint() const override { return QSize(p4vScaledPx(200), heightForWidth(width() > 0 ? width() : 200)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_document->setTextWidth(width());
        m_document->drawContents(&painter, rect());
    }
    // The hinted height depends on the width, so the parent layout has to ask again after a
    // resize.
    void resizeEvent(QResizeEvent *) override { updateGeometry(); }

private:
    std::shared_ptr<QTextDocument> m_document;
};

// An image of an answer: the full width, scaled to it; no room until it loaded, none if it fails.
class HelpImageBlock : public P4VNetworkImage {
public:
    HelpImageBlock(const QString &url, QWidget *parent) : P4VNetworkImage(parent)
    {
        setObjectName(QStringLiteral("helpAnswerImage"));
        setFit(P4VImageFit::fill); // the box keeps the picture's proportions
        setCornerRadius(8);
        // An empty painter, so a failed image draws nothing in its place.
        setFallbackPainter([](QPainter &, const QRectF &) {});
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        hide();
        // The signals are connected before setUrl, so a result delivered during that call is not
        // missed. The check after setUrl covers a picture that is already there.
        connect(this, &P4VNetworkImage::loaded, this, [this] {
            show();
            updateGeometry();
        });
        connect(this, &P4VNetworkImage::failed, this, &QWidget::hide);
        setUrl(url);
        if (pictureShown())
            show();
    }
    bool hasHeightForWidth() const override { return true; }
    // Keeps the proportions: a 1200 x 800 picture at width 300 gives 200. An empty size returns 0,
    // which also avoids dividing by zero.
    int heightForWidth(int width) const override
    {
        const QSize natural = naturalSize().isValid() ? naturalSize() : image().size();
        if (natural.isEmpty())
            return 0;
        return int(std::ceil(double(width) * natural.height() / natural.width()));
    }
    QSize sizeHint() const override { return QSize(width(), heightForWidth(width())); }
};

} // namespace

HelpHtmlView::HelpHtmlView(const QString &html, QWidget *parent) : QWidget(parent), m_html(html)
{
    setObjectName(QStringLiteral("helpHtmlView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout must exist before this call, because rebuild() fetches it and casts it.
    rebuild();
    p4vOnThemeChanged(this, [this] { rebuild(); });
}

// Runs at construction and after a theme change. Text formats hold fixed colours, so the documents
// are built again instead of repainted.
void HelpHtmlView::rebuild()
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    p4vClearSupportLayout(layout);
    m_segments = buildAnswer(m_html, p4vTheme());
    for (const Segment &segment : m_segments) {
        if (segment.document) {
            layout->addWidget(new HelpTextBlock(segment.document, this));
        } else {
            // 6 px above and below the picture.
            auto *holder = new QWidget(this);
            auto *column = new QVBoxLayout(holder);
            column->setContentsMargins(0, p4vScaledPx(6), 0, p4vScaledPx(6));
            auto *image = new HelpImageBlock(segment.imageUrl, holder);
            column->addWidget(image);
            // The holder follows the picture's visibility, otherwise its 12 px of margins would
            // leave a gap for an image that has not loaded or has failed.
            holder->setVisible(image->pictureShown());
            connect(image, &P4VNetworkImage::loaded, holder, &QWidget::show);
            connect(image, &P4VNetworkImage::failed, holder, &QWidget::hide);
            layout->addWidget(holder);
        }
    }
}

// Chips are a placeholder character in the document, so their label is taken from the format;
// icons and images add nothing. Paragraphs end in a newline, and trimming removes the outer ones
// before the segments are joined.
QString HelpHtmlView::plainText() const
{
    QStringList parts;
    for (const Segment &segment : m_segments) {
        if (!segment.document)
            continue;
        QString text;
        for (QTextBlock block = segment.document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                if (format.objectType() == kChipObject)
                    text += chipAt(format).text;
                else if (format.objectType() != kIconObject)
                    text += fragment.text();
            }
            text += QLatin1Char('\n');
        }
        parts.append(text.trimmed());
    }
    return parts.join(QLatin1Char('\n'));
}
