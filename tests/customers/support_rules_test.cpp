// The support pages' rules without widgets: label sets, colours, the cards grid, attachments and
// their addresses, and the help answers' HTML rules on small fragments.
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "core/theme.h"
#include "customers/help_html.h"
#include "customers/support_rules.h"

namespace p4v::test {
namespace {

using namespace p4v::support;
namespace help = p4v::help;

// An empty argument stands for a server that sent no set. The order of the fallback sets counts as
// well, since the first category is the one a new form starts with.
TEST(SupportRules, FallbackSetsAndColours)
{
    EXPECT_EQ(effectiveStatuses({}).size(), 4);
    EXPECT_EQ(effectiveStatuses({}).at(3), std::make_pair(QStringLiteral("closed"), QStringLiteral("Résolu")));
    EXPECT_EQ(effectivePriorities({}).first().first, QStringLiteral("low"));
    EXPECT_EQ(effectiveCategories({}).first(), QStringLiteral("Technique"));
    const P4VLabelMap server{{QStringLiteral("x"), QStringLiteral("X")}};
    // A server set replaces the fallback as a whole and is not merged with it: a single entry
    // gives a single status.
    EXPECT_EQ(effectiveStatuses(server), server);

    EXPECT_EQ(statusColor(QStringLiteral("closed")), green());
    EXPECT_EQ(statusColor(QStringLiteral("waiting_client")), orange());
    EXPECT_EQ(statusColor(QStringLiteral("waiting_support")), orange());
    EXPECT_EQ(statusColor(QStringLiteral("open")), red());
    // An unknown status is not an error; it takes the same red as an open ticket.
    EXPECT_EQ(statusColor(QStringLiteral("anything")), red());
    // The key is trimmed before it is compared, so outer spaces do not send it to the colour of
    // another priority.
    EXPECT_EQ(priorityColor(QStringLiteral(" urgent ")), red());
    EXPECT_EQ(priorityColor(QStringLiteral("high")), red());
    EXPECT_EQ(priorityColor(QStringLiteral("low")), green());
    EXPECT_EQ(priorityColor(QStringLiteral("normal")), orange());
}

TEST(SupportRules, GridAt500And700And1200)
{
    // The list holds the span of each card in columns, and its length is the number of cards. In a
    // single column the rows flag is off, yet each cell still has its own row number.
    const GridPlan narrow = gridPlan(500, {1, 1, 1, 1});
    EXPECT_EQ(narrow.columns, 1);
    EXPECT_FALSE(narrow.rows);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(narrow.cells.at(i).row, i);
        EXPECT_DOUBLE_EQ(narrow.cells.at(i).width, 500);
    }
    const GridPlan medium = gridPlan(700, {1, 1, 1, 1});
    EXPECT_EQ(medium.columns, 2);
    // The gap of 14 is taken off before the split: (700 - 14) / 2 = 343, so the second column
    // starts at 343 + 14 = 357.
    EXPECT_DOUBLE_EQ(medium.columnWidth, (700 - 14) / 2.0);
    EXPECT_EQ(medium.cells.at(1).row, 0);
    EXPECT_EQ(medium.cells.at(2).row, 1);
    EXPECT_DOUBLE_EQ(medium.cells.at(3).x, medium.columnWidth + 14);
    // Five cards in three columns fill row 0 with cards 0 to 2 and leave 3 and 4 in row 1.
    const GridPlan wide = gridPlan(1200, {1, 1, 1, 1, 1});
    EXPECT_EQ(wide.columns, 3);
    EXPECT_EQ(wide.cells.at(2).row, 0);
    EXPECT_EQ(wide.cells.at(3).row, 1);
    // The short last row keeps its columns (an empty cell completes it).
    EXPECT_DOUBLE_EQ(wide.cells.at(4).x, wide.columnWidth + 14);
    // These widths are fractions close under a limit: there are still two columns at 1059.9 and
    // still one at 619.9. The comparison must therefore not round the width up first.
    EXPECT_EQ(gridPlan(1059.9, {1}).columns, 2);
    EXPECT_EQ(gridPlan(619.9, {1}).columns, 1);
    // A wider card flows: span 2 of 3 columns, then one that no longer fits goes under.
    const GridPlan flow = gridPlan(1200, {2, 2});
    EXPECT_FALSE(flow.rows);
    // A card over two columns also covers the gap between them, hence the added 14. The spans add
    // up to 2 + 2 = 4, more than the 3 columns, which sends the second card to row 1.
    EXPECT_DOUBLE_EQ(flow.cells.at(0).width, flow.columnWidth * 2 + 14);
    EXPECT_EQ(flow.cells.at(1).row, 1);
}

TEST(SupportRules, AttachmentTypeFromTheFirstBytes)
{
    EXPECT_EQ(attachmentMime(QByteArray("\x89PNG\r\n\x1a\n", 8)), QStringLiteral("image/png"));
    EXPECT_EQ(attachmentMime(QByteArray("\xff\xd8\xff\xe0", 4)), QStringLiteral("image/jpeg"));
    // Bytes that match no known signature are given as JPEG, even when they belong to another
    // format such as WebP.
    EXPECT_EQ(attachmentMime(QByteArray("RIFF....WEBP")), QStringLiteral("image/jpeg"));
    QTemporaryDir dir;
    // A PNG named .jpg is a PNG; a JPEG named .PNG is a JPEG.
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is 12: the 8 bytes of the signature and the 4 of "rest". The name says .jpg, so
    // the type found below can only come from the content.
    file.write(QByteArray("\x89PNG\r\n\x1a\nrest", 12));
    file.close();
    const std::optional<Attachment> read = readAttachment(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, QStringLiteral("photo.jpg"));
    EXPECT_EQ(read->mime, QStringLiteral("image/png"));
    // Decoding gives back the whole file, signature included, so reading removes and changes
    // nothing.
    EXPECT_EQ(QByteArray::fromBase64(read->base64.toLatin1()), QByteArray("\x89PNG\r\n\x1a\nrest", 12));
    // A file that cannot be opened gives no value rather than an attachment with empty content.
    EXPECT_FALSE(readAttachment(dir.filePath(QStringLiteral("missing.png"))));
}

TEST(SupportRules, AttachmentAddresses)
{
    const QString origin = QStringLiteral("https://app.vendor.test");
    struct Case {
        const char *path;
        const char *expected; // empty: refused
    };
    // The path is appended to the origin as it stands, so it must begin with a slash. Otherwise
    // "@other.host" would make the vendor's host user info, ":8443" would change the port and
    // ".evil.test" would lengthen the host name. Two slashes are accepted, because after the
    // origin they belong to the path and the host stays the same.
    const Case cases[] = {
        {"/uploads/support/a.png", "https://app.vendor.test/uploads/support/a.png"},
        {"//other.host/x.png", "https://app.vendor.test//other.host/x.png"},
        {"@other.host/x.png", ""},
        {":8443/x.png", ""},
        {".evil.test/x.png", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        const std::optional<QUrl> url = attachmentUrl(origin, QString::fromUtf8(c.path));
        // Tests the first character of the expected text: a terminator at once means an empty
        // string, and so a refusal.
        if (*c.expected)
            EXPECT_EQ(url.value_or(QUrl()).toString(), QString::fromUtf8(c.expected)) << c.path;
        else
            EXPECT_FALSE(url) << c.path;
    }
    // An origin with plain http and a port is accepted too, which is the form a local server has.
    EXPECT_TRUE(attachmentUrl(QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("/a.png")));
}

TEST(SupportRules, AnAnswerWithoutItsTicketKeepsTheCode)
{
    P4VSupportTicket held;
    held.code = QStringLiteral("SUP-1");
    held.subject = QStringLiteral("Ancien");
    P4VSupportTicket answered;
    answered.code = QStringLiteral("SUP-1");
    answered.status = QStringLiteral("closed");
    // An answer that carries its ticket is taken over, new status included; only one without a
    // code leaves the held code in place.
    EXPECT_EQ(ticketAfterAnswer(held, answered).status, QStringLiteral("closed"));
    EXPECT_EQ(ticketAfterAnswer(held, P4VSupportTicket()).code, QStringLiteral("SUP-1"));
}

// ---- help answers ---------------------------------------------------------------------------------

// The one element of the fragment's tag, read as the handlers read it.
struct Parsed {
    // Each new chip or icon overwrites the one before, so these two hold the last one met. The
    // counts tell a test whether it was also the only one.
    help::Chip chip;
    help::Icon icon;
    int chips = 0;
    int icons = 0;
    QStringList images;
    QString text;
};

// Builds the answer and walks through its segments in order, sorting what it finds into image
// addresses, chips, icons and text. This lets the tests check the result of the HTML rules without
// showing a widget.
Parsed parse(const QString &html)
{
    Parsed parsed;
    for (const help::Segment &segment : help::buildAnswer(html, p4vTheme())) {
        // A segment without a document is an image that stands between two pieces of text, and
        // only its address is of use here.
        if (!segment.document) {
            parsed.images.append(segment.imageUrl);
            continue;
        }
        for (QTextBlock block = segment.document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                // Chips and icons sit in the text as custom objects, each with its data in the
                // character format. Reading the format first keeps their placeholder characters
                // out of the collected text.
                if (format.objectType() == help::kChipObject) {
                    parsed.chip = help::chipAt(format);
                    ++parsed.chips;
                } else if (format.objectType() == help::kIconObject) {
                    parsed.icon = help::iconAt(format);
                    ++parsed.icons;
                } else {
                    parsed.text += it.fragment().text();
                }
            }
            // Each block ends with a line break, so paragraphs stay apart even across an image;
            // the trim at the end removes the last one.
            parsed.text += QLatin1Char('\n');
        }
    }
    parsed.text = parsed.text.trimmed();
    return parsed;
}

TEST(HelpHtml, Buttons)
{
    const Parsed remove = parse(QStringLiteral("<button class=\"btn btn-danger\">Supprimer</button>"));
    ASSERT_EQ(remove.chips, 1);
    EXPECT_EQ(remove.chip.text, QStringLiteral("Supprimer"));
    EXPECT_EQ(remove.chip.icon, char32_t(57373));
    EXPECT_EQ(remove.chip.tone, help::Tone::danger);
    EXPECT_EQ(help::toneColor(remove.chip.tone, p4vTheme()), red());
    EXPECT_FALSE(remove.chip.hasVisibleBorder); // a border of width 1.0

    struct Case {
        const char *style;
        bool visible;
    };
    // Only a border declaration with a width above zero and a visible style counts. It is also
    // found after another declaration, while border-color alone or a border without a value is not
    // enough.
    for (const Case c : {Case{"border: none", false}, Case{"border:0", false}, Case{"border: transparent", false},
                         Case{"border: 0px solid red", false}, Case{"border: 1px solid grey", true},
                         Case{"color: red; border: 1px solid grey", true}, Case{"border-color: grey", false},
                         Case{"border:", false}}) {
        const Parsed button = parse(QStringLiteral("<button style=\"%1\">Ok</button>").arg(QString::fromUtf8(c.style)));
        EXPECT_EQ(button.chip.hasVisibleBorder, c.visible) << c.style;
        EXPECT_EQ(button.chip.tone, help::Tone::neutral);
    }
    // Danger is looked for before success, whatever their order in the class.
    EXPECT_EQ(parse(QStringLiteral("<button class=\"danger success\">a</button>")).chip.tone, help::Tone::danger);
    // The whole tag is searched and not just its class: the word in data-x is found, and warning
    // ranks above success.
    EXPECT_EQ(parse(QStringLiteral("<button class=\"success\" data-x=\"warning\">a</button>")).chip.tone,
              help::Tone::warning);
    // There is no class here, so the icon is chosen from the words of the label.
    EXPECT_EQ(parse(QStringLiteral("<button>Retour home</button>")).chip.icon, char32_t(57398));
    // A label made only of spaces and line breaks still gives a chip, with an empty text, so the
    // button does not vanish from the answer.
    const Parsed blank = parse(QStringLiteral("<button class=\"btn\">  \n </button>"));
    ASSERT_EQ(blank.chips, 1);
    EXPECT_TRUE(blank.chip.text.isEmpty());
}

TEST(HelpHtml, IconsFirstRowWins)
{
    struct Case {
        const char *html;
        char32_t icon;
    };
    // An icon is recognised by its drawing or by a name in its attributes, and both ways lead to
    // the same mark: two crossed lines and data-p4v-icon "x" both give 57463. The class with both
    // plus-circle and x-circle fits two rules, and the earlier one gives 57374.
    const Case cases[] = {
        {"<svg><line x1=\"18\" y1=\"6\" x2=\"6\" y2=\"18\"/><line x1=\"6\" y1=\"6\" x2=\"18\" y2=\"18\"/></svg>", 57463},
        {"<svg class=\"plus-circle x-circle\"></svg>", 57374},
        {"<svg><circle cx=\"12\" cy=\"12\" r=\"10\"/><line x1=\"12\" y1=\"8\" x2=\"12\" y2=\"16\"/>"
         "<line x1=\"8\" y1=\"12\" x2=\"16\" y2=\"12\"/></svg>",
         57374},
        {"<svg><path d=\"M14 2H6a2 2 0 0 0-2 2v16\"/></svg>", 57392},
        {"<svg><polyline points=\"6 9 6 2 18 2 18 9\"/></svg>", 57427},
        {"<svg data-p4v-icon=\"x\"></svg>", 57463},
        {"<svg class=\"check-circle\"></svg>", 57366},
        {"<svg class=\"lock\"></svg>", 57405},
        {"<svg><rect width=\"4\"/></svg>", 57373},
    };
    for (const Case &c : cases) {
        const Parsed parsed = parse(QString::fromUtf8(c.html));
        // Stops at once if there is not exactly one icon, as the mark read next would otherwise be
        // a default or belong to another element.
        ASSERT_EQ(parsed.icons, 1) << c.html;
        EXPECT_EQ(parsed.icon.icon, c.icon) << c.html;
    }
    // An SVG matching no test: the fallback mark in the on-surface colour.
    const Parsed plain = parse(QStringLiteral("<svg><rect/></svg>"));
    EXPECT_EQ(help::toneColor(plain.icon.tone, p4vTheme()), p4vTheme().onSurface);
}

TEST(HelpHtml, ImagesScriptsAndLinks)
{
    // The data-src address is used only when src is absent. A src that is present but blank, as in
    // the third check, already counts as the choice and gives no image.
    EXPECT_EQ(parse(QStringLiteral("<img data-src=\"https://cdn.test/a.png\">")).images,
              QStringList{QStringLiteral("https://cdn.test/a.png")});
    EXPECT_TRUE(parse(QStringLiteral("<img>")).images.isEmpty());
    EXPECT_TRUE(parse(QStringLiteral("<img src=\" \" data-src=\"https://cdn.test/a.png\">")).images.isEmpty());
    // Only web addresses are loaded, never files.
    EXPECT_TRUE(parse(QStringLiteral("<img src=\"file:///etc/passwd\">")).images.isEmpty());
    EXPECT_TRUE(parse(QStringLiteral("<img src=\"data:image/png;base64,AAAA\">")).images.isEmpty());
    // The image cuts the answer into three segments: text, picture, text. The two paragraphs are
    // then joined by the line break that ends the first block.
    const Parsed between = parse(QStringLiteral("<p>Avant</p><img src=\"http://h.test/x.png\"><p>Après</p>"));
    EXPECT_EQ(between.images.size(), 1);
    EXPECT_EQ(between.text, QStringLiteral("Avant\nAprès"));

    // Script, style, iframe and form go together with what they contain, so neither "cadre" nor
    // "formulaire" is left over. The paragraph keeps its text in spite of the event attribute.
    const Parsed script = parse(QStringLiteral("<p onclick=\"alert(1)\">Texte</p><script>document.write('x')</script>"
                                               "<style>p{color:red}</style><iframe src=\"https://x.test\">cadre</iframe>"
                                               "<form><input value=\"v\">formulaire</form>"));
    EXPECT_EQ(script.text, QStringLiteral("Texte"));
    // White space collapses as in a browser: three spaces become one, and the line break between
    // the two tags counts as a space, so "mot" and "de" stay apart.
    EXPECT_EQ(parse(QStringLiteral("<p>Un   <b>mot</b>\n<i>de</i> plus</p>")).text, QStringLiteral("Un mot de plus"));
}

} // namespace
} // namespace p4v::test
