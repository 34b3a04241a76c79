/*
 * Loads the frequently asked questions and shows them as one card per topic, with answers that
 * open in place. refresh() fetches the JSON, p4vHelpTopics turns it into topics, and render()
 * rebuilds the body from the resulting state: loading, failed, empty or filled. A load counter
 * makes sure that an older answer cannot replace a newer one. The first load starts in the tab's
 * constructor, and each answer's widget is created only when its question is first opened.
 */
#include "customers/help_center_tab.h"

#include <boost/json/object.hpp>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/page_title.h"
#include "core/progress_ring.h"
#include "core/readers.h"
#include "core/theme.h"
#include "customers/help_html.h"
#include "customers/support_kit.h"

using namespace p4v::support;

HelpItem HelpItem::fromApiJson(const boost::json::object &json)
{
    HelpItem item;
    item.question = p4vString(p4vMember(json, "question"));
    item.answerHtml = p4vString(p4vMember(json, "answer_html"));
    item.answerText = p4vString(p4vMember(json, "answer_text"));
    // NativeHelpItem shows this text only when the HTML is blank.
    if (item.answerText.isEmpty())
        item.answerText = item.answerHtml;
    return item;
}

HelpTopic HelpTopic::fromApiJson(const boost::json::object &json)
{
    HelpTopic topic;
    topic.title = p4vString(p4vMember(json, "title"));
    // A missing or non-array "items" leaves the topic empty instead of failing the whole answer.
    // Bad entries are skipped one by one: a string, an object without a question and a complete
    // object give one item.
    if (const boost::json::value *items = json.if_contains("items"); items && items->is_array()) {
        for (const boost::json::value &entry : items->get_array()) {
            if (!entry.is_object())
                continue;
            HelpItem item = HelpItem::fromApiJson(entry.get_object());
            if (!item.question.isEmpty())
                topic.items.append(std::move(item));
        }
    }
    return topic;
}

QList<HelpTopic> p4vHelpTopics(const std::vector<boost::json::object> &topics)
{
    QList<HelpTopic> out;
    for (const boost::json::object &json : topics) {
        HelpTopic topic = HelpTopic::fromApiJson(json);
        // Tested after parsing, so a topic whose entries were all skipped gets no empty card
        // either.
        if (!topic.items.isEmpty())
            out.append(std::move(topic));
    }
    return out;
}

// ---- item ---------------------------------------------------------------------------------------

namespace {

// The question row: a tap opens or closes the answer.
class HelpItemHeader : public QWidget {
public:
    HelpItemHeader(const QString &question, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("helpItemHeader"));
        setCursor(Qt::PointingHandCursor);
        // The text is in a child label, so the row is given the question as its own name for
        // screen readers.
        setAccessibleName(question);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(p4vScaledPx(12), p4vScaledPx(10), p4vScaledPx(12), p4vScaledPx(10));
        QLabel *text = label(question, 13, p4vTheme().onSurface, this);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        m_arrow = new QLabel(this);
        row->addWidget(m_arrow);
        // Draws the first arrow, so it must come after m_arrow is created.
        setOpen(false);
    }
    void setOpen(bool open)
    {
        const char32_t icon = open ? 0xE01C : P4VIcons::chevronDown; // chevron-up when open
        m_arrow->setPixmap(p4vIconPixmap(p4vOutlineIcon(icon), p4vScaled(18), muted(), devicePixelRatioF()));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed even when the pointer has left it;
        // the test lets the user cancel by dragging off the row.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    QLabel *m_arrow = nullptr;
};

} // namespace

NativeHelpItem::NativeHelpItem(HelpItem item, QWidget *parent) : QWidget(parent), m_item(std::move(item))
{
    setObjectName(QStringLiteral("nativeHelpItem"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callback may keep this item's pointer because the header is its child and is destroyed
    // with it.
    m_header = new HelpItemHeader(m_item.question, [this] { setExpanded(!m_expanded); }, this);
    column->addWidget(m_header);
}

void NativeHelpItem::setExpanded(bool expanded)
{
    // Stops here when nothing changes, so a repeated call neither redraws the arrow nor touches
    // the body.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    // m_header is declared as a plain QWidget because its class is local to this source; the cast
    // holds since the constructor stores nothing else there.
    static_cast<HelpItemHeader *>(m_header)->setOpen(expanded);
    if (expanded && !m_body) {
        // The answer is built when first opened.
        m_body = new QWidget(this);
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(p4vScaledPx(12), 0, p4vScaledPx(12), p4vScaledPx(12));
        // HTML made only of spaces counts as none and falls to the text label, so just one of
        // m_html and m_text is ever set.
        if (!m_item.answerHtml.trimmed().isEmpty()) {
            m_html = new HelpHtmlView(m_item.answerHtml, m_body);
            column->addWidget(m_html);
        } else {
            m_text = label(m_item.answerText, 13, muted(), m_body);
            m_text->setWordWrap(true);
            column->addWidget(m_text);
        }
        static_cast<QVBoxLayout *>(layout())->addWidget(m_body);
    }
    // Closing only hides the body, so reopening shows the same widgets without building them
    // again.
    if (m_body)
        m_body->setVisible(expanded);
}

void NativeHelpItem::paintEvent(QPaintEvent *)
{
    const P4VTheme &theme = p4vTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.divider, 1));
    painter.setBrush(theme.background);
    // The half-pixel inset centres the 1-pixel border on the pixels and keeps it inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), p4vScaled(10), p4vScaled(10));
}

// ---- tab ----------------------------------------------------------------------------------------

HelpCenterTab::HelpCenterTab(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent)
    : QWidget(parent), m_client(std::move(client))
{
    setObjectName(QStringLiteral("helpCenterTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = p4vTransparentScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(p4vScaledMargins(10));
    column->setSpacing(p4vScaledPx(14));
    auto *intro = new QWidget();
    auto *introColumn = new QVBoxLayout(intro);
    introColumn->setContentsMargins(0, 0, 0, 0);
    introColumn->setSpacing(p4vScaledPx(6));
    P4VTextStyle titleStyle;
    titleStyle.size = 22;
    titleStyle.color = p4vTheme().onSurface;
    introColumn->addWidget(new PageTitle(QStringLiteral("Centre d'aide"), titleStyle, intro));
    QLabel *subtitle = label(QStringLiteral("Questions fréquentes par thématiques pour l'assistance technique."), 13,
                             muted(), intro);
    subtitle->setWordWrap(true);
    introColumn->addWidget(subtitle);
    column->addWidget(new AssistanceCard(intro));
    m_body = new QVBoxLayout();
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_body);
    // Takes the spare height, so a short page stays at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Must come last: the coroutine runs at once up to its first wait, and on the way it calls
    // render(), which needs m_body. The returned task is dropped, and the load goes on by itself.
    refresh();
}

QList<NativeHelpItem *> HelpCenterTab::items() const
{
    // Searches through all levels, since the items sit inside topic cards; it finds only what the
    // last render() built.
    return findChildren<NativeHelpItem *>();
}

QCoro::Task<> HelpCenterTab::refresh()
{
    // The tab can be destroyed while the request is pending. This guarded pointer reveals that
    // afterwards, and the copy of the client below keeps the client alive for the call.
    const QPointer<HelpCenterTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // The last load started is the one shown.
    const int generation = ++m_generation;
    m_running = true;
    // Called before the wait so that a first load shows its spinner.
    render();
    std::optional<QList<HelpTopic>> topics;
    try {
        // Any failure of the request or the parsing leaves topics empty, which is how it is told
        // apart from a good answer that holds no topic.
        const std::vector<boost::json::object> answer = co_await client->fetchHelpCenter();
        topics = p4vHelpTopics(answer);
    } catch (...) {
    }
    // The tab is tested first because m_generation belongs to it. If two loads start as 1 and 2,
    // the answer to 1 finds the counter at 2 and leaves without touching the state, even when it
    // comes last; load 2 then clears m_running.
    if (!self || generation != m_generation)
        co_return;
    m_running = false;
    m_failed = !topics.has_value();
    if (topics)
        m_topics = std::move(topics);
    else
        m_topics.reset();
    render();
}

void HelpCenterTab::render()
{
    // A refresh keeps what is shown until its answer arrives.
    if (m_running && (m_topics || m_failed) && m_body->count() > 0)
        return;
    p4vClearSupportLayout(m_body);
    // The new widgets need the widget that carries this nested layout as their parent.
    QWidget *host = m_body->parentWidget();
    if (m_running && !m_topics && !m_failed) {
        auto *spinner = new P4VProgressRing(26, 2.5, host);
        spinner->setContentsMargins(0, p4vScaledPx(28), 0, p4vScaledPx(28));
        auto *holder = new QWidget(host);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, p4vScaledPx(28), 0, p4vScaledPx(28));
        spinner->setParent(holder);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        m_body->addWidget(holder);
        return;
    }
    auto cardWith = [host](const QString &text) {
        QLabel *note = label(text, 13, muted());
        note->setWordWrap(true);
        auto *card = new AssistanceCard(note);
        card->setParent(host);
        return card;
    };
    if (m_failed) {
        m_body->addWidget(cardWith(QStringLiteral("Impossible de charger le centre d’aide.")));
        return;
    }
    // Reached after a successful load without usable questions, which gets its own sentence,
    // distinct from the failure above.
    if (!m_topics || m_topics->isEmpty()) {
        m_body->addWidget(cardWith(QStringLiteral("Aucune question fréquente disponible pour le moment.")));
        return;
    }
    QList<AssistanceCard *> cards;
    // as_const lets the loop read the shared list without making Qt copy it.
    for (const HelpTopic &topic : std::as_const(*m_topics)) {
        auto *body = new QWidget();
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(p4vScaledPx(8));
        P4VTextStyle style;
        style.size = 15;
        style.color = p4vTheme().onSurface;
        column->addWidget(new PageTitle(topic.title, style, body));
        // Items start closed, so the render after a refresh closes the questions the user had
        // opened.
        for (const HelpItem &item : topic.items)
            column->addWidget(new NativeHelpItem(item, body));
        // Keeps the questions at the top when the card is taller than they need.
        column->addStretch(1);
        cards.append(new AssistanceCard(body, 1));
    }
    m_body->addWidget(new AssistanceResponsiveGrid(cards, host));
}
