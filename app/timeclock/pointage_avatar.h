#pragma once
// The employee picture of the time clock (also on the dashboard's clock card): the picture in a
// 40 × 40 box with rounded corners, or the initials on a dark gradient while there is none, while
// it loads and when it fails.

#include "api/dashboard_records.h"
#include "core/network_image.h"

class PointageAvatar : public P4VNetworkImage {
    Q_OBJECT
public:
    explicit PointageAvatar(const P4VDashboardPointageUser &user, QWidget *parent = nullptr);

    QString initials() const { return m_initials; }
    // The address the picture is asked from; empty when the initials stand in.
    QString pictureUrl() const { return m_pictureUrl; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void paintInitials(QPainter &painter, const QRectF &box) const;

    QString m_initials;
    QString m_pictureUrl;
};
