/*
 * Shows and changes the loyalty customer of the order page. A cart block listens to the page's
 * stateChanged signal and draws either a phone field or a row of suggestions with an unlink
 * button; taps there start coroutines that call the server and pass the answer to one apply
 * function, which stores it in the page. The coroutines hold the page through a QPointer and test
 * it again after a wait, since the page can close meanwhile. The page's loyalty busy flag keeps
 * two links from running at once, while a serial and an order revision decide what a background
 * load may still store. The registration function has to run before the page can find any of this.
 */
#include "orders/order_loyalty.h"

#include <stdexcept>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QValidator>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/article_image.h"
#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/theme.h"
#include "orders/loyalty_dialog.h"
#include "orders/money_controls.h"
#include "orders/order_catalogue_actions.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_page_dialogs.h"
#include "orders/rules/loyalty_rules.h"
#include "orders/rules/order_merge.h"
#include "orders/rules/order_vocabulary.h"
#include "orders/text_controller.h"

namespace {

constexpr char32_t kSearchIcon = 0xE078; // 57464
constexpr char32_t kAddIcon = 0xE062;    // 57442
constexpr char32_t kUnlinkIcon = 0xE03E; // 57406

int px(double logical)
{
    return p4vScaledPx(logical);
}

// Starts a page coroutine; a failure it passes on ends here (it told the user what it could).
template <typename Run> void launch(Run run)
{
    // The callable goes in as a parameter, not as a capture: a coroutine moves its parameters into
    // its own frame, while the captures of this temporary lambda would be gone once the first wait
    // suspends it.
    [](Run body) -> QCoro::Task<> {
        try {
            co_await body();
        } catch (...) {
        }
    }(std::move(run));
}

// The phone field's filters: `_cartPhoneDraft` on the text without whitespace, then 14 characters.
class CartPhoneValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The line edit hands over the whole text as it would stand after the edit, so typing and
    // pasting pass through the same filter. Invalid makes it drop the edit and keep the former
    // text; Intermediate is not used here, so a half-typed number counts as acceptable.
    State validate(QString &input, int &) const override
    {
        const std::optional<QString> kept = p4vCartPhoneFieldEdit(input);
        if (!kept)
            return Invalid;
        // The filtered text is written back through the reference, so the field shows the cleaned
        // form instead of refusing the input.
        input = *kept;
        return Acceptable;
    }
};

// A round-cornered tappable box: the suggestion tiles, the unlink and search buttons.
class LoyaltyBoxButton : public P4VPaintedButton {
public:
    LoyaltyBoxButton(QColor fill, double radius, QWidget *parent = nullptr)
        : P4VPaintedButton(parent), m_fill(fill), m_radius(radius)
    {
        setCursor(Qt::PointingHandCursor);
        // Without a focus policy, a click on the box leaves the keyboard focus where it was, for
        // instance in the phone field.
        setFocusPolicy(Qt::NoFocus);
    }
    void setGlyph(char32_t icon, double size, QColor color)
    {
        m_icon = icon;
        m_iconSize = size;
        m_iconColor = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A fully transparent fill skips the background and the pressed tint alike, so the search
        // button is drawn as its icon alone.
        if (m_fill.alpha() > 0) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), p4vScaled(m_radius), p4vScaled(m_radius));
            painter.fillPath(shape, m_fill);
            if (isDown())
                painter.fillPath(shape, p4vWithOpacity(p4vTheme().onSurface, 0.08));
        }
        if (m_icon) {
            // A button without a tap handler shows its icon at 40 % opacity. This is how a running
            // link makes the search and unlink buttons look inactive, and why a changed handler
            // needs a repaint.
            const QColor color = hasOnTap() ? m_iconColor : p4vWithOpacity(m_iconColor, 0.4);
            // An icon at the end is centred in a strip 12 wider than itself: a size of 18 gives a
            // strip of 30 at the right edge, as tall as the button.
            const double side = p4vScaled(m_iconSize + 12);
            const QRectF box = m_iconAtEnd ? QRectF(width() - side, 0, side, height()) : QRectF(rect());
            p4vPaintIcon(painter, box, p4vOutlineIcon(m_icon), p4vScaled(m_iconSize), color);
        }
    }

    // The icon at the right end (the tiles) rather than centred (the icon buttons).
    bool m_iconAtEnd = false;

private:
    QColor m_fill;
    double m_radius;
    char32_t m_icon = 0;
    double m_iconSize = 18;
    QColor m_iconColor;
};

// The popup of the phone field: the keypad; keys typed while it is open go to the field.
class PhoneKeypadPopover : public QWidget {
public:
    // The parent is the field's window, not the field, so the edit is held through a QPointer. As
    // a Qt popup it closes on a click outside and receives the keyboard while it is open.
    PhoneKeypadPopover(QLineEdit *edit, QWidget *parent) : QWidget(parent, Qt::Popup), m_edit(edit)
    {
        setObjectName(QStringLiteral("cartPhoneKeypadPopover"));
        // Lets what lies behind the window show outside the rounded corners, which paintEvent
        // leaves unpainted.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset keeps the 1 px border, which is centred on the path, wholly inside
        // the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), p4vScaled(14), p4vScaled(14));
        painter.fillPath(shape, p4vTheme().surface);
        painter.setPen(QPen(p4vWithOpacity(p4vTheme().onSurface, 0.12), 1));
        painter.drawPath(shape);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // The popup has the keyboard, so keys are sent on to the edit by hand; Enter reaches its
        // returnPressed that way and starts the search. Escape goes to QWidget instead, which
        // closes a popup on it.
        if (m_edit && event->key() != Qt::Key_Escape) {
            QApplication::sendEvent(m_edit, event);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QPointer<QLineEdit> m_edit;
};

// A suggested product: its picture, its name on one line and the add icon.
class SuggestionTile : public LoyaltyBoxButton {
public:
    SuggestionTile(const CatalogProduct &product, std::function<void()> onTap, QWidget *parent)
        : LoyaltyBoxButton(p4vTheme().background, 10, parent), m_name(product.name)
    {
        setObjectName(QStringLiteral("loyaltySuggestion-") + QString::number(product.id));
        setAccessibleName(product.name);
        setToolTip(product.name);
        setOnTap(std::move(onTap));
        m_iconAtEnd = true;
        setGlyph(kAddIcon, 18, p4vTheme().onSurface);
        auto *row = new QHBoxLayout(this);
        // The right margin of 34 keeps the name clear of the 30 wide icon strip that the base
        // class paints there, with 4 to spare.
        row->setContentsMargins(px(7), 0, px(34), 0);
        row->setSpacing(px(8));
        // The picture is asked for at twice the side it is shown at, 56 for a box of 28.
        m_image = p4vArticleImage(product.imageAsset, product.imageUrl, P4VImageFit::cover, QSize(px(28) * 2, px(28) * 2), this);
        m_image->setFixedSize(px(28), px(28));
        row->addWidget(m_image);
        m_label = new QLabel(this);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setFont(p4vFont(14, kP4VTitleWeight, this));
        // Ignored keeps the length of the name out of the layout, so a long name is shortened
        // instead of widening its tile and squeezing the other one.
        m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(m_label, 1);
    }
    QSize sizeHint() const override { return {px(120), px(42)}; }
    QSize minimumSizeHint() const override { return {px(60), px(42)}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        LoyaltyBoxButton::resizeEvent(event);
        // Cut from the full name and not from the text on show, so a tile that grows gets its
        // letters back. The label stays empty until the first resize or show.
        m_label->setText(QFontMetrics(m_label->font()).elidedText(m_name, Qt::ElideRight, std::max(0, m_label->width())));
    }
    void showEvent(QShowEvent *event) override
    {
        LoyaltyBoxButton::showEvent(event);
        m_label->setText(QFontMetrics(m_label->font()).elidedText(m_name, Qt::ElideRight, std::max(0, m_label->width())));
    }

private:
    QString m_name;
    QWidget *m_image = nullptr;
    QLabel *m_label = nullptr;
};

// The end of a link or an unlink on a page still shown: its refusal told, the busy flag off,
// then a failure that is not the server's passed on.
void endLoyaltyLink(const QPointer<OrderLayoutLabPage> &page, const QString &refusal, const std::exception_ptr &other)
{
    // With the page gone there is no flag to clear and nobody to tell, so a pending failure is
    // dropped as well.
    if (!page)
        return;
    if (!refusal.isEmpty())
        p4vShowNotice(page, refusal, P4VNoticeTone::danger);
    // Cleared before the rethrow below; otherwise a failure would leave the page busy and refuse
    // later links and unlinks.
    page->setLoyaltyBusy(false);
    if (other)
        std::rethrow_exception(other);
}

} // namespace

// ---- Applying and loading ------------------------------------------------------------------------

void p4vApplyOrderLoyaltyData(OrderLayoutLabPage &page, const P4VOrderLoyaltyData &data, bool takeOrder)
{
    // An answer without an order passes this test, and its suggestions are then taken for the
    // order on the page.
    if (data.order && !p4vIsSameOrder(*data.order, page.order()))
        return;
    QPointer<OrderLayoutLabPage> self(&page);
    if (data.order && takeOrder) {
        // What the answer leaves out is filled from the page's current copy, so this has to happen
        // before adoptOrder replaces that copy.
        const Order completed = data.order->withFallbackDataFrom(page.order());
        page.adoptOrder(completed, true);
        page.setLoyaltySuggestions(data.suggestions);
        // Handed over last: the receiver may close the page, and nothing here touches it
        // afterwards.
        page.handOrderUpdated(completed);
        return;
    }
    page.setLoyaltySuggestions(data.suggestions);
}

QCoro::Task<> p4vLoadOrderLoyalty(QPointer<OrderLayoutLabPage> page)
{
    if (!page)
        co_return;
    const std::int64_t id = page->order().id;
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    // Leaves before a serial is taken, so a load that cannot start does not make a running one
    // outdated.
    if (id <= 0 || !client)
        co_return;
    // Serial and revision are both read before the wait, to be compared with the page's values
    // once the answer is there.
    const std::uint64_t serial = page->beginLoyaltyLoad();
    const std::uint64_t revision = page->orderRevision();
    P4VOrderLoyaltyData data;
    try {
        data = co_await client->fetchOrderLoyalty(id);
    } catch (...) {
        // The suggestions already on the page stay as they are.
        co_return;
    }
    // If load 7 is still running when load 8 begins, the answer to 7 is dropped whole, even when
    // it arrives last. The id test covers a page that moved on to another order.
    if (!page || page->order().id != id || !page->isLatestLoyaltyLoad(serial))
        co_return;
    // The page adopted a change of the order meanwhile: this load's order is older than it.
    p4vApplyOrderLoyaltyData(*page, data, page->orderRevision() == revision);
}

QCoro::Task<> p4vConnectLoyaltyCustomerFromPhone(QPointer<OrderLayoutLabPage> page)
{
    if (!page || page->loyaltyBusy())
        co_return;
    const QString phone = p4vCartPhoneForSearch(page->loyaltyPhoneController()->text());
    // The cleaned number goes back into the field, so the user sees exactly what is searched, also
    // when it is refused just below.
    page->loyaltyPhoneController()->setText(phone);
    const std::int64_t id = page->order().id;
    // An order id below 1 ends here too, with the same notice. The busy flag is not set yet, so a
    // plain return is enough.
    if (id <= 0 || !p4vIsLoyaltySearchPhone(phone)) {
        p4vShowNotice(page, QString::fromUtf16(u"Numéro de téléphone invalide."), P4VNoticeTone::danger);
        co_return;
    }
    // Set before the first wait, so a second tap finds it and returns at the top. From here on, a
    // page that still exists has to reach endLoyaltyLink to be released.
    page->setLoyaltyBusy(true);
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    // C++ allows no co_await inside a catch handler, so the handlers only note what happened and
    // the waiting follow-up comes after the try.
    bool unknownNumber = false;
    QString refusal;
    std::exception_ptr other;
    try {
        if (!client)
            throw std::runtime_error("no client");
        const P4VOrderLoyaltyData data = co_await client->connectOrderLoyaltyCustomer(id, phone);
        if (!page)
            co_return;
        p4vApplyOrderLoyaltyData(*page, data);
        // Applying hands the order to code outside the page, which may have closed it.
        if (!page)
            co_return;
        page->loyaltyPhoneController()->setText(QString());
        const QString message = data.message.isEmpty() ? QStringLiteral("Client connecté.") : data.message;
        p4vShowNotice(page, message, P4VNoticeTone::success);
    } catch (const P4VApiException &error) {
        // Only 404 leads to the customer form; refusal stays empty then, so no error notice is
        // shown for it.
        if (error.statusCode == 404)
            unknownNumber = true;
        else
            refusal = error.message;
    } catch (...) {
        other = std::current_exception();
    }
    if (unknownNumber && page) {
        // The server does not know the number: the customer form, then the data again.
        co_await page->openClientModal(false, phone);
        // The load runs however the form ended, saved or not.
        if (page)
            page->loadOrderLoyalty();
    }
    endLoyaltyLink(page, refusal, other);
}

QCoro::Task<> p4vDisconnectLoyaltyCustomer(QPointer<OrderLayoutLabPage> page)
{
    if (!page || page->loyaltyBusy())
        co_return;
    const std::int64_t id = page->order().id;
    // Without a stored order there is no link to undo, so this ends without a notice.
    if (id <= 0)
        co_return;
    page->setLoyaltyBusy(true);
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    QString refusal;
    std::exception_ptr other;
    try {
        if (!client)
            throw std::runtime_error("no client");
        const P4VOrderLoyaltyData data = co_await client->disconnectOrderLoyaltyCustomer(id);
        if (!page)
            co_return;
        p4vApplyOrderLoyaltyData(*page, data);
        if (!page)
            co_return;
        page->loyaltyPhoneController()->setText(QString());
        p4vShowNotice(page, QString::fromUtf16(u"Client déconnecté."), P4VNoticeTone::danger);
    } catch (const P4VApiException &error) {
        // Unlike the connection, a 404 has no special path here: whatever the server refuses is
        // told with its own message.
        refusal = error.message;
    } catch (...) {
        other = std::current_exception();
    }
    endLoyaltyLink(page, refusal, other);
}

// ---- Phone field ---------------------------------------------------------------------------------

CartPhoneField::CartPhoneField(P4VTextController *controller, std::function<QString(const QString &)> format,
                               QWidget *parent)
    : QWidget(parent), m_controller(controller), m_format(std::move(format))
{
    setObjectName(QStringLiteral("cartPhoneField"));
    setFixedHeight(px(38));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(px(12), 0, px(2), 0);
    row->setSpacing(px(4));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("cartPhoneEdit"));
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(QString::fromUtf16(u"Numéro de téléphone"));
    m_edit->setAccessibleName(QString::fromUtf16(u"Numéro de téléphone"));
    m_edit->setFont(p4vFont(17, kP4VRegularWeight, this));
    // No system keyboard: the keypad stands in for it.
    m_edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhDialableCharactersOnly);
    m_edit->setValidator(new CartPhoneValidator(m_edit));
    m_edit->setMaxLength(14);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    // The edit's own background is made transparent so that the rounded box painted by this widget
    // shows through.
    m_edit->setPalette(palette);
    // Taps land on the edit, not on this widget, so its events are watched to open the keypad.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    m_controller->bind(m_edit, [this](const QString &) { formatText(); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { search(); });

    auto *button = new LoyaltyBoxButton(Qt::transparent, 10, this);
    button->setObjectName(QStringLiteral("cartPhoneSearch"));
    button->setAccessibleName(QStringLiteral("Rechercher un client"));
    button->setToolTip(QStringLiteral("Rechercher un client"));
    button->setGlyph(kSearchIcon, 20, p4vTheme().onSurface);
    button->setFixedSize(px(36), px(34));
    m_searchButton = button;
    row->addWidget(button);
    // Starts without a search, with the button dimmed, until the owner supplies one.
    setOnSearch({});
}

CartPhoneField::~CartPhoneField()
{
    // The popover belongs to the window and would outlive this field, while its keypad's callbacks
    // point back here. If it was never opened, the pointer is null and nothing is deleted.
    delete m_popover;
}

void CartPhoneField::setOnSearch(std::function<void()> onSearch)
{
    m_onSearch = std::move(onSearch);
    auto *button = static_cast<LoyaltyBoxButton *>(m_searchButton);
    // The tap goes through search() and not straight to the handler, so the keypad is closed and
    // the focus dropped first.
    if (m_onSearch)
        button->setOnTap([this] { search(); });
    else
        button->setOnTap({});
    button->update();
    // The keypad exists only after the first opening; until then showPopover brings the confirm
    // key up to date itself.
    if (m_keypad)
        if (QWidget *submit = m_keypad->key(QStringLiteral("submit")))
            submit->setEnabled(canSearch());
}

bool CartPhoneField::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

void CartPhoneField::showPopover()
{
    // Built at the first opening and only hidden afterwards, so later openings just place it
    // again.
    if (!m_popover) {
        m_popover = new PhoneKeypadPopover(m_edit, window());
        auto *column = new QVBoxLayout(m_popover);
        column->setContentsMargins(px(8), px(8), px(8), px(8));
        CartMoneyKeypad::Options options;
        options.controller = m_controller;
        options.phoneLayout = true;
        options.onChanged = [this](const QString &) { formatText(); };
        // Asked at each press, because the search can be taken away while the keypad is open.
        options.onSubmit = [this] {
            if (canSearch())
                search();
        };
        m_keypad = new CartMoneyKeypad(std::move(options), m_popover);
        column->addWidget(m_keypad);
        if (QWidget *submit = m_keypad->key(QStringLiteral("submit")))
            submit->setEnabled(canSearch());
    }
    // Its bottom-left corner 6 px above the field's top-left, as wide as the field.
    const int width = this->width();
    // The width is fixed before adjustSize, so the height used for the position below is the one
    // that goes with that width.
    m_popover->setFixedWidth(width);
    m_popover->adjustSize();
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // With the field's top at 500 on the screen, a gap of 6 and a popover 300 high, the popover
    // starts at 194 and ends at 494.
    m_popover->move(topLeft.x(), topLeft.y() - px(6) - m_popover->height());
    m_popover->show();
}

void CartPhoneField::hidePopover()
{
    if (m_popover)
        m_popover->hide();
}

void CartPhoneField::search()
{
    hidePopover();
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    // Called through a copy: starting a link sets the page busy, and the block may answer with
    // setOnSearch({}), which would destroy the function while it runs. With no search set, Enter
    // just closes the keypad and drops the focus.
    const std::function<void()> onSearch = m_onSearch;
    if (onSearch)
        onSearch();
}

void CartPhoneField::formatText()
{
    const QString text = m_controller->text();
    // A "+" number loses its whitespace; any other goes through the field's format.
    const QString formatted = text.startsWith(u'+') ? p4vCartPhoneFieldFormat(text) : m_format ? m_format(text) : text;
    // Written back only when it differs, so text already in its final form causes no further
    // change.
    if (formatted != text)
        m_controller->setText(formatted);
}

bool CartPhoneField::eventFilter(QObject *watched, QEvent *event)
{
    // Opens on release and does not consume the event, so the edit still places its cursor. A
    // disabled field opens nothing.
    if (watched == m_edit && event->type() == QEvent::MouseButtonRelease && isEnabled())
        showPopover();
    return QWidget::eventFilter(watched, event);
}

void CartPhoneField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), p4vScaled(10), p4vScaled(10));
    painter.fillPath(shape, p4vTheme().background);
}

// ---- Block ---------------------------------------------------------------------------------------

OrderLoyaltyCartBlock::OrderLoyaltyCartBlock(OrderLayoutLabPage &page, QWidget *parent) : QWidget(parent), m_page(&page)
{
    setObjectName(QStringLiteral("orderLoyaltyCartBlock"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(px(10), px(10), px(10), 0);
    column->setSpacing(0);
    connect(&page, &OrderLayoutLabPage::stateChanged, this, [this] { follow(); });
    // Draws the first state at once, without waiting for a signal.
    follow();
}

void OrderLoyaltyCartBlock::follow()
{
    if (!m_page)
        return;
    const Order &order = m_page->order();
    const bool linked = order.customerId > 0;
    QStringList parts{linked ? QStringLiteral("linked") : QStringLiteral("phone"),
                      m_page->loyaltyBusy() ? QStringLiteral("busy") : QStringLiteral("idle"), p4vOrderCustomerText(order),
                      p4vIsDarkTheme() ? QStringLiteral("dark") : QStringLiteral("light")};
    // Only the two products that can be shown count: a change in the third suggestion leaves the
    // key alone and redraws nothing.
    for (const CatalogProduct &product : m_page->loyaltySuggestions().mid(0, 2))
        parts << QString::number(product.id) << product.name << product.imageUrl;
    // The separator is a control character not expected in names, so "ab", "c" and "a", "bc" give
    // different keys.
    const QString key = parts.join(QChar(0x1F));
    if (key == m_key)
        return;
    m_key = key;
    // Here m_linked still tells what was last drawn, so this branch means unlinked before and now.
    // Only the search is switched, off while busy and on again after.
    if (!linked && m_phoneField && !m_linked) {
        // Kept while unlinked: the keypad and what is typed stay.
        QPointer<OrderLayoutLabPage> page = m_page;
        if (m_page->loyaltyBusy())
            m_phoneField->setOnSearch({});
        else
            m_phoneField->setOnSearch([page] { launch([page] { return p4vConnectLoyaltyCustomerFromPhone(page); }); });
        return;
    }
    rebuild();
}

void OrderLoyaltyCartBlock::rebuild()
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_phoneField) {
        // The popover is a window of its own and would stay on screen if only the field were
        // hidden.
        m_phoneField->hidePopover();
        m_phoneField->hide();
        m_phoneField->deleteLater();
        m_phoneField = nullptr;
    }
    if (m_row) {
        m_row->hide();
        // Deleted later and not at once, because a tap inside the row can lead here while its
        // button is still handling the click. Hiding it takes it off the screen until then.
        m_row->deleteLater();
        m_row = nullptr;
    }
    // The tiles and the unlink button are children of the old row, so the pointers to them must
    // not outlast it.
    m_tiles.clear();
    m_customerText.clear();
    m_unlink = nullptr;
    QPointer<OrderLayoutLabPage> page = m_page;
    const Order &order = m_page->order();
    m_linked = order.customerId > 0;
    if (!m_linked) {
        m_phoneField = new CartPhoneField(m_page->loyaltyPhoneController(), p4vFormatLoyaltyPhone, this);
        if (!m_page->loyaltyBusy())
            m_phoneField->setOnSearch([page] { launch([page] { return p4vConnectLoyaltyCustomerFromPhone(page); }); });
        column->addWidget(m_phoneField);
        return;
    }
    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("loyaltyLinkedRow"));
    m_row->setFixedHeight(px(42));
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(8));
    const QList<CatalogProduct> suggestions = m_page->loyaltySuggestions().mid(0, 2);
    if (!suggestions.isEmpty()) {
        for (const CatalogProduct &product : suggestions) {
            // The tile keeps its own copy of the product and a guarded page pointer, since the
            // suggestions may be replaced before it is tapped.
            auto *tile = new SuggestionTile(product, [page, product] {
                if (page)
                    p4vAddSuggestionProduct(page, product);
            }, m_row);
            tile->setFixedHeight(px(42));
            m_tiles.append(tile);
            row->addWidget(tile, 1);
        }
    } else {
        const QString text = p4vOrderCustomerText(order);
        m_customerText = text.isEmpty() ? QStringLiteral("Client connecté") : text;
        auto *box = new QLabel(m_row);
        box->setObjectName(QStringLiteral("loyaltyCustomerText"));
        box->setTextFormat(Qt::PlainText);
        box->setFont(p4vFont(15, kP4VTitleWeight, box));
        box->setContentsMargins(px(12), 0, px(12), 0);
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        box->setFixedHeight(px(42));
        // A label paints no background by itself; this makes it fill with the Window colour set
        // just below.
        box->setAutoFillBackground(true);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Window, p4vTheme().background);
        palette.setColor(QPalette::WindowText, p4vTheme().onSurface);
        box->setPalette(palette);
        box->setText(m_customerText);
        box->setToolTip(m_customerText);
        row->addWidget(box, 1);
    }
    auto *unlink = new LoyaltyBoxButton(p4vTheme().background, 10, m_row);
    unlink->setObjectName(QStringLiteral("loyaltyUnlink"));
    unlink->setAccessibleName(QString::fromUtf16(u"Déconnecter le client"));
    unlink->setToolTip(QString::fromUtf16(u"Déconnecter le client"));
    unlink->setGlyph(kUnlinkIcon, 20, p4vDangerRed());
    unlink->setFixedSize(px(42), px(42));
    // While busy the button gets no handler and is drawn dimmed. The busy state is part of the key
    // in follow(), so the row is rebuilt with a handler once the work ends.
    if (!m_page->loyaltyBusy())
        unlink->setOnTap([page] { launch([page] { return p4vDisconnectLoyaltyCustomer(page); }); });
    m_unlink = unlink;
    row->addWidget(unlink);
    column->addWidget(m_row);
}

// ---- Registration --------------------------------------------------------------------------------

void p4vRegisterOrderLoyalty()
{
    // The order page looks its loyalty features up in this shared table. An entry left unset turns
    // its feature off: removeOrderDiscount, for one, returns at once without removeDiscount.
    P4VOrderPageDialogs &dialogs = p4vOrderPageDialogs();
    // Made without a parent; placing it is left to the caller.
    dialogs.loyaltyCartBlock = [](OrderLayoutLabPage &page) -> QWidget * { return new OrderLoyaltyCartBlock(page); };
    dialogs.loadLoyalty = [](OrderLayoutLabPage &page) { return p4vLoadOrderLoyalty(QPointer<OrderLayoutLabPage>(&page)); };
    dialogs.discount = [](OrderLayoutLabPage &page) { return p4vOpenLoyaltyModal(QPointer<OrderLayoutLabPage>(&page)); };
    dialogs.removeDiscount = [](OrderLayoutLabPage &page, OrderDiscountLine line) {
        return p4vRemoveOrderDiscount(QPointer<OrderLayoutLabPage>(&page), std::move(line));
    };
}
