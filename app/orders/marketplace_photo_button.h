#pragma once
// `_MarketplaceOrderPhotoButton`: the camera button of a marketplace order that has no ready
// photo yet, in the orders list and on the dashboard's marketplace cards.

#include <functional>

#include <QString>

#include "core/settings_icon_button.h"

class MarketplaceOrderPhotoButton : public SettingsIconButton {
    Q_OBJECT
public:
    // reference: the order's display reference, named in the tooltip; action: runs on a tap.
    MarketplaceOrderPhotoButton(const QString &reference, std::function<void()> action, QWidget *parent = nullptr);

    static QString toolTipFor(const QString &reference) { return QStringLiteral("Photo de la commande ") + reference; }
};
