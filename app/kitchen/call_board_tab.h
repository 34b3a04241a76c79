#pragma once
// Page 6, the internal call board: the orders in preparation and the orders ready, side by side
// (stacked on a phone), drawn from the shell's board. A tap on an order goes back to the shell.

#include <cstdint>
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QList>
#include <QSet>
#include <QWidget>

#include "api/call_board.h"

class QVBoxLayout;

struct CallBoardTabInputs {
    P4VCallBoardResult board;
    bool loading = true;
    QString error;
    QSet<std::int64_t> busyIds;
};

using CallBoardTap = std::function<void(const P4VCallBoardOrder &order)>;

// One order: its source tile, its number and its source line; dimmed and deaf while busy.
class CallBoardOrderRow : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qint64 orderId READ orderId)
    Q_PROPERTY(QString number READ number)
public:
    CallBoardOrderRow(const P4VCallBoardOrder &order, bool busy, bool phone, CallBoardTap onTap,
                      QWidget *parent = nullptr);
    const P4VCallBoardOrder &order() const { return m_order; }
    qint64 orderId() const { return m_order.id; }
    QString number() const { return m_number; }
    QString sourceLabel() const { return m_source; }
    bool busy() const { return m_busy; }
    QWidget *tile() const { return m_tile; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    P4VCallBoardOrder m_order;
    QString m_number;
    QString m_source;
    bool m_busy;
    bool m_phone;
    QWidget *m_tile = nullptr;
};

// The rows of one card: one column on a phone, else two columns filled from the height given.
class CallBoardOrderList : public QWidget {
    Q_OBJECT
public:
    CallBoardOrderList(QList<P4VCallBoardOrder> orders, QString emptyText, bool phone, bool fill,
                       QSet<std::int64_t> busyIds, CallBoardTap onTap, QWidget *parent = nullptr);
    QList<CallBoardOrderRow *> rows() const { return m_rows; }
    // Rows per column in the current height (0 before the first layout of a filling list).
    int rowsPerColumn() const { return m_rowsPerColumn; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(std::optional<double> height);

    QList<P4VCallBoardOrder> m_orders;
    QString m_emptyText;
    bool m_phone;
    bool m_fill;
    QSet<std::int64_t> m_busyIds;
    CallBoardTap m_onTap;
    QList<CallBoardOrderRow *> m_rows;
    QWidget *m_content = nullptr;
    int m_rowsPerColumn = 0;
};

// One column of the board: the coloured band with its title, then the rows.
class CallBoardSectionCard : public QWidget {
    Q_OBJECT
public:
    CallBoardSectionCard(const QString &title, const QColor &band, const QColor &titleColor,
                         QList<P4VCallBoardOrder> orders, const QString &emptyText, bool fill, bool phone,
                         CallBoardTap onTap, QSet<std::int64_t> busyIds, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QColor band() const { return m_band; }
    CallBoardOrderList *list() const { return m_list; }

private:
    QString m_title;
    QColor m_band;
    CallBoardOrderList *m_list = nullptr;
};

class CallBoardTab : public QWidget {
    Q_OBJECT
public:
    CallBoardTab(CallBoardTabInputs inputs, std::function<void()> onRetry, CallBoardTap onTap,
                 QWidget *parent = nullptr);
    void setInputs(CallBoardTabInputs inputs);
    const CallBoardTabInputs &inputs() const { return m_inputs; }
    QList<CallBoardSectionCard *> cards() const { return m_cards; }
    // Every row shown, in both cards.
    QList<CallBoardOrderRow *> rows() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    CallBoardTabInputs m_inputs;
    std::function<void()> m_onRetry;
    CallBoardTap m_onTap;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
    QList<CallBoardSectionCard *> m_cards;
    std::optional<bool> m_builtPhone;
};
