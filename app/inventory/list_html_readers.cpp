/*
 * Reads the back office's list pages into articles, rayons and options with regular expressions,
 * taking the HTML as plain text. Each reader cuts the page down to the last closing tag that a
 * match could end on, walks the rows, and searches each row's body for its fields; shown text
 * passes through inventoryStripHtml. Rows that don't fit the row pattern are passed over without
 * an error, and missing article or rayon names get a placeholder. The patterns are function-local
 * statics, built at the first call and reused after that.
 */
#include "inventory/list_html_readers.h"

#include <QRegularExpression>

#include "core/readers.h"
#include "inventory/articles_site_state.h"
#include "inventory/rayons_state.h"

namespace {

// Tags and attributes may come in any letter case. optimize compiles the pattern up front instead
// of during its early matches, which pays off because the results are kept in statics.
QRegularExpression pattern(const char *source)
{
    QRegularExpression expression(QString::fromLatin1(source), QRegularExpression::CaseInsensitiveOption);
    expression.optimize();
    return expression;
}

const QLatin1String kRowEnd("</tr>");
const QLatin1String kSpanEnd("</span>");
const QLatin1String kCellEnd("</td>");

// The text up to the end of its last closing tag (any letter case). A pattern whose lazy run ends
// at that tag never matches past it, and an unclosed start tag near the end then fails at once
// instead of scanning the rest of the text once per start tag.
QStringView upToLast(const QString &text, QLatin1String closing)
{
    const qsizetype last = text.lastIndexOf(closing, -1, Qt::CaseInsensitive);
    // The view borrows text, which has to stay alive while it is searched. Without a closing tag
    // it is empty, and a pattern that needs the tag finds nothing.
    return QStringView(text).left(last < 0 ? 0 : last + closing.size());
}

// The stripped first capture of the first match in text, or empty text.
QString firstStripped(const QRegularExpression &expression, QStringView text)
{
    // A failed match and a match with only tags or blanks inside both give empty text, so callers
    // need a single fallback test.
    const QRegularExpressionMatch match = expression.match(text);
    return match.hasMatch() ? inventoryStripHtml(match.captured(1)) : QString();
}

QString withoutEuro(const QString &text)
{
    QString out = text;
    // Trimming comes after the removal, which leaves the space of "12.50 €" at the end.
    out.remove(QChar(0x20AC));
    return p4vTrim(out);
}

QString articlePrice(const QString &body)
{
    // The price cell is recognised by its inline width of 100px and by a span that follows with
    // only blanks between.
    static const QRegularExpression cell = pattern(R"re(<td[^>]*width:100px[^>]*>\s*<span[^>]*>([\s\S]*?)</span>)re");
    const QString text = withoutEuro(firstStripped(cell, upToLast(body, kSpanEnd)));
    if (text.isEmpty())
        return QStringLiteral("0.00");
    return inventoryPriceText(p4vDoubleFromText(text, 0.0));
}

// The CSS variable's name of the first match, trimmed, or empty text.
QString variableName(const QRegularExpression &expression, const QString &text)
{
    const QRegularExpressionMatch match = expression.match(text);
    return match.hasMatch() ? p4vTrim(match.captured(1)) : QString();
}

// Where the last header match can end. A header's title is searched past its row, so a header
// after the last title would scan the rest of the page for nothing, once per header. Every
// match ends at the "</span>" closing the first title span after its header, which lies no
// further than the one closing the last title span, else no further than the last "</span>".
qsizetype headerMatchesEnd(const QString &html)
{
    const QLatin1String title("article-group-title");
    const QLatin1String close = kSpanEnd;
    const qsizetype last = html.lastIndexOf(title, -1, Qt::CaseInsensitive);
    if (last < 0)
        return 0;
    // Retraces what the header pattern needs after the title: the quote closing the class, the end
    // of the tag, then the closing span. If one is missing, the bound falls back to the last
    // closing span on the page.
    const qsizetype quote = html.indexOf(u'"', last + title.size());
    const qsizetype tagEnd = quote < 0 ? -1 : html.indexOf(u'>', quote + 1);
    const qsizetype spanEnd = tagEnd < 0 ? -1 : html.indexOf(close, tagEnd + 1, Qt::CaseInsensitive);
    if (spanEnd >= 0)
        return spanEnd + close.size();
    const qsizetype lastClose = html.lastIndexOf(close, -1, Qt::CaseInsensitive);
    return lastClose < 0 ? 0 : lastClose + close.size();
}

} // namespace

// Tags go first and entities are decoded afterwards. The order matters: text that looks like a tag
// only once its signs are decoded is kept, where the reverse order would drop it.
QString inventoryStripHtml(const QString &html)
{
    // Tags: from a "<" to the next ">"; a "<" with no ">" after it stays, like the rest.
    QString text;
    text.reserve(html.size());
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        if (html[i] == u'<') {
            const qsizetype close = html.indexOf(u'>', i + 1);
            if (close < 0) {
                text.append(QStringView(html).mid(i));
                break;
            }
            // A space in place of the tag keeps the words on both sides of a line break apart;
            // simplified then folds runs of blanks into one.
            text.append(u' ');
            i = close + 1;
            continue;
        }
        text.append(html[i]);
        ++i;
    }
    if (!text.contains(u'&'))
        return text.simplified();
    // "&amp;" before "&lt;" and "&gt;": a doubly escaped sign ends as the sign itself.
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    // The stock readers look for "aujourd'hui" with a plain apostrophe and would miss the escaped
    // form without this.
    text.replace(QLatin1String("&#039;"), QLatin1String("'"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    return text.simplified();
}

QList<InventoryArticle> InventoryArticlesSiteTabState::parseArticlesFromListHtml(const QString &html)
{
    // The attributes have to stand in this order: class, data-article-id, data-rayon-id. A row
    // lacking one, or with them swapped, is skipped. The rayon id may be negative, the article id
    // may not. The body ends at the first closing row tag.
    static const QRegularExpression row = pattern(
        R"re(<tr[^>]*class="[^"]*article-draggable-row[^"]*"[^>]*data-article-id="(\d+)"[^>]*data-rayon-id="(-?\d+)"[^>]*>([\s\S]*?)</tr>)re");
    static const QRegularExpression name = pattern(R"re(<span[^>]*class="[^"]*second[^"]*fs-13[^"]*"[^>]*>([\s\S]*?)</span>)re");
    static const QRegularExpression image = pattern(R"re(<img[^>]*src="([^"]+)")re");
    static const QRegularExpression badge = pattern(R"re(class="(alert-[a-z]+)[^"]*"[^>]*>([\s\S]*?)</span>)re");

    QList<InventoryArticle> articles;
    QRegularExpressionMatchIterator rows = row.globalMatch(upToLast(html, kRowEnd));
    while (rows.hasNext()) {
        const QRegularExpressionMatch match = rows.next();
        const std::int64_t id = p4vIntFromText(match.captured(1));
        const std::int64_t rayonId = p4vIntFromText(match.captured(2));
        const QString body = match.captured(3);

        const QStringView spans = upToLast(body, kSpanEnd);
        QString nom = firstStripped(name, spans);
        if (nom.isEmpty())
            nom = QStringLiteral("Article #") + QString::number(id);
        // Searched in the whole body, because an image may follow the last closing span.
        const QRegularExpressionMatch picture = image.match(body);
        const QString imagePath = picture.hasMatch() ? p4vTrim(picture.captured(1)) : QString();

        InventoryArticle article = inventoryListArticle(id, nom, articlePrice(body), imagePath, rayonId);
        article.couleur = parseArticleColorFromListRow(body);

        // The class attribute has to begin with "alert-"; "alert-danger fs-12" yields
        // "alert-danger". A row without such a badge is taken as available, with the label
        // "disponible".
        const QRegularExpressionMatch tone = badge.match(spans);
        article.stockClass = tone.hasMatch() ? p4vTrim(tone.captured(1)) : QStringLiteral("alert-success");
        if (article.stockClass.isEmpty())
            article.stockClass = QStringLiteral("alert-success");
        const QString label = tone.hasMatch() ? inventoryStripHtml(tone.captured(2)) : QString();
        article.stockLabel = label.isEmpty() ? QStringLiteral("disponible") : label;

        const QString lowered = article.stockLabel.toLower();
        // Either sign is enough. "Indisponible aujourd'hui" gives mode "today" and stock 0;
        // "Indisponible" alone gives "indefinite". A label naming today without either sign leaves
        // the article available.
        const bool unavailable = article.stockClass.contains(QLatin1String("danger")) || lowered.contains(QLatin1String("indispo"));
        if (unavailable) {
            article.stockMode = lowered.contains(QLatin1String("aujourd'hui")) ? QStringLiteral("today") : QStringLiteral("indefinite");
            article.stock = 0;
        } else {
            article.stockMode = QStringLiteral("available");
            // A flag rather than a quantity: no number of pieces is read from the row.
            article.stock = 1;
        }
        articles.append(std::move(article));
    }
    return articles;
}

// The colour comes from the inline style of the first styled image in the row. "border: 1px solid
// var(--success)" gives "success" and so "vert-bg"; "var(--rose)" gives "rose-bg". An unknown
// variable, or no styled image, gives empty text.
QString InventoryArticlesSiteTabState::parseArticleColorFromListRow(const QString &row)
{
    static const QRegularExpression styled = pattern(R"re(<img[^>]*style="([^"]+)")re");
    static const QRegularExpression border = pattern(R"re(border\s*:\s*1px\s*solid\s*var\(--([a-z0-9-]+)\))re");
    static const QRegularExpression variable = pattern(R"re(var\(--([a-z0-9-]+)\))re");

    const QRegularExpressionMatch match = styled.match(row);
    if (!match.hasMatch())
        return {};
    const QString style = p4vTrim(match.captured(1)).toLower();
    if (style.isEmpty())
        return {};
    QRegularExpressionMatch found = border.match(style);
    // The border's variable has priority, since a style may name others before it; the first
    // variable of any kind is only the substitute.
    if (!found.hasMatch())
        found = variable.match(style);
    if (!found.hasMatch())
        return {};
    const QString key = found.captured(1).toLower();
    if (key == u"success" || key == u"vert")
        return QStringLiteral("vert-bg");
    if (key == u"warning" || key == u"orange")
        return QStringLiteral("orange-bg");
    if (key == u"danger" || key == u"rouge")
        return QStringLiteral("rouge-bg");
    for (const char *plain : {"rose", "bleu", "jaune", "violet", "dark"}) {
        if (key == QLatin1String(plain))
            return key + QStringLiteral("-bg");
    }
    return {};
}

InventoryRayonNames InventoryArticlesSiteTabState::parseRayonNamesFromArticlesListHtml(const QString &html)
{
    // The title span is looked for past the header row's end, as the back office's page is read.
    static const QRegularExpression header = pattern(
        R"re(<tr[^>]*class="[^"]*article-group-row[^"]*"[^>]*data-group-rayon-id="(-?\d+)"[^>]*>[\s\S]*?<span[^>]*class="[^"]*article-group-title[^"]*"[^>]*>([\s\S]*?)</span>)re");

    InventoryRayonNames names;
    const QStringView searched = QStringView(html).left(headerMatchesEnd(html));
    QRegularExpressionMatchIterator headers = header.globalMatch(searched);
    while (headers.hasNext()) {
        const QRegularExpressionMatch match = headers.next();
        const std::int64_t id = p4vIntFromText(match.captured(1));
        // The pattern admits a sign, but negative ids are not kept as groups. 0 is the group of
        // articles without a rayon, and with an empty title it becomes "Sans rayon".
        if (id < 0)
            continue;
        QString name = inventoryStripHtml(match.captured(2));
        if (name.isEmpty())
            name = id == 0 ? QStringLiteral("Sans rayon") : inventoryRayonPlaceholderName(id);
        names.insert(id, name);
    }
    return names;
}

// Takes the article counts from the caller and leaves the colours alone; the rayons tab's reader
// does the reverse.
QList<InventoryRayon> InventoryArticlesSiteTabState::parseRayonsFromListHtml(const QString &html,
                                                                             const InventoryRayonCounts &counts)
{
    return p4v::inventory::detail::parseRayonRows(html, false, &counts);
}

QList<InventoryRayon> InventoryRayonsTabState::parseRayonsFromListHtml(const QString &html)
{
    return p4v::inventory::detail::parseRayonRows(html, true, nullptr);
}

// withColours and counts are independent switches. Null counts leave articlesCount at its initial
// value, while a rayon absent from the given counts gets 0.
QList<InventoryRayon> p4v::inventory::detail::parseRayonRows(const QString &html, bool withColours,
                                                             const InventoryRayonCounts *counts)
{
    static const QRegularExpression row
        = pattern(R"re(<tr[^>]*class="[^"]*rayon-row[^"]*"[^>]*data-rayon-id="(\d+)"[^>]*>([\s\S]*?)</tr>)re");
    // The three classes have to come in this order within the attribute; others may stand between
    // them.
    static const QRegularExpression name
        = pattern(R"re(<span[^>]*class="[^"]*fw-400[^"]*defaut[^"]*fs-14[^"]*"[^>]*>([\s\S]*?)</span>)re");
    static const QRegularExpression background = pattern(R"re(background\s*:\s*var\(--([a-z0-9-]+)\))re");
    static const QRegularExpression border = pattern(R"re(border\s*:\s*2px\s*solid\s*var\(--([a-z0-9-]+)\))re");

    QList<InventoryRayon> rayons;
    QRegularExpressionMatchIterator rows = row.globalMatch(upToLast(html, kRowEnd));
    while (rows.hasNext()) {
        const QRegularExpressionMatch match = rows.next();
        const std::int64_t id = p4vIntFromText(match.captured(1));
        if (id < 1)
            continue;
        const QString body = match.captured(2);
        InventoryRayon rayon;
        rayon.id = id;
        rayon.nom = firstStripped(name, upToLast(body, kSpanEnd));
        if (rayon.nom.isEmpty())
            rayon.nom = inventoryRayonPlaceholderName(id);
        if (withColours) {
            const QString fill = variableName(background, body);
            // An absent variable leaves the initial value of InventoryRayon in place instead of
            // overwriting it with empty text.
            if (!fill.isEmpty())
                rayon.couleur = fill;
            const QString outline = variableName(border, body);
            if (!outline.isEmpty())
                rayon.border = outline;
        }
        if (counts)
            rayon.articlesCount = counts->value(id, 0);
        rayons.append(std::move(rayon));
    }
    return rayons;
}

QList<InventoryOption> inventoryParseOptionsHtml(const QString &html)
{
    static const QRegularExpression row
        = pattern(R"re(<tr[^>]*data-option-id="(\d+)"[^>]*data-group-id="(\d+)"[^>]*>([\s\S]*?)</tr>)re");
    static const QRegularExpression cell = pattern(R"re(<td[^>]*>([\s\S]*?)</td>)re");

    QList<InventoryOption> options;
    QRegularExpressionMatchIterator rows = row.globalMatch(upToLast(html, kRowEnd));
    while (rows.hasNext()) {
        const QRegularExpressionMatch match = rows.next();
        const QString body = match.captured(3);
        QStringList cells;
        QRegularExpressionMatchIterator found = cell.globalMatch(upToLast(body, kCellEnd));
        while (found.hasNext())
            cells.append(found.next().captured(1));
        // The fourth cell is read below, so a shorter row is skipped before it could be indexed
        // past its end. The third cell is left unread.
        if (cells.size() < 4)
            continue;
        InventoryOption option;
        option.id = p4vIntFromText(match.captured(1));
        option.groupId = p4vIntFromText(match.captured(2));
        option.nom = inventoryStripHtml(cells[0]);
        option.prix = withoutEuro(inventoryStripHtml(cells[1]));
        option.dispoLabel = inventoryStripHtml(cells[3]);
        const QString lowered = option.dispoLabel.toLower();
        // Tested first because "Indisponible aujourd'hui" holds both words: the other way round it
        // would become "indefinite".
        if (lowered.contains(QLatin1String("aujourd'hui")))
            option.dispoMode = QStringLiteral("today");
        else if (lowered.contains(QLatin1String("indisponible")))
            option.dispoMode = QStringLiteral("indefinite");
        else
            option.dispoMode = QStringLiteral("available");
        options.append(std::move(option));
    }
    return options;
}
