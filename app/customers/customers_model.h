#pragma once
// The customers of the grid as one list model, and the view that paints them as tiles: a few
// hundred customers stay one widget, painted only where they show.

#include <functional>

#include <QAbstractListModel>
#include <QWidget>

#include "api/crm_records.h"

class P4VCustomersModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SummaryRole = Qt::UserRole + 1, RatioRole };
    explicit P4VCustomersModel(QObject *parent = nullptr);

    void setResult(P4VCustomersResult result);
    const P4VCustomersResult &result() const { return m_result; }
    const P4VCustomerSummary &summary(int row) const { return m_result.customers[row]; }
    // Share of the spending bar of that row.
    double ratio(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    P4VCustomersResult m_result;
};

// `_ClientCrmTile`, painted for every row of the model: name, orders and spending, points and
// the spending bar. A tap on a tile calls onTap with its row.
class ClientCrmGrid : public QWidget {
    Q_OBJECT
public:
    explicit ClientCrmGrid(P4VCustomersModel *model, std::function<void(int row)> onTap, QWidget *parent = nullptr);

    int columns() const;
    // The tile of a row, in widget pixels.
    QRectF tileRect(int row) const;
    int rowAt(const QPoint &point) const;
    static double tileHeight(); // logical pixels

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Paints one tile in box (widget pixels).
    static void paintTile(QPainter &painter, const QRectF &box, const P4VCustomerSummary &summary, double ratio,
                          const QWidget *context);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    P4VCustomersModel *m_model;
    std::function<void(int)> m_onTap;
};
