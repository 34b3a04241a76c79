// The users page: the list's cycle (load, pages, the dialog's save, deletion) and its view.
#include "settings/settings_users_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/network_image.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/pagination.h"
#include "core/plain_label.h"
#include "core/progress_ring.h"
#include "core/readers.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "settings/settings_page_parts.h"
#include "settings/settings_user_dialog.h"
#include "settings/users_rules.h"
#include "shell/frame_widgets.h"

namespace json = boost::json;

namespace {

// Fallback text for both the list and the single user fetched before editing.
const char16_t kLoadFailure[] = u"Chargement impossible.";
const char16_t kDeleteFailure[] = u"Suppression impossible.";
constexpr char32_t kAddIcon = 0xE01E;
constexpr char32_t kEditIcon = 0xE047;
constexpr char32_t kDeleteIcon = 0xE06E;
constexpr double kAvatarSide = 38;
// Used for the header cells and the row badges alike; the columns line up only while both use it.
constexpr double kBadgeWidth = 70;
// Comes to 76 logical pixels. The 36 serves this sum only and is not handed to the buttons, so a
// change of their size must be repeated here.
constexpr double kActionButton = 36;
// Two 36 px buttons and their 4 px gap: the actions column (the header keeps the same room).
constexpr double kActionsWidth = 2 * kActionButton + 4;
constexpr int kScrollMs = 180;

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The outlined "ajouter" chip of the title row: add icon (17 px) and label (14 px), corners of 12.
class AddChip : public P4VPaintedButton {
public:
    explicit AddChip(std::function<void()> onTap)
    {
        setOnTap(std::move(onTap));
        setText(QStringLiteral("ajouter"));
        setAccessibleName(text());
        setObjectName(QStringLiteral("settingsUsersAdd"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // From the left: 12 margin, 17 icon, 6 gap, the text, 14 margin, so 49 plus the text at a
    // scale of 1. The font must match the one in paintEvent(), or the label would no longer fit.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(p4vFont(14, kP4VRegularWeight, this));
        return {px(12) + px(17) + px(6) + metrics.horizontalAdvance(text()) + px(14), px(36)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const P4VSettingsColors colors = p4vSettingsColors();
        const double border = p4vScaled(1);
        // A pen stroke is centred on its path, so the box is pulled in by half the border;
        // otherwise the outer half would be cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        // Pressed tints at 10 %, hovered at 5 %. In neither state the painter keeps its default
        // empty brush and just the outline is drawn.
        if (isDown() || underMouse())
            painter.setBrush(p4vWithOpacity(colors.onSurface, isDown() ? 0.1 : 0.05));
        painter.setPen(QPen(colors.outline, border));
        painter.drawRoundedRect(box, p4vScaled(12), p4vScaled(12));
        // Centred vertically: with a height of 36 the icon starts at (36 - 17) / 2 = 9.5.
        const QRectF icon(px(12), (height() - px(17)) / 2.0, px(17), px(17));
        p4vPaintIcon(painter, icon, p4vOutlineIcon(kAddIcon), p4vScaled(17), colors.onSurface);
        painter.setPen(colors.onSurface);
        painter.setFont(p4vFont(14, kP4VRegularWeight, this));
        // The text starts at 12 + 17 + 6 = 35 and may run to the right edge; sizeHint() has
        // reserved the margin there.
        painter.drawText(QRectF(icon.right() + px(6), 0, width() - icon.right() - px(6), height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A fixed-width cell with its content centred.
QWidget *fixedCell(double width, QWidget *content = nullptr)
{
    // Has no parent until the caller adds it to a layout. With null content it is just an empty
    // space of the given width.
    auto *cell = new QWidget;
    cell->setFixedWidth(px(width));
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content, 0, Qt::AlignCenter);
    return cell;
}

SmallStatusBadge *flagBadge(bool active)
{
    // Colours are 0xAARRGGBB and opaque: green for active, red for inactive.
    return active ? new SmallStatusBadge(QStringLiteral("actif"), QColor::fromRgba(0xFF2DC702))
                  : new SmallStatusBadge(QStringLiteral("inactif"), QColor::fromRgba(0xFFFF4242));
}

} // namespace

SettingsUsersTab::SettingsUsersTab(std::shared_ptr<P4VMobileApiClient> client, SettingsUsersTabArguments arguments,
                                   QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_arguments(std::move(arguments))
{
    setObjectName(QStringLiteral("settingsUsersTab"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The ring, the error view and the scroll area share one layout, and render() shows one of the
    // three at a time.
    m_spinner = new P4VProgressRing();
    page->addWidget(m_spinner, 1, Qt::AlignCenter);

    // The view's action calls load() without arguments, which keeps the current page.
    const settings::LoadErrorView error = settings::loadErrorView(QStringLiteral("settingsUsersError"), [this] { load(); });
    m_errorView = error.view;
    m_errorLabel = error.label;
    page->addWidget(m_errorView, 1);

    const settings::PageScroll scroll = settings::pageScroll(QStringLiteral("settingsUsersScroll"));
    m_scroll = scroll.area;
    m_scrollColumn = scroll.column;
    page->addWidget(m_scroll, 1);

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(kScrollMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // The animation only produces numbers; this moves the scroll bar to each of them.
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_scroll->verticalScrollBar()->setValue(value.toInt()); });

    // Must be known before the first render(), because the rows are built differently on a phone.
    // resizeEvent() compares against it later.
    m_phone = p4vIsPhone(this);
    // Colours are read while the list is being built, so a theme change needs a complete rebuild
    // and not just a repaint.
    p4vOnThemeChanged(this, [this] { render(); });
    render();
    load();
}

SettingsUsersTab::~SettingsUsersTab() = default;

int SettingsUsersTab::pageCount() const
{
    return settings::usersPageCount(qsizetype(m_users.size()));
}

bool SettingsUsersTab::isAdmin() const
{
    // Taken from the last successful answer. A failed load leaves that answer in place, so the
    // rights shown do not change with it.
    return p4vBool(p4vMember(m_answer, "is_admin"));
}

std::vector<json::object> SettingsUsersTab::shownUsers() const
{
    // A half-open range: end is one past the last user shown. The users are copied, so the result
    // stays valid after a reload.
    const auto [first, end] = settings::usersPageRange(m_page, qsizetype(m_users.size()));
    return {m_users.begin() + first, m_users.begin() + end};
}

QList<QWidget *> SettingsUsersTab::rows() const
{
    QList<QWidget *> found;
    // Searches the current list alone; one that is waiting for its deletion is no longer m_list,
    // so its rows are not counted twice.
    if (m_list) {
        for (QWidget *row : m_list->findChildren<QWidget *>(QStringLiteral("settingsUserRow")))
            found.append(row);
    }
    return found;
}

// ---- load ----------------------------------------------------------------------------------------

QCoro::Task<> SettingsUsersTab::load()
{
    return load(false);
}

// Fetches the list and replaces users, answer and page together. A failure is kept in m_error and
// shown by render() rather than thrown, so callers that await this go on normally.
QCoro::Task<> SettingsUsersTab::load(bool resetPage)
{
    QPointer<SettingsUsersTab> self(this);
    // Later loads keep the list on screen until the answer replaces it.
    m_error.clear();
    render();
    // A shared copy keeps the client alive for the request even if the tab is destroyed during the
    // wait.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString fallback = QString::fromUtf16(kLoadFailure);
    settings::Outcome outcome = co_await settings::outcomeOf(client->fetchSettingsUsers(), fallback);
    if (!self)
        co_return;
    // Lowered on success and failure alike, and not raised again here, so the ring belongs to the
    // first load.
    m_loading = false;
    // Users, answer and page keep their earlier values.
    if (outcome.failure) {
        m_error = *outcome.failure;
        render();
        co_return;
    }
    // The users must be read before the next line moves the answer away.
    m_users = p4vMapList(p4vMember(outcome.answer, "users"));
    m_answer = std::move(outcome.answer);
    // Computed once the new count is known, as the old page may no longer exist, for instance
    // after the sole user of the last page was deleted.
    m_page = settings::usersPageAfterLoad(m_page, qsizetype(m_users.size()), resetPage);
    render();
}

// ---- the dialog ----------------------------------------------------------------------------------

QCoro::Task<> SettingsUsersTab::openUser()
{
    // A second click must not open a second dialog. The flag stays up until showUserDialog() sees
    // the dialog close.
    if (m_openingUser)
        co_return;
    m_openingUser = true;
    // An empty map opens blank fields; true makes a successful save reset the page.
    co_await showUserDialog(json::object(), true);
}

QCoro::Task<> SettingsUsersTab::openUser(json::object user)
{
    const std::int64_t id = p4vInt(p4vMember(user, "id"));
    // A user without a stored id cannot be fetched, so it is handled as a new one. This comes
    // before the flag is tested or set, because openUser() does both itself.
    if (id < 1) {
        co_await openUser();
        co_return;
    }
    if (m_openingUser)
        co_return;
    QPointer<SettingsUsersTab> self(this);
    // Covers the request as well as the dialog, so clicks made during a slow answer are ignored.
    m_openingUser = true;
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString fallback = QString::fromUtf16(kLoadFailure);
    // The user is fetched again by id instead of being taken from the list row, so the dialog
    // starts from the server's current values.
    const settings::Outcome outcome = co_await settings::outcomeOf(client->fetchSettingsUser(id), fallback);
    if (!self)
        co_return;
    if (outcome.failure) {
        // No dialog follows on this path, so the flag has to be lowered here or no user could be
        // opened again.
        m_openingUser = false;
        p4vShowNotice(this, *outcome.failure, P4VNoticeTone::danger);
        co_return;
    }
    co_await showUserDialog(p4vMap(p4vMember(outcome.answer, "user")), false);
}

QCoro::Task<> SettingsUsersTab::showUserDialog(json::object user, bool isNew)
{
    QPointer<SettingsUsersTab> self(this);
    const bool admin = isAdmin();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const std::function<void()> onChanged = m_arguments.onChanged;
    p4v::engine::FileSelectorPlugin *files = m_arguments.fileSelector;
    // Everything is captured by value, the tab through a QPointer, so a save that is under way can
    // finish after the tab is gone.
    const SettingsUserDialog::SaveCallback onSave = [self, client, onChanged, isNew](json::object data) {
        return saveUser(self, client, onChanged, isNew, std::move(data));
    };
    // The builder owns copies too and depends on neither the tab nor this function's parameters.
    const P4VDialogBuilder builder = [user, admin, onSave, files]() -> QWidget * {
        return new SettingsUserDialog(user, admin, onSave, files);
    };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<bool>> dialog = p4vShowBlurDialog<bool>(this, builder, options);
    // The result is not used: after a save, saveUser() has already reloaded the list, and after a
    // cancel there is nothing to do.
    co_await dialog;
    if (self)
        m_openingUser = false;
}

// Runs inside the dialog's save(), which waits for the reload as well, so its button keeps
// "Enregistrement..." until the list is fresh. A failed reload is shown on the page and does not
// turn the stored save into a failure.
QCoro::Task<> SettingsUsersTab::saveUser(QPointer<SettingsUsersTab> tab, std::shared_ptr<P4VMobileApiClient> client,
                                         std::function<void()> onChanged, bool isNew, json::object data)
{
    // A refusal goes back to the dialog, which stays open.
    co_await client->saveSettingsUser(std::move(data));
    // The user is stored by now; without a tab there is no list to reload, and onChanged is not
    // called.
    if (!tab)
        co_return;
    // A new user resets the page, an edited one asks to stay on it.
    co_await tab->load(isNew);
    // Tested again because the tab may have gone during the reload.
    if (tab && onChanged)
        onChanged();
}

// ---- deletion ------------------------------------------------------------------------------------

QCoro::Task<> SettingsUsersTab::deleteUser(json::object user)
{
    const std::int64_t id = p4vInt(p4vMember(user, "id"));
    // Ids below 1 are not stored, so there is nothing to delete. m_deleting also blocks a second
    // deletion while the first is being confirmed or carried out.
    if (id < 1 || m_deleting)
        co_return;
    QPointer<SettingsUsersTab> self(this);
    // Raised before the question is asked, so a second click cannot open a second confirmation.
    // Each path on which the tab survives lowers it again.
    m_deleting = true;
    // One click must not remove a staff account: ask first.
    const bool confirmed = co_await settingsConfirmUserDeletion(this);
    if (!self)
        co_return;
    if (!confirmed) {
        m_deleting = false;
        co_return;
    }
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString fallback = QString::fromUtf16(kDeleteFailure);
    const std::optional<QString> failure = co_await settings::failureOf(client->deleteSettingsUser(id), fallback);
    if (!self)
        co_return;
    // Lowered before the result is examined, so a refused deletion can be tried again.
    m_deleting = false;
    if (failure) {
        p4vShowNotice(this, *failure, P4VNoticeTone::danger);
        co_return;
    }
    // Announced before the reload: the deletion has succeeded whatever becomes of the new list.
    p4vShowNotice(this, QString::fromUtf16(u"Utilisateur supprimé."), P4VNoticeTone::success);
    const std::function<void()> onChanged = m_arguments.onChanged;
    // Keeps the page where possible; usersPageAfterLoad() gets the reduced count.
    co_await load();
    if (self && onChanged)
        onChanged();
}

// ---- pages ---------------------------------------------------------------------------------------

void SettingsUsersTab::selectPage(int page)
{
    // Brings any number into the valid range: with 3 pages, 0 becomes 1 and 9 becomes 3.
    // std::clamp needs pageCount() to be at least 1.
    page = std::clamp(page, 1, pageCount());
    if (page == m_page)
        return;
    // The page is set before render(), which reads it to choose the rows, and the scroll comes
    // last because it works on the list render() has just created.
    m_page = page;
    render();
    scrollListIntoView();
}

void SettingsUsersTab::scrollListIntoView()
{
    if (!m_list)
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // The scroll bar cannot go beyond its range, so the target is limited to it; otherwise the
    // comparison below might never find the two equal.
    const int target = std::clamp(m_list->y(), bar->minimum(), bar->maximum());
    // Stopped before the comparison, so an earlier animation cannot pull the view away even when
    // it is already in place.
    m_scrollAnimation->stop();
    if (bar->value() == target)
        return;
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

// ---- view ----------------------------------------------------------------------------------------

void SettingsUsersTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool phone = p4vIsPhone(this);
    // Only crossing the phone limit rebuilds the list; other width changes are left to the
    // layouts.
    if (phone != m_phone) {
        m_phone = phone;
        render();
    }
}

// Turns the state into what is visible and can be called at any time. The list is rebuilt in full
// on each call that shows it.
void SettingsUsersTab::render()
{
    // Loading takes precedence over an error, and the list needs neither, so exactly one view is
    // visible.
    const bool showList = !m_loading && m_error.isEmpty();
    m_spinner->setVisible(m_loading);
    m_errorView->setVisible(!m_loading && !m_error.isEmpty());
    m_errorLabel->setText(m_error);
    m_scroll->setVisible(showList);
    // An existing list stays in the hidden scroll area and is replaced the next time it is shown.
    if (!showList)
        return;
    // Rebuilt from the pagination's own taps: the old list goes once the tap has returned.
    if (m_list) {
        m_list->hide();
        m_list->deleteLater();
    }
    // Each call makes a new widget, so pointers into the old list must not be kept across a
    // render().
    m_list = buildList();
    // Position 0 puts the list ahead of anything else the column holds.
    m_scrollColumn->insertWidget(0, m_list);
    m_list->show();
}

QWidget *SettingsUsersTab::buildList()
{
    const P4VSettingsColors colors = p4vSettingsColors();
    // The previous pagination goes with the old list. Without this reset the member would dangle
    // whenever the new list has a single page or no users.
    m_pagination = nullptr;
    auto *card = new P4VCard;
    card->setObjectName(QStringLiteral("settingsUsersCard"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(px(14), px(14), px(14), px(14));
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto *title = new PageTitle(QStringLiteral("Utilisateurs"), P4VTextStyle{18, kP4VRegularWeight, colors.onSurface});
    title->setMaxLines(1);
    // Ignoring its natural width lets the title shrink, so it does not push the chip out of a
    // narrow card.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(title, 1, Qt::AlignVCenter);
    // Rights come from the answer, so this is decided anew at each rebuild.
    if (isAdmin()) {
        QPointer<SettingsUsersTab> self(this);
        titleRow->addWidget(new AddChip([self] {
            if (self)
                self->openUser();
        }), 0, Qt::AlignVCenter);
    }
    column->addLayout(titleRow);
    column->addSpacing(px(12));

    if (m_users.empty()) {
        QLabel *empty = p4vPlainLabel(QStringLiteral("Aucun utilisateur."), 13, kP4VRegularWeight, colors.muted);
        empty->setObjectName(QStringLiteral("settingsUsersEmpty"));
        column->addWidget(empty);
    } else {
        // On a phone the rows drop the columns these headings belong to.
        if (!m_phone)
            column->addWidget(usersHeaderRow());
        const std::vector<json::object> shown = shownUsers();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // The last row has neither a rule nor a bottom margin, so the card's own margin ends
            // the list.
            const bool last = i + 1 == shown.size();
            column->addWidget(userRow(shown[i], last));
            if (!last)
                column->addWidget(new settings::TableRule);
        }
        // A single page needs no pagination, and m_pagination then remains null.
        if (pageCount() > 1) {
            QPointer<SettingsUsersTab> self(this);
            auto *pages = new NumberedPagination(m_page, pageCount(), [self](int page) {
                if (self)
                    self->selectPage(page);
            });
            m_pagination = pages;
            column->addSpacing(px(12));
            column->addWidget(pages, 0, Qt::AlignHCenter);
        }
    }
    card->setChild(content);
    return card;
}

QWidget *SettingsUsersTab::usersHeaderRow()
{
    const QColor muted = p4vSettingsColors().muted;
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("settingsUsersHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, px(8));
    row->setSpacing(0);
    // Leaves the room of the avatar and its gap, 38 + 8, so the first heading starts above the
    // names.
    row->addSpacing(px(kAvatarSide) + px(8));
    // The stretches 5, 2 and 2 must equal those in userRow(). Fixed parts take 46 on the left and
    // 70 + 6 + 70 + 8 + 76 = 230 on the right; if 900 remain, the columns get 500, 200 and 200.
    row->addWidget(settings::cellText(QStringLiteral("Utilisateur"), 12, muted), 5);
    row->addWidget(settings::cellText(QString::fromUtf16(u"Téléphone"), 12, muted), 2);
    row->addWidget(settings::cellText(QString::fromUtf16(u"Rôle"), 12, muted), 2);
    auto *pointage = settings::cellText(QStringLiteral("Pointage"), 12, muted, Qt::AlignHCenter);
    pointage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Fixed like the badge cells below, so the heading's own text length cannot shift the column.
    pointage->setFixedWidth(px(kBadgeWidth));
    row->addWidget(pointage);
    row->addSpacing(px(6));
    auto *delivery = settings::cellText(QStringLiteral("Livraison"), 12, muted, Qt::AlignHCenter);
    delivery->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    delivery->setFixedWidth(px(kBadgeWidth));
    row->addWidget(delivery);
    row->addSpacing(px(8));
    // Actions have no heading, but without this space the stretching columns would be wider here
    // than in the rows.
    row->addSpacing(px(kActionsWidth));
    return header;
}

QWidget *SettingsUsersTab::userRow(const json::object &user, bool last)
{
    // The texts and the rights to edit or delete come ready from here; this function only lays
    // them out.
    const settings::SettingsUserRow data = settings::SettingsUserRow::fromJson(user);
    const P4VSettingsColors colors = p4vSettingsColors();
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("settingsUserRow"));
    line->setAccessibleName(data.displayName);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, px(10), 0, px(last ? 0 : 10));
    row->setSpacing(0);

    auto *avatar = new P4VNetworkImage;
    avatar->setFixedSize(px(kAvatarSide), px(kAvatarSide));
    avatar->setFit(P4VImageFit::cover);
    avatar->setCornerRadius(8);
    avatar->setFallbackPainter([](QPainter &painter, const QRectF &box) {
        QPainterPath shape;
        shape.addRoundedRect(box, p4vScaled(8), p4vScaled(8));
        painter.fillPath(shape, QColor::fromRgba(0xFF1F2430));
    });
    // Requested at twice the shown side, 76 for an avatar of 38 pixels.
    avatar->setUrl(p4vNormalizeImageUrl(data.imageUrl), QSize(px(kAvatarSide) * 2, px(kAvatarSide) * 2));
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    row->addSpacing(px(8));

    auto *names = new QWidget;
    // Long names or addresses must not widen this column: its width comes from the stretch alone,
    // which keeps it equal from row to row.
    names->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *nameColumn = new QVBoxLayout(names);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(px(2));
    nameColumn->addWidget(settings::cellText(data.displayName, 14, colors.onSurface));
    nameColumn->addWidget(settings::cellText(data.email, 13, colors.muted));
    row->addWidget(names, 5, Qt::AlignVCenter);

    // A phone row is reduced to avatar, names and actions.
    if (!m_phone) {
        row->addWidget(settings::cellText(data.phone, 13, colors.onSurface), 2, Qt::AlignVCenter);
        row->addWidget(settings::cellText(data.roleLabel, 13, colors.onSurface), 2, Qt::AlignVCenter);
        row->addWidget(fixedCell(kBadgeWidth, flagBadge(data.pointage)));
        row->addSpacing(px(6));
        row->addWidget(fixedCell(kBadgeWidth, flagBadge(data.deliveryActive)));
        row->addSpacing(px(8));
    }

    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(0);
    // Pushes the buttons to the right, so a lone button sits at the edge in every row.
    actionRow->addStretch(1);
    QPointer<SettingsUsersTab> self(this);
    if (data.canEdit) {
        // The button holds its own copy of the user, because a reload can replace the list while
        // the button's action is still running.
        auto *edit = new SettingsIconButton(colors.muted, p4vOutlineIcon(kEditIcon), [self, user] {
            if (self)
                self->openUser(user);
        });
        edit->setToolTip(QStringLiteral("Modifier"));
        edit->setAccessibleName(QStringLiteral("Modifier"));
        actionRow->addWidget(edit);
    }
    if (data.canDelete) {
        // The gap belongs between two buttons; with "Supprimer" alone it is left out.
        if (data.canEdit)
            actionRow->addSpacing(px(4));
        auto *remove = new SettingsIconButton(QColor::fromRgba(0xFFFF4242), p4vOutlineIcon(kDeleteIcon), [self, user] {
            if (self)
                self->deleteUser(user);
        });
        remove->setToolTip(QStringLiteral("Supprimer"));
        remove->setAccessibleName(QStringLiteral("Supprimer"));
        actionRow->addWidget(remove);
    }
    // Reserves the full 76 even for a row with one button or none, or its columns would slip out
    // of line with the header. A phone row has no such columns and leaves the spare width to the
    // names.
    if (!m_phone)
        actions->setFixedWidth(px(kActionsWidth));
    row->addWidget(actions, 0, Qt::AlignVCenter);
    return line;
}
