#pragma once
// The employee picture of the time clock (also on the dashboard's clock card): the picture in a
// 40 × 40 box with rounded corners, or the initials on a dark gradient.

#include <QWidget>

#include "api/dashboard_records.h"

class PointageAvatar : public QWidget {
    Q_OBJECT
public:
    explicit PointageAvatar(const P4VDashboardPointageUser &user, QWidget *parent = nullptr);

    QString initials() const { return m_initials; }
    // The address the picture is asked from; empty when the initials stand in.
    QString pictureUrl() const { return m_pictureUrl; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initials;
    QString m_pictureUrl;
};
