/*
 * Builds the camera icon button whose tooltip and accessible name carry the order reference, and
 * keeps its icon in the theme's primary colour.
 */
#include "orders/marketplace_photo_button.h"

#include "core/page_title.h"
#include "core/theme.h"

MarketplaceOrderPhotoButton::MarketplaceOrderPhotoButton(const QString &reference, std::function<void()> action,
                                                         QWidget *parent)
    : SettingsIconButton(new P4VIcon(p4vOutlineIcon(0xE013), 23, p4vTheme().primary), QSizeF(42, 42),
                         std::move(action), Qt::transparent, parent)
{
    // The reference is the server's text: shown as written.
    setToolTip(p4vPlainToolTip(toolTipFor(reference)));
    setAccessibleName(toolTipFor(reference));
    // The icon took its colour as a value at construction, so a theme switch has to push the new
    // one.
    p4vOnThemeChanged(this, [this] {
        if (auto *icon = qobject_cast<P4VIcon *>(child()))
            icon->setColor(p4vTheme().primary);
    });
}
