#pragma once
// The screen every HACCP register shares: one load at a time for the shell's period, a spinner
// only before the first answer, the error card above the last rows, and the table card.
// A register gives its list call, its columns, its rows, its title and header actions.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "haccp/register_rules.h"
#include "haccp/register_table.h"

class P4VMobileApiClient;
class QLabel;
class QScrollArea;
class QStackedLayout;

class HygieneRegisterTab : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading)
    Q_PROPERTY(bool busy READ busy)
    Q_PROPERTY(QString errorText READ errorText)
public:
    // What the shell builds a register with: the client and the period as server date-times.
    struct Inputs {
        std::shared_ptr<P4VMobileApiClient> client;
        QString start;
        QString end;
    };
    // What a register shows, besides its rows.
    struct Table {
        QString title;
        QString emptyText;
        std::vector<P4VRegisterColumn> columns;
        // A header on one row that never wraps; absent: the wrapping header.
        std::optional<P4VRegisterHeaderRow> singleRowHeader;
    };

    ~HygieneRegisterTab() override;

    // New inputs from the shell: a changed trimmed start or end loads again (held until the
    // running load ends); a new client alone does not.
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    // The load: one at a time; a request made while one runs is dropped, except a change of
    // inputs, which runs once the running load has ended.
    QCoro::Task<> refresh();

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    QString errorText() const { return m_errorText; }
    bool reloadHeld() const { return m_reloadHeld; }

    HygieneRegisterCard *card() const { return m_card; }
    HygieneRegisterTable *table() const { return m_card ? m_card->table() : nullptr; }
    // The error card's text as shown (empty when the card is hidden).
    QString shownError() const;

protected:
    HygieneRegisterTab(Inputs inputs, Table table, QWidget *parent);
    // Builds the table card with the header actions; then runs the first load.
    void start(const QList<QWidget *> &headerActions);
    // Whether the register's own extra inputs differ (the thermal kind); called by setInputs.
    virtual bool extraInputsChanged() const { return false; }

    // The list call for the days (both empty: the server's period). Must not touch the page
    // after its first await: it gives a function that stores the reply, run only while the page
    // lives.
    virtual QCoro::Task<std::function<void()>> fetch(std::shared_ptr<P4VMobileApiClient> client, QString startYmd,
                                                     QString endYmd) = 0;
    // The rows of the reply held.
    virtual std::vector<P4VRegisterRow> rows() const = 0;

    // Redraws from the state: spinner, error card, rows.
    void redraw();
    // Marks that the extra inputs changed (the next setInputs reloads).
    void noteExtraInputsChanged() { m_extraChanged = true; }

private:
    Inputs m_inputs;
    Table m_table;
    bool m_loading = true;
    bool m_busy = false;
    bool m_reloadHeld = false;
    bool m_extraChanged = false;
    QString m_errorText;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QScrollArea *m_list = nullptr;
    QWidget *m_errorCard = nullptr;
    QLabel *m_errorLabel = nullptr;
    HygieneRegisterCard *m_card = nullptr;
};

// A register over one reply record: its list call, and the rows made from the reply.
template <class Result>
class HygieneRegisterTabOf : public HygieneRegisterTab {
public:
    using ListCall = std::function<QCoro::Task<Result>(std::shared_ptr<P4VMobileApiClient> client, QString startYmd,
                                                       QString endYmd)>;
    const Result &reply() const { return m_reply; }

protected:
    // One row per entry of the reply held, in order: rowFor(entry, client).
    template <class RowFor> std::vector<P4VRegisterRow> rowsOfReply(RowFor rowFor) const
    {
        std::vector<P4VRegisterRow> rows;
        rows.reserve(size_t(m_reply.items.size()));
        for (const auto &entry : m_reply.items)
            rows.push_back(rowFor(entry, inputs().client));
        return rows;
    }

    HygieneRegisterTabOf(Inputs inputs, Table table, ListCall list, QWidget *parent)
        : HygieneRegisterTab(std::move(inputs), std::move(table), parent), m_list(std::move(list))
    {
    }

    QCoro::Task<std::function<void()>> fetch(std::shared_ptr<P4VMobileApiClient> client, QString startYmd,
                                             QString endYmd) override
    {
        return fetchWith(m_list, std::move(client), std::move(startYmd), std::move(endYmd), QPointer<QWidget>(this),
                         &m_reply);
    }

private:
    // Owns copies of everything it needs: the page may go while it waits.
    static QCoro::Task<std::function<void()>> fetchWith(ListCall list, std::shared_ptr<P4VMobileApiClient> client,
                                                        QString startYmd, QString endYmd, QPointer<QWidget> page,
                                                        Result *slot)
    {
        Result answer = co_await list(client, startYmd, endYmd);
        std::function<void()> store = [page, slot, answer]() {
            if (page)
                *slot = answer;
        };
        co_return store;
    }

    ListCall m_list;
    Result m_reply;
};
