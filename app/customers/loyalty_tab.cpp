/*
 * Shows the loyalty page, where products are offered for points, and edits it through the API
 * client. Load, save, delete and settings requests run as coroutines that receive a complete
 * configuration back; applyConfig stores it and render rebuilds the visible state from the
 * members. The page can be destroyed while a request is pending, so after an await the code checks
 * a QPointer before it touches members. The settings dialog shares a small state object with the
 * page, which also marks that a dialog is open.
 */
#include "customers/loyalty_tab.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QScrollArea>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/article_image.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/progress_ring.h"
#include "core/site_dialog.h"
#include "core/theme.h"
#include "customers/crm_kit.h"
#include "customers/crm_rules.h"

using namespace p4v::crm;

namespace {

// The pattern also accepts an empty text, so a field can be cleared while typing. It sets no
// length limit, and the validator is made without a parent.
QValidator *digitsOnly()
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")));
}

void notice(QWidget *context, const QString &message)
{
    p4vShowNoticeFromSnackBar(context, P4VSnackBar{message, {}});
}

// The delete square of a reward row.
class DeleteSquare : public P4VPaintedButton {
public:
    DeleteSquare(std::function<void()> onTap, QWidget *parent) : P4VPaintedButton(parent)
    {
        setOnTap(std::move(onTap));
        setToolTip(QStringLiteral("Supprimer"));
        setAccessibleName(QStringLiteral("Supprimer"));
        setFixedSize(p4vScaledSize(34, 34));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel outline fully inside the widget, since the
        // stroke is centred on the path.
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), p4vScaled(8), p4vScaled(8));
        painter.strokePath(box, QPen(p4vTheme().outline, 1));
        const double size = p4vScaled(15);
        p4vPaintIcon(painter, QRectF((width() - size) / 2, (height() - size) / 2, size, size), p4vOutlineIcon(0xE06E),
                     size, dangerRed());
    }
};

} // namespace

// State of one open dialog, shared by the page, the builder, the button's callback and the save
// coroutine. The widgets belong to the dialog and may vanish during a save, hence the QPointers.
struct LoyaltyTab::SettingsDialog {
    QPointer<WhiteField> field;
    QPointer<SolidSiteBtn> button;
    bool saving = false;
};

// ---- reward row ---------------------------------------------------------------------------------

LoyaltyRewardRow::LoyaltyRewardRow(const P4VLoyaltyReward &reward, bool last, std::function<void()> onDelete,
                                   QWidget *parent)
    : QWidget(parent), m_rewardId(reward.id), m_last(last)
{
    setObjectName(QStringLiteral("loyaltyRewardRow"));
    auto *row = new QHBoxLayout(this);
    // Rows other than the last get one extra pixel at the bottom, which paintEvent fills with the
    // dividing line.
    row->setContentsMargins(0, p4vScaledPx(8), 0, p4vScaledPx(8) + (last ? 0 : 1));
    row->setSpacing(p4vScaledPx(10));
    P4VNetworkImage *picture = p4vArticleImage(reward.article.imageAsset, reward.article.imageUrl, P4VImageFit::cover,
                                               p4vScaledSize(44, 44), this);
    picture->setFixedSize(p4vScaledSize(44, 44));
    picture->setCornerRadius(7);
    row->addWidget(picture);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(p4vScaledPx(2));
    QLabel *name = crmLabel(reward.article.name, 14, p4vTheme().onSurface);
    // With an ignored width hint, a long product name cannot force the row wider than the page.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    texts->addWidget(crmLabel(euros(reward.article.price), 12, mutedColor()));
    row->addLayout(texts, 1);
    QLabel *points = crmLabel(QString::number(reward.pointsRequired) + QStringLiteral(" pts"), 14, successGreen());
    points->setObjectName(QStringLiteral("loyaltyRewardPoints"));
    row->addWidget(points);
    row->addWidget(new DeleteSquare(std::move(onDelete), this));
}

void LoyaltyRewardRow::paintEvent(QPaintEvent *)
{
    if (m_last)
        return;
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), p4vTheme().outline);
}

// ---- page ---------------------------------------------------------------------------------------

LoyaltyTab::LoyaltyTab(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent)
    : QWidget(parent), m_client(std::move(client))
{
    setObjectName(QStringLiteral("loyaltyTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(p4vScaledMargins(12));
    // Spinner, error view and page view share one layout; render() shows one of them at a time.
    m_spinner = new P4VProgressRing(26, 2.5, this);
    layout->addWidget(m_spinner, 1, Qt::AlignCenter);

    auto *errorBox = new QWidget();
    auto *errorColumn = new QVBoxLayout(errorBox);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_errorLabel = crmLabel(QString(), 13, mutedColor());
    m_errorLabel->setWordWrap(true);
    errorColumn->addWidget(new CrmCard(m_errorLabel));
    errorColumn->addStretch();
    m_errorView = p4vTransparentScrollArea(this);
    m_errorView->setWidgetResizable(true);
    m_errorView->setWidget(errorBox);
    layout->addWidget(m_errorView, 1);

    // First card: the next reward.
    auto *addBody = new QWidget();
    auto *addColumn = new QVBoxLayout(addBody);
    addColumn->setContentsMargins(0, 0, 0, 0);
    addColumn->setSpacing(0);
    // The callbacks below capture this guarded pointer instead of the raw one, so a late call
    // after the page is gone does nothing.
    const QPointer<LoyaltyTab> self(this);
    addColumn->addWidget(new CrmHeader(QStringLiteral("Ajouter un produit offert"), p4vCrmConfigButton([self] {
                                           if (self)
                                               self->openSettings();
                                       }),
                                       std::nullopt, 10));
    auto *addRow = new QHBoxLayout();
    addRow->setSpacing(p4vScaledPx(8));
    m_select = new CrmSelect(QStringLiteral("Produit"), 0, {}, [self](std::int64_t id) {
        if (self)
            self->setSelectedArticleId(id);
    });
    addRow->addWidget(m_select, 1, Qt::AlignBottom);
    m_points = new CrmTextField(CrmTextField::Options{QStringLiteral("Points"), {}, true, digitsOnly(), {}});
    m_points->setFixedWidth(p4vScaledPx(92));
    addRow->addWidget(m_points, 0, Qt::AlignBottom);
    m_addButton = new CrmIconButton(p4vOutlineIcon(0xE051), [self] {
        if (self)
            self->saveReward();
    });
    m_addButton->setFixedSize(p4vScaledSize(36, 36));
    addRow->addWidget(m_addButton, 0, Qt::AlignBottom);
    addColumn->addLayout(addRow);

    // Second card: the rewards.
    auto *rewardsBody = new QWidget();
    auto *rewardsColumn = new QVBoxLayout(rewardsBody);
    rewardsColumn->setContentsMargins(0, 0, 0, 0);
    rewardsColumn->setSpacing(0);
    rewardsColumn->addWidget(new CrmHeader(QStringLiteral("Produits disponibles"), nullptr, std::nullopt, 10));
    // Starts empty; render() fills it and clears it again on later calls.
    m_rewardsList = new QVBoxLayout();
    m_rewardsList->setSpacing(0);
    rewardsColumn->addLayout(m_rewardsList);

    auto *content = new QWidget();
    m_cards = new QBoxLayout(QBoxLayout::TopToBottom, content);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(p4vScaledPx(10));
    for (QWidget *body : {addBody, rewardsBody}) {
        auto *card = new CrmCard(body);
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
        m_cards->addWidget(card, 1, Qt::AlignTop);
    }
    // This stretch is item 2 of m_cards, after the two cards. relayoutCards addresses the items by
    // index, so their order matters.
    m_cards->addStretch();
    m_pageView = p4vTransparentScrollArea(this);
    m_pageView->setWidgetResizable(true);
    m_pageView->setWidget(content);
    layout->addWidget(m_pageView, 1);
    // load() comes last because it starts running at once, up to its first wait, and needs the
    // widgets in place. render() first shows the state before an answer.
    relayoutCards();
    render();
    load();
}

void LoyaltyTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayoutCards();
}

void LoyaltyTab::relayoutCards()
{
    // The width the cards share: the page's, less its margins.
    const QMargins margins = layout()->contentsMargins();
    // Converted to logical units before the comparison, so the switch to two columns does not
    // shift with the display scale.
    const double width = p4vLogical(this->width() - margins.left() - margins.right());
    m_sideBySide = width >= kLoyaltySideBySideWidth;
    m_cards->setDirection(m_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side, the cards share the width equally and the trailing stretch gets none. Stacked,
    // that stretch takes the spare height and keeps the cards at the top.
    m_cards->setStretch(0, m_sideBySide ? 1 : 0);
    m_cards->setStretch(1, m_sideBySide ? 1 : 0);
    m_cards->setStretch(2, m_sideBySide ? 0 : 1);
}

// Brings the widgets in line with the members. It changes no state itself, so callers set their
// members first and then call it.
void LoyaltyTab::render()
{
    m_spinner->setVisible(m_loading);
    m_errorView->setVisible(!m_loading && !m_error.isEmpty());
    m_errorLabel->setText(m_error);
    m_pageView->setVisible(!m_loading && m_error.isEmpty());
    m_select->setValue(m_selectedArticleId, m_config.articles);
    m_addButton->setBusyState(m_savingReward);
    // takeAt hands over the item but not its widget, so both are deleted. Rows go immediately, so
    // render() must not run inside a row's own click handling; deleteRewardTask reaches it after
    // its request has been answered.
    while (QLayoutItem *item = m_rewardsList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_config.rewards.isEmpty())
        m_rewardsList->addWidget(p4vCrmEmptyText(QString::fromUtf16(u"Aucun produit fidélité pour le moment.")));
    const QPointer<LoyaltyTab> self(this);
    for (qsizetype i = 0; i < m_config.rewards.size(); ++i) {
        // The callback keeps its own copy of the reward, because m_config is replaced with each
        // answer.
        const P4VLoyaltyReward reward = m_config.rewards[i];
        m_rewardsList->addWidget(new LoyaltyRewardRow(reward, i + 1 == m_config.rewards.size(), [self, reward] {
            if (self)
                self->deleteReward(reward);
        }));
    }
}

void LoyaltyTab::setSelectedArticleId(std::int64_t id)
{
    // Zero stands for no choice; saveRewardTask refuses it.
    m_selectedArticleId = id > 0 ? id : 0;
    render();
}

// The new articles must be stored first, because the held choice is then checked against them. It
// does not redraw; callers run render() afterwards.
void LoyaltyTab::applyConfig(P4VLoyaltyConfigData config)
{
    m_config = std::move(config);
    m_selectedArticleId = heldChoiceAfterAnswer(m_selectedArticleId, m_config.articles);
}

QCoro::Task<> LoyaltyTab::load()
{
    m_error.clear();
    QPointer<LoyaltyTab> self(this);
    // A local share keeps the client alive for the request even if the page is destroyed
    // meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QString failure;
    try {
        P4VLoyaltyConfigData answer = co_await client->fetchLoyaltyConfig();
        if (!self)
            co_return;
        // The first article is preselected before applyConfig, which then passes that choice
        // through the same check as later answers.
        if (!answer.articles.isEmpty())
            m_selectedArticleId = answer.articles.first().id;
        applyConfig(std::move(answer));
    } catch (...) {
        // Kept in a local, because the page may already be gone when the request fails; m_error is
        // written after the check below.
        failure = failureMessage(QString::fromUtf16(u"Chargement fidélité impossible."));
    }
    if (!self)
        co_return;
    // This method lowers the loading flag but does not raise it, so the spinner belongs to the
    // first load.
    m_loading = false;
    m_error = failure;
    render();
}

// A plain void entry for the button; the coroutine it starts continues after this returns.
void LoyaltyTab::saveReward()
{
    saveRewardTask();
}

QCoro::Task<> LoyaltyTab::saveRewardTask()
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // A second tap during a save is ignored. The input checks below also come before the flag is
    // set, so leaving early cannot keep the button busy.
    if (m_savingReward)
        co_return;
    const std::int64_t points = parsePoints(m_points->text());
    const std::int64_t articleId = m_selectedArticleId;
    if (articleId < 1 || points < 1) {
        notice(this, QStringLiteral("Produit et points obligatoires."));
        co_return;
    }
    m_savingReward = true;
    render();
    QPointer<LoyaltyTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QString message;
    try {
        P4VLoyaltyConfigData answer = co_await client->saveLoyaltyReward(articleId, points);
        if (!self)
            co_return;
        // The points field is cleared on success alone; after a failure the typed number stays for
        // another try.
        applyConfig(std::move(answer));
        m_points->setText(QString());
        message = QString::fromUtf16(u"Produit offert ajouté.");
    } catch (...) {
        message = failureMessage(QStringLiteral("Enregistrement impossible."));
    }
    if (!self)
        co_return;
    // Success and failure meet here, so the busy state ends in both cases before the notice
    // appears.
    m_savingReward = false;
    render();
    notice(this, message);
}

void LoyaltyTab::deleteReward(const P4VLoyaltyReward &reward)
{
    if (reward.id <= 0)
        return;
    deleteRewardTask(reward.id);
}

// Takes the id by value: the coroutine outlives the caller's reference, and the row that owns the
// reward is deleted by render().
QCoro::Task<> LoyaltyTab::deleteRewardTask(std::int64_t rewardId)
{
    QPointer<LoyaltyTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    try {
        P4VLoyaltyConfigData answer = co_await client->deleteLoyaltyReward(rewardId);
        if (!self)
            co_return;
        applyConfig(std::move(answer));
        render();
        // An API error shows its own message. Other failures leave the list as it is, without a
        // notice.
        notice(this, QString::fromUtf16(u"Produit offert supprimé."));
    } catch (const P4VApiException &error) {
        if (self)
            notice(this, error.message);
    } catch (...) {
    }
}

// False when no dialog is open.
bool LoyaltyTab::settingsSaving() const
{
    return m_settings && m_settings->saving;
}

void LoyaltyTab::openSettings()
{
    openSettingsTask();
}

QCoro::Task<> LoyaltyTab::openSettingsTask()
{
    // m_settings doubles as the mark of an open dialog, so a second tap does not open another one.
    if (m_settings)
        co_return;
    QPointer<LoyaltyTab> self(this);
    auto dialog = std::make_shared<SettingsDialog>();
    m_settings = dialog;
    const QString value = QString::number(m_config.pointsPerEuro);
    // Builds the dialog's content when the dialog is shown. The state holds weak pointers to the
    // widgets while the button's callback holds the state, so the two do not keep each other
    // alive.
    P4VDialogBuilder builder = [self, dialog, value]() -> QWidget * {
        auto *body = new QWidget();
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(p4vScaledPx(14));
        WhiteField::Options field;
        field.label = QString::fromUtf16(u"1 euro dépensé vaut");
        field.text = value;
        field.validator = digitsOnly();
        field.inputHints = Qt::ImhDigitsOnly;
        dialog->field = new WhiteField(std::move(field), body);
        column->addWidget(dialog->field);
        SolidSiteBtn::Options button;
        button.label = QStringLiteral("Enregistrer");
        button.icon = p4vOutlineIcon(P4VIcons::save);
        button.onTap = [self, dialog] {
            if (self && !dialog->saving)
                self->saveSettingsTask(dialog);
        };
        dialog->button = new SolidSiteBtn(std::move(button), body);
        p4vSetDialogMainAction(dialog->button);
        column->addWidget(dialog->button);
        WhiteSiteDialog::Options frame;
        frame.title = QStringLiteral("Configurer");
        frame.child = body;
        frame.maxWidth = 420;
        return new WhiteSiteDialog(std::move(frame));
    };
    // Waits until the dialog is closed. Until then m_settings stays set, which blocks reopening
    // and lets settingsSaving() answer.
    co_await p4vShowBlurDialog(this, std::move(builder));
    // Closed, whichever way: the dialog's state goes with it.
    if (self && m_settings == dialog)
        m_settings.reset();
}

// The state is passed as a shared pointer by value, so the flag and the weak pointers stay
// readable if the dialog closes during the request.
QCoro::Task<> LoyaltyTab::saveSettingsTask(std::shared_ptr<SettingsDialog> dialog)
{
    if (dialog->saving || !dialog->field)
        co_return;
    const std::int64_t points = parsePoints(dialog->field->text());
    dialog->saving = true;
    if (dialog->button)
        dialog->button->setLabel(QStringLiteral("Enregistrement..."));
    QPointer<LoyaltyTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QString failure;
    try {
        P4VLoyaltyConfigData answer = co_await client->saveLoyaltySettings(points);
        if (!self)
            co_return;
        applyConfig(std::move(answer));
        render();
        dialog->saving = false;
        // If the user has closed the dialog meanwhile, the button is null and nothing is popped,
        // though the new configuration is already applied. Otherwise the pop ends the wait in
        // openSettingsTask, which releases the state.
        if (dialog->button)
            if (P4VDialogRoute *route = P4VDialogRoute::of(dialog->button))
                route->pop();
        co_return;
    } catch (...) {
        failure = failureMessage(QStringLiteral("Enregistrement impossible."));
    }
    // The flag always clears, so the dialog stays usable with the typed value.
    dialog->saving = false;
    // Restores the label set before the request, provided the dialog is still open.
    if (dialog->button)
        dialog->button->setLabel(QStringLiteral("Enregistrer"));
    if (self)
        notice(this, failure);
}
