#pragma once
// The help centre (page 3, also the shell's page for numbers it does not know): frequently asked
// questions grouped by topic, each question opening in place on its answer.

#include <memory>
#include <optional>
#include <vector>

#include <boost/json/fwd.hpp>
#include <QCoroTask>
#include <QList>
#include <QWidget>

class P4VMobileApiClient;
class QLabel;
class QVBoxLayout;
class HelpHtmlView;

struct HelpItem {
    QString question;
    QString answerHtml;
    QString answerText; // answer_text, else the HTML
    static HelpItem fromApiJson(const boost::json::object &json);
};

struct HelpTopic {
    QString title;
    QList<HelpItem> items; // only those with a question
    static HelpTopic fromApiJson(const boost::json::object &json);
};

// The topics of an answer, in order, without those that hold no item.
QList<HelpTopic> p4vHelpTopics(const std::vector<boost::json::object> &topics);

// `_NativeHelpItem`: the question as an expandable row, closed at first.
class NativeHelpItem : public QWidget {
    Q_OBJECT
public:
    explicit NativeHelpItem(HelpItem item, QWidget *parent = nullptr);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    const HelpItem &item() const { return m_item; }
    // The HTML view once opened with an HTML answer, else null.
    HelpHtmlView *htmlView() const { return m_html; }
    QLabel *textView() const { return m_text; }
    QWidget *header() const { return m_header; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HelpItem m_item;
    bool m_expanded = false;
    QWidget *m_header = nullptr;
    QWidget *m_body = nullptr;
    HelpHtmlView *m_html = nullptr;
    QLabel *m_text = nullptr;
};

class HelpCenterTab : public QWidget {
    Q_OBJECT
public:
    explicit HelpCenterTab(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent = nullptr);

    // Loads again (the pull-to-refresh action); what is shown stays until the answer arrives.
    QCoro::Task<> refresh();

    bool loadRunning() const { return m_running; }
    bool failed() const { return m_failed; }
    const std::optional<QList<HelpTopic>> &topics() const { return m_topics; }
    QList<NativeHelpItem *> items() const;

private:
    void render();

    std::shared_ptr<P4VMobileApiClient> m_client;
    bool m_running = false;
    bool m_failed = false;
    std::optional<QList<HelpTopic>> m_topics;
    int m_generation = 0;
    QVBoxLayout *m_body = nullptr;
};
