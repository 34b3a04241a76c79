/*
 * Shows the gifts a customer can take with points, above a form for a manual discount, and sends
 * the choice to the server. p4vOpenLoyaltyModal fetches the data, applies it to the order page and
 * opens the dialog. There saveDiscount and redeem lock the form with setSaving, wait for the
 * server, and end in applyAnswer on success or endRefused otherwise. The page and the dialog can
 * each disappear during a wait, so both are held by QPointer and tested again after it. Removing a
 * discount runs on the page alone, without the dialog.
 */
#include "orders/loyalty_dialog.h"

#include <algorithm>
#include <stdexcept>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/article_image.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/plain_label.h"
#include "core/theme.h"
#include "orders/money_controls.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_loyalty.h"
#include "orders/product_options_dialog.h"
#include "orders/rules/loyalty_rules.h"
#include "orders/rules/money_entry.h"
#include "orders/text_controller.h"

namespace {

constexpr char32_t kLockIcon = 0xE03D; // 57405
// In logical pixels, so it goes through px() wherever it is used.
constexpr int kGap = 8;

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The child starts empty and the dialog's constructor fills it. No footer is set, as the submit
// button sits at the end of the body.
WhiteSiteDialog::Options frame()
{
    WhiteSiteDialog::Options options;
    options.title = QStringLiteral("Remise");
    options.child = new QWidget();
    options.maxWidth = 680;
    options.maxHeight = 640;
    return options;
}

// The green pill of the customer's points.
class PointsPill : public QLabel {
public:
    explicit PointsPill(const QString &text, QWidget *parent = nullptr) : QLabel(parent)
    {
        setObjectName(QStringLiteral("loyaltyPointsPill"));
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(p4vFont(13, kP4VTitleWeight, this));
        // The margins enlarge the label's own size, which keeps the text clear of the round ends.
        setContentsMargins(px(10), px(4), px(10), px(4));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The shape is filled first and the label then draws its text on top. This painter must
        // end before that, since QLabel opens its own on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A radius of half the height makes the ends full half circles whatever the font size.
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(shape, p4vSuccessGreen());
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// ---- Reward tile ---------------------------------------------------------------------------------

OrderLoyaltyRewardButton::OrderLoyaltyRewardButton(P4VLoyaltyReward reward, std::function<void()> onTap, QWidget *parent)
    : P4VPaintedButton(parent), m_reward(std::move(reward))
{
    setObjectName(QStringLiteral("loyaltyReward-") + QString::number(m_reward.id));
    setAccessibleName(m_reward.article.name);
    setFocusPolicy(Qt::NoFocus);
    // A reward that costs too many points gets no tap handler, so it neither reacts nor shows the
    // pressed tint.
    if (m_reward.affordable) {
        setOnTap(std::move(onTap));
        setCursor(Qt::PointingHandCursor);
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(px(10), px(8), px(10), px(8));
    row->setSpacing(px(10));
    // The picture is requested at twice the side it is shown at.
    m_image = p4vArticleImage(m_reward.article.imageAsset, m_reward.article.imageUrl, P4VImageFit::cover,
                              QSize(px(38) * 2, px(38) * 2), this);
    m_image->setFixedSize(px(38), px(38));
    row->addWidget(m_image);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(px(2));
    m_name = p4vPlainLabel(QString(), 14, kP4VTitleWeight, p4vInk(), this);
    // The name's length must not widen the tile, so its width is ignored here. The label starts
    // empty and resizeEvent fills it once the room is known.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_points = p4vPlainLabel(QString::number(m_reward.pointsRequired) + QStringLiteral(" pts"), 13, kP4VRegularWeight,
                             p4vMutedInk(), this);
    m_points->setObjectName(QStringLiteral("loyaltyRewardPoints"));
    texts->addWidget(m_name);
    texts->addWidget(m_points);
    row->addLayout(texts, 1);
    // The lock sits on the darkened picture, above it.
    if (isLocked()) {
        auto *lock = new P4VIcon(p4vOutlineIcon(kLockIcon), 18, QColor(Qt::white), m_image);
        lock->setObjectName(QStringLiteral("loyaltyRewardLock"));
        lock->setGeometry(0, 0, px(38), px(38));
        // The icon lets mouse events through to what lies beneath it.
        lock->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QSize OrderLoyaltyRewardButton::sizeHint() const
{
    return {px(220), px(54)};
}

QSize OrderLoyaltyRewardButton::minimumSizeHint() const
{
    return {px(100), px(54)};
}

void OrderLoyaltyRewardButton::resizeEvent(QResizeEvent *event)
{
    P4VPaintedButton::resizeEvent(event);
    // Cut from the full name each time, not from the shown text, so the name grows back when the
    // tile gets wider.
    m_name->setText(QFontMetrics(m_name->font()).elidedText(m_reward.article.name, Qt::ElideRight, std::max(0, m_name->width())));
}

void OrderLoyaltyRewardButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), p4vScaled(12), p4vScaled(12));
    painter.fillPath(shape, p4vFieldGrey());
    if (isDown() && hasOnTap())
        painter.fillPath(shape, p4vWithOpacity(p4vInk(), 0.08));
    if (isLocked()) {
        // Black at 30 % over the picture.
        QPainterPath picture;
        picture.addRoundedRect(QRectF(m_image->geometry()), p4vScaled(6), p4vScaled(6));
        painter.fillPath(picture, QColor(0, 0, 0, 77));
    }
}

// ---- Reward grid ---------------------------------------------------------------------------------

LoyaltyRewardGrid::LoyaltyRewardGrid(QList<OrderLoyaltyRewardButton *> tiles, QWidget *parent)
    : QWidget(parent), m_tiles(std::move(tiles))
{
    setObjectName(QStringLiteral("loyaltyRewardGrid"));
    // The grid becomes the parent of the tiles, which are then destroyed with it.
    for (OrderLoyaltyRewardButton *tile : std::as_const(m_tiles))
        tile->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Rounds the rows up: five tiles in two columns give (5 + 2 - 1) / 2 = 3 rows, so 3 × 54 + 2 × 8 =
// 178 logical pixels. The width doesn't matter because the tiles have a fixed height, and no tiles
// give a height of zero.
int LoyaltyRewardGrid::heightForWidth(int) const
{
    const int rows = (int(m_tiles.size()) + columns() - 1) / columns();
    return rows <= 0 ? 0 : rows * px(54) + (rows - 1) * px(kGap);
}

QSize LoyaltyRewardGrid::sizeHint() const
{
    return {px(440), heightForWidth(px(440))};
}

QSize LoyaltyRewardGrid::minimumSizeHint() const
{
    return {px(200), heightForWidth(px(200))};
}

void LoyaltyRewardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int columns = this->columns();
    // (available width − (columns − 1) × 8) / columns each.
    const int tileWidth = (width() - (columns - 1) * px(kGap)) / columns;
    // Tiles fill row by row: with two columns, index 3 lands in row 1, column 1. The integer
    // division above may leave a few pixels free at the right edge.
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        m_tiles[i]->setGeometry(column * (tileWidth + px(kGap)), row * (px(54) + px(kGap)), tileWidth, px(54));
    }
}

// ---- Discount fields -----------------------------------------------------------------------------

CheckoutDiscountFields::CheckoutDiscountFields(Options options, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("checkoutDiscountFields"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(kGap));
    // The callbacks are copied into the lambdas because the options end with this constructor,
    // while the choices go on calling them.
    const auto typeChanged = options.onTypeChanged;
    m_type = new CheckoutChoices({{kP4VDiscountPercent, QStringLiteral("Pourcentage"), std::nullopt},
                                  {kP4VDiscountAmount, QStringLiteral("Montant"), std::nullopt}},
                                 2, options.type, [typeChanged](const QString &key) {
                                     if (typeChanged)
                                         typeChanged(key);
                                 });
    m_type->setObjectName(QStringLiteral("discountTypeChoices"));
    column->addWidget(m_type);
    const auto scopeChanged = options.onScopeChanged;
    m_scope = new CheckoutChoices({{kP4VDiscountScopeOrder, QStringLiteral("Commande totale"), std::nullopt},
                                   {kP4VDiscountScopeProduct, QStringLiteral("Article"), std::nullopt}},
                                  2, options.scope, [scopeChanged](const QString &key) {
                                      if (scopeChanged)
                                          scopeChanged(key);
                                  });
    m_scope->setObjectName(QStringLiteral("discountScopeChoices"));
    column->addWidget(m_scope);
    // The article picker exists only for a discount on one article. For the whole order m_article
    // has no widget, which the loop at the end allows for.
    if (options.scope == kP4VDiscountScopeProduct) {
        // Zero stands for no article chosen, and the callback below also turns an invalid value
        // into zero.
        std::vector<P4VDropdownItem> items{P4VDropdownItem{QVariant::fromValue<qint64>(0), QStringLiteral("Choisir un article")}};
        for (const OrderLineItem &line : std::as_const(options.cartLines))
            items.push_back(P4VDropdownItem{QVariant::fromValue<qint64>(line.productId), line.name});
        const auto articleChanged = options.onArticleChanged;
        m_article = new ModalDropdownField(QVariant::fromValue<qint64>(options.articleId), std::move(items),
                                           [articleChanged](const QVariant &value) {
                                               if (articleChanged)
                                                   articleChanged(value.isValid() ? value.toLongLong() : 0);
                                           });
        m_article->setObjectName(QStringLiteral("discountArticlePicker"));
        column->addWidget(m_article);
    }
    WhiteField::Options value;
    value.hint = QStringLiteral("Valeur");
    value.textAlign = Qt::AlignCenter;
    value.inputHints = Qt::ImhFormattedNumbersOnly;
    // An edit that leaves the money pattern is refused: the text before stays.
    value.validator = new QRegularExpressionValidator(cartMoneyDraft());
    m_value = new WhiteField(value);
    m_value->setObjectName(QStringLiteral("discountValue"));
    // The text lives in a controller that the caller owns, so it isn't lost when this widget is
    // replaced.
    if (options.valueController)
        options.valueController->bind(m_value->lineEdit());
    column->addWidget(m_value);
    CartMoneyKeypad::Options keypad;
    keypad.controller = options.valueController;
    keypad.enabled = options.enabled;
    m_keypad = new CartMoneyKeypad(std::move(keypad));
    column->addWidget(m_keypad);
    // The enabled state is set once, here; changing it later means building the fields again, as
    // the dialog does.
    for (QWidget *part : {static_cast<QWidget *>(m_type), static_cast<QWidget *>(m_scope), static_cast<QWidget *>(m_article),
                          static_cast<QWidget *>(m_value), static_cast<QWidget *>(m_keypad)})
        if (part)
            part->setEnabled(options.enabled);
}

// ---- Dialog --------------------------------------------------------------------------------------

OrderLoyaltyDialog::OrderLoyaltyDialog(QPointer<OrderLayoutLabPage> page, P4VOrderLoyaltyData data, QWidget *parent)
    : WhiteSiteDialog(frame(), parent), m_page(std::move(page)), m_data(std::move(data)),
      m_type(kP4VDiscountAmount), m_scope(kP4VDiscountScopeOrder)
{
    setObjectName(QStringLiteral("orderLoyaltyDialog"));
    // Belongs to the dialog, not to the fields, so the typed value survives each rebuildFields.
    m_value = new P4VTextController(QString(), this);
    // The first line of the cart is proposed, or zero when the cart is empty. It reads m_data,
    // since the parameter has already been moved from.
    m_articleId = m_data.cartItems.isEmpty() ? 0 : m_data.cartItems.first().productId;
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(12));

    // Without a customer there are no points to spend, and only the discount form is shown.
    if (m_data.customerId > 0) {
        auto *header = new QHBoxLayout();
        header->setSpacing(px(kGap));
        header->addWidget(p4vPlainLabel(QStringLiteral("Cadeaux disponibles"), 16, kP4VTitleWeight, p4vInk()), 1);
        header->addWidget(new PointsPill(pointsText()));
        column->addLayout(header);
        if (m_data.rewards.isEmpty()) {
            QLabel *none = p4vPlainLabel(QString::fromUtf16(u"Aucun cadeau configuré."), 14, kP4VRegularWeight, p4vMutedInk());
            none->setObjectName(QStringLiteral("loyaltyNoReward"));
            column->addWidget(none);
        } else {
            QList<OrderLoyaltyRewardButton *> tiles;
            QPointer<OrderLoyaltyDialog> self(this);
            // Each tile's callback has its own copy of the reward, so a tap doesn't depend on the
            // list.
            for (const P4VLoyaltyReward &reward : std::as_const(m_data.rewards))
                tiles.append(new OrderLoyaltyRewardButton(reward, [self, reward] {
                    if (self)
                        self->redeem(reward);
                }));
            m_grid = new LoyaltyRewardGrid(tiles);
            column->addWidget(m_grid);
        }
    }
    // This box keeps the fields above the button, however often rebuildFields replaces them.
    m_fieldsBox = new QWidget();
    auto *fields = new QVBoxLayout(m_fieldsBox);
    fields->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_fieldsBox);
    QPointer<OrderLoyaltyDialog> self(this);
    m_footer = orderModalPrimaryFooter(QStringLiteral("Ajouter la remise"), [self] {
        if (self)
            self->saveDiscount();
    });
    m_footer->setObjectName(QStringLiteral("loyaltyDiscountSubmit"));
    column->addWidget(m_footer);
    // Comes last because it needs both the value controller and the box.
    rebuildFields();
}

// Empty without a customer, in which case the pill isn't built either.
QString OrderLoyaltyDialog::pointsText() const
{
    return m_data.customerId > 0 ? QString::number(m_data.points) + QStringLiteral(" pts") : QString();
}

// Ignored during a save, so the form keeps showing what was sent. The same type again is ignored
// too, which spares a needless rebuild.
void OrderLoyaltyDialog::setDiscountType(const QString &type)
{
    if (m_saving || type == m_type)
        return;
    m_type = type;
    rebuildFields();
}

void OrderLoyaltyDialog::setScope(const QString &scope)
{
    if (m_saving || scope == m_scope)
        return;
    m_scope = scope;
    rebuildFields();
}

void OrderLoyaltyDialog::setArticleId(std::int64_t articleId)
{
    if (m_saving)
        return;
    // Kept even if the scope then changes to the whole order, so the picker shows the same article
    // when the scope returns.
    m_articleId = articleId;
    rebuildFields();
}

// Locks or unlocks the whole dialog. The fields take their enabled state only when built, so they
// are rebuilt; the grid and the button are changed in place.
void OrderLoyaltyDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_footer->setLabel(saving ? QStringLiteral("Ajout...") : QStringLiteral("Ajouter la remise"));
    if (m_grid)
        m_grid->setEnabled(!saving);
    rebuildFields();
}

// Replaces the fields with a new set made from the members. The choice of article or type, the
// scope and the typed value all live in the dialog, so nothing entered is lost.
void OrderLoyaltyDialog::rebuildFields()
{
    if (m_fields) {
        m_fields->hide();
        // Deleted later because this often runs inside a callback of the very widget being
        // replaced.
        m_fields->deleteLater();
    }
    QPointer<OrderLoyaltyDialog> self(this);
    CheckoutDiscountFields::Options options;
    options.type = m_type;
    options.scope = m_scope;
    options.articleId = m_articleId;
    options.cartLines = m_data.cartItems;
    options.valueController = m_value;
    options.enabled = !m_saving;
    // The callbacks lead back to the setters, which store the choice and call this method again.
    options.onTypeChanged = [self](const QString &type) {
        if (self)
            self->setDiscountType(type);
    };
    options.onScopeChanged = [self](const QString &scope) {
        if (self)
            self->setScope(scope);
    };
    options.onArticleChanged = [self](std::int64_t id) {
        if (self)
            self->setArticleId(id);
    };
    m_fields = new CheckoutDiscountFields(std::move(options), m_fieldsBox);
    m_fieldsBox->layout()->addWidget(m_fields);
    // The article picker comes and goes with the scope, which changes the height of the content.
    p4vRefitDialogContent(this);
}

// Skips a route that is already closing, so an answer that arrives while the person is leaving
// doesn't pop it twice.
void OrderLoyaltyDialog::closeIfShown()
{
    P4VDialogRoute *route = P4VDialogRoute::of(this);
    if (route && !route->isClosing())
        route->pop(QVariant(true));
}

// The end of a successful request. The order page is updated even if the dialog was closed
// meanwhile; only a missing page stops it. It works from its arguments alone, as the dialog may no
// longer exist.
void OrderLoyaltyDialog::applyAnswer(const QPointer<OrderLayoutLabPage> &page, const QPointer<OrderLoyaltyDialog> &dialog,
                                     const P4VOrderLoyaltyData &data, const QString &fallback)
{
    if (!page)
        return;
    p4vApplyOrderLoyaltyData(*page, data);
    if (dialog)
        dialog->closeIfShown();
    // The page is tested again because applying the data and closing the dialog came in between.
    // The server's own message wins over the fallback.
    if (page)
        p4vShowNotice(page, data.message.isEmpty() ? fallback : data.message, P4VNoticeTone::success);
}

// The end of a request that failed or was given up: the form is unlocked for another try. An empty
// refusal unlocks it without a notice.
void OrderLoyaltyDialog::endRefused(const QPointer<OrderLayoutLabPage> &page, const QPointer<OrderLoyaltyDialog> &dialog,
                                    const QString &refusal)
{
    if (!page)
        return;
    if (dialog)
        dialog->setSaving(false);
    if (!refusal.isEmpty())
        p4vShowNotice(page, refusal, P4VNoticeTone::danger);
}

// Sends the typed discount. The value is checked before anything is locked, so a wrong one leaves
// the form as it was.
QCoro::Task<> OrderLoyaltyDialog::saveDiscount()
{
    if (m_saving)
        co_return;
    const double value = p4vDiscountValue(m_value->text());
    // Written as a negation so that a value that is not a number is refused along with zero and
    // negatives.
    if (!(value > 0)) {
        p4vShowNotice(this, QStringLiteral("Valeur de remise invalide."), P4VNoticeTone::danger);
        co_return;
    }
    // A local copy of the pointer, because m_page goes away with the dialog.
    const QPointer<OrderLayoutLabPage> page = m_page;
    if (!page)
        co_return;
    setSaving(true);
    // Everything the answer needs is copied: the dialog may be closed while it waits.
    QPointer<OrderLoyaltyDialog> self(this);
    // Holding the shared pointer keeps the client alive until the request ends, even if the page
    // is closed.
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    const std::int64_t orderId = page->order().id;
    const QString type = m_type;
    const QString scope = m_scope;
    // Derived from both the scope and the article, as the picker's last choice is remembered even
    // when the scope is the whole order.
    const std::int64_t productId = p4vDiscountProductId(m_scope, m_articleId);
    QString refusal;
    try {
        if (!client)
            throw P4VApiException(QStringLiteral("Connexion API impossible."));
        const P4VOrderLoyaltyData data = co_await client->saveOrderLoyaltyDiscount(orderId, type, scope, productId, value);
        if (!page)
            co_return;
        // From the wait onwards only locals are used, since the dialog itself may be gone.
        applyAnswer(page, self, data, QString::fromUtf16(u"Remise ajoutée."));
        co_return;
    } catch (const P4VApiException &error) {
        refusal = error.message;
    }
    endRefused(page, self, refusal);
}

// Takes a gift. If the article already lists option groups, the choice is asked for before the
// first request; otherwise the server may ask for it in its answer, which leads to a second
// request.
QCoro::Task<> OrderLoyaltyDialog::redeem(P4VLoyaltyReward reward)
{
    if (m_saving || !reward.affordable)
        co_return;
    const QPointer<OrderLayoutLabPage> page = m_page;
    if (!page)
        co_return;
    // Locks the dialog before the options are asked for, so no second gift or discount can start
    // underneath.
    setSaving(true);
    QPointer<OrderLoyaltyDialog> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    const std::int64_t orderId = page->order().id;
    // Read before the first wait, while the page is known to exist.
    const P4VPrintNoticeCallback onPrintNotice = page->printNoticeHandler();
    QString refusal;
    bool cancelled = false;
    try {
        if (!client)
            throw P4VApiException(QStringLiteral("Connexion API impossible."));
        QList<std::int64_t> optionIds;
        if (!reward.article.additionOptionGroups().isEmpty()) {
            const std::optional<P4VProductSelectionResult> chosen =
                co_await p4vShowProductOptionsDialog(page, reward.article, true);
            if (!page)
                co_return;
            // Closing the options sets a flag instead of returning, so the code still reaches
            // endRefused and the dialog is unlocked.
            if (!chosen)
                cancelled = true;
            else
                optionIds = chosen->optionIds;
        }
        if (!cancelled) {
            // The ids are empty when the article listed no option groups, and the answer's
            // hasOptions then tells whether a choice is needed.
            P4VOrderLoyaltyData data = co_await client->redeemOrderLoyaltyReward(orderId, reward.id, optionIds, onPrintNotice);
            if (!page)
                co_return;
            if (data.hasOptions) {
                // The server wants the options: one more round with the choice, its answer final.
                const std::optional<P4VProductSelectionResult> chosen =
                    co_await p4vShowProductOptionsDialog(page, reward.article, true);
                if (!page)
                    co_return;
                if (!chosen)
                    cancelled = true;
                else
                    data = co_await client->redeemOrderLoyaltyReward(orderId, reward.id, chosen->optionIds, onPrintNotice);
                // Tested once more, for both the closed options dialog and the second request.
                if (!page)
                    co_return;
            }
            // A cancelled choice must not be applied: data still holds the first answer at this
            // point.
            if (!cancelled) {
                applyAnswer(page, self, data, QString::fromUtf16(u"Cadeau ajouté au panier."));
                co_return;
            }
        }
    } catch (const P4VApiException &error) {
        refusal = error.message;
    }
    // Options closed without a choice: no notice.
    endRefused(page, self, cancelled ? QString() : refusal);
}

// ---- Page operations -----------------------------------------------------------------------------

QCoro::Task<> p4vOpenLoyaltyModal(QPointer<OrderLayoutLabPage> page)
{
    // The server is asked by order id, so an order without a positive one has nothing to open.
    if (!page || page->order().id <= 0)
        co_return;
    const std::int64_t orderId = page->order().id;
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    if (!client)
        co_return;
    P4VOrderLoyaltyData data;
    try {
        data = co_await client->fetchOrderLoyalty(orderId);
    } catch (const P4VApiException &error) {
        // The page may have closed while the request failed, and then there is nowhere to show the
        // notice.
        if (page)
            p4vShowNotice(page, error.message, P4VNoticeTone::danger);
        co_return;
    }
    if (!page)
        co_return;
    // The page gets the fetched data before the dialog opens, so both start from the same answer.
    p4vApplyOrderLoyaltyData(*page, data);
    if (!page)
        co_return;
    // The builder holds its own copy of the data and a guarded pointer to the page.
    P4VDialogBuilder builder = [page, data]() -> QWidget * { return new OrderLoyaltyDialog(page, data); };
    const P4VBlurDialogOptions options;
    // The dialog's controller goes with the dialog, once its closing transition has ended.
    QCoro::Task<std::optional<bool>> dialog = p4vShowBlurDialog<bool>(page, std::move(builder), options);
    co_await dialog;
}

// Removes one discount and reports the outcome in a notice. The result is false on every path, a
// successful removal included, so callers can't read success from it; the page changes through the
// applied data.
QCoro::Task<bool> p4vRemoveOrderDiscount(QPointer<OrderLayoutLabPage> page, OrderDiscountLine line)
{
    if (!page || line.id <= 0 || page->order().id <= 0 || page->cartMutationBusy())
        co_return false;
    // Set before the wait and tested at the top, so a second removal can't start while one is
    // running.
    page->setCartMutationBusy(true);
    const std::int64_t orderId = page->order().id;
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    QString notice;
    try {
        if (!client)
            throw P4VApiException(QStringLiteral("Connexion API impossible."));
        const P4VOrderLoyaltyData data = co_await client->deleteOrderLoyaltyDiscount(orderId, line.id);
        if (!page)
            co_return false;
        p4vApplyOrderLoyaltyData(*page, data);
        // The server's text is preferred, and the fixed one is used when it is empty.
        notice = data.message.isEmpty() ? QStringLiteral("Remise supprimée.") : data.message;
    } catch (const P4VApiException &error) {
        notice = error.message;
    } catch (...) {
        // Catching everything matters here: an exception that left this coroutine would skip the
        // line that clears the busy flag.
        notice = QStringLiteral("Suppression remise impossible.");
    }
    if (!page)
        co_return false;
    p4vShowNotice(page, notice);
    // Reached after success and after failure alike, as long as the page still exists.
    page->setCartMutationBusy(false);
    co_return false;
}
