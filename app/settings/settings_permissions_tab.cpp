// The role permission matrix: load, one cell's change, the save of a section, and the view (a
// card per section, side by side unless on a phone, compact when they get narrow).
#include "settings/settings_permissions_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/cards.h"
#include "core/check_box.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/progress_ring.h"
#include "core/readers.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "settings/permissions_rules.h"
#include "settings/settings_page_parts.h"
#include "shell/frame_widgets.h"

namespace json = boost::json;

namespace {

const char16_t kLoadFailure[] = u"Chargement impossible.";
const char16_t kSaveFailure[] = u"Enregistrement impossible.";
constexpr double kGap = 10;
// In logical pixels. On a phone the table keeps this width however narrow the card is.
constexpr double kPhoneTableWidth = 520;

// These keys do several jobs: they select the rows and the header label, index the cells and save
// buttons, and go to the server as the section being saved.
const QString kPages = QStringLiteral("pages");
const QString kModules = QStringLiteral("modules");
const QString kNotifications = QStringLiteral("notifications");

int px(double logical)
{
    return p4vScaledPx(logical);
}

// `_permissionTextCell`: one line cut with "…", sharing the row by its flex.
P4VElidedLabel *textCell(const QString &text, const QColor &color, double size, Qt::Alignment align = Qt::AlignLeft)
{
    P4VElidedLabel *label = settings::cellText(text, size, color, align);
    // The label may be cut, so the tooltip carries the full text.
    label->setToolTip(text);
    return label;
}

// Installs the layout on the owner. Side margins and spacing are zero so that the header and the
// lines divide the same width and their columns line up.
QHBoxLayout *tableRow(QWidget *owner, double padding)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, px(padding), 0, px(padding));
    row->setSpacing(0);
    return row;
}

} // namespace

SettingsPermissionsTab::SettingsPermissionsTab(std::shared_ptr<P4VMobileApiClient> client, std::function<void()> onSaved,
                                               QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("settingsPermissionsTab"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_spinner = new P4VProgressRing();
    page->addWidget(m_spinner, 1, Qt::AlignCenter);
    // This page offers no retry: it is left and reopened.
    const settings::LoadErrorView error = settings::loadErrorView(QStringLiteral("settingsPermissionsError"), {});
    m_errorView = error.view;
    m_errorLabel = error.label;
    page->addWidget(m_errorView, 1);
    m_scroll = p4vTransparentScrollArea();
    m_scroll->setObjectName(QStringLiteral("settingsPermissionsScroll"));
    page->addWidget(m_scroll, 1);
    // Text cells take their colours when built, so a theme change needs a new view. Unsaved ticks
    // survive it because they live in m_matrix, not in the boxes.
    p4vOnThemeChanged(this, [this] { rebuild(); });
    render();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited.
    load();
}

SettingsPermissionsTab::~SettingsPermissionsTab() = default;

bool SettingsPermissionsTab::editable() const
{
    // Read from the last accepted answer, so a save whose answer replaces m_answer can also change
    // the right to edit.
    return settings::permissionsEditable(m_answer);
}

bool SettingsPermissionsTab::compact() const
{
    // The width is turned back into logical pixels first, so the choice does not shift with the
    // display scale.
    return settings::permissionsCompact(p4vIsPhone(this), p4vLogical(width()));
}

// ---- load, change, save --------------------------------------------------------------------------

QCoro::Task<> SettingsPermissionsTab::load()
{
    QPointer<SettingsPermissionsTab> self(this);
    // m_loading is not raised here, so the reload that follows an incomplete save leaves the table
    // on screen instead of going back to the spinner.
    m_error.clear();
    render();
    // A local share keeps the client alive across the wait even if the tab, and m_client with it,
    // is destroyed meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString fallback = QString::fromUtf16(kLoadFailure);
    settings::Outcome outcome = co_await settings::outcomeOf(client->fetchSettingsPermissions(), fallback);
    if (!self)
        co_return;
    m_loading = false;
    if (outcome.failure) {
        m_error = *outcome.failure;
        render();
        co_return;
    }
    // The matrix is copied out before the answer is moved on the next line. m_matrix is the
    // working copy that clicks change; m_answer keeps supplying roles, rows and the right to edit.
    m_matrix = p4vMap(p4vMember(outcome.answer, "matrix"));
    m_answer = std::move(outcome.answer);
    rebuild();
}

void SettingsPermissionsTab::setChecked(const QString &role, const QString &key, bool allowed)
{
    if (!editable() || m_saving) {
        // The click has already flipped the box on screen; this puts it back to what the matrix
        // holds.
        refreshCells();
        return;
    }
    // Changes the local matrix only. Nothing reaches the server until a section is saved, and a
    // reload before that replaces the change.
    settings::setPermission(m_matrix, role, key, allowed);
    refreshCells();
}

QCoro::Task<> SettingsPermissionsTab::save(QString section)
{
    // One flag serves all sections: while one is being saved, a press on another section's button
    // does nothing.
    if (m_saving)
        co_return;
    QPointer<SettingsPermissionsTab> self(this);
    m_saving = true;
    // Disables the boxes and marks the buttons busy. With setChecked() also refusing changes, no
    // click can alter the matrix until the answer, which may replace it, has arrived.
    refreshCells();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString fallback = QString::fromUtf16(kSaveFailure);
    // The whole matrix is sent along with the section's name, so ticks changed in other sections
    // travel in the request too.
    settings::Outcome outcome = co_await settings::outcomeOf(client->saveSettingsPermissions(m_matrix, section), fallback);
    if (!self)
        co_return;
    m_saving = false;
    if (outcome.failure) {
        // The ticks stay: a second press sends them again.
        refreshCells();
        p4vShowNotice(this, *outcome.failure, P4VNoticeTone::danger);
        co_return;
    }
    json::object &answer = outcome.answer;
    // An answer without the matrix would show every cell ticked whatever the server holds: the
    // page keeps its data and reads the matrix again instead.
    const json::value *answered = answer.if_contains("matrix");
    const bool complete = answered && answered->is_object();
    if (complete) {
        m_matrix = p4vMap(*answered);
        // Comes last because answered points into answer, and the move would leave it without its
        // data.
        m_answer = std::move(answer);
    }
    // Runs for an incomplete answer too: m_saving is down again, so the new boxes and buttons come
    // up usable.
    rebuild();
    p4vShowNotice(this, QStringLiteral("Permissions mises à jour."), P4VNoticeTone::success);
    if (m_onSaved) {
        // The callback may destroy this tab and m_onSaved with it; the copy keeps the function
        // alive while it runs. For the same reason self is tested again before the reload.
        const auto onSaved = m_onSaved;
        onSaved();
    }
    if (self && !complete)
        load();
}

// ---- view ----------------------------------------------------------------------------------------

void SettingsPermissionsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizing within the same layout keeps the widgets; they are built again only when the
    // compact or phone choice differs from the one recorded by rebuild(). Before the first build
    // there is nothing to replace.
    if (m_content && (compact() != m_builtCompact || p4vIsPhone(this) != m_builtPhone))
        rebuild();
}

void SettingsPermissionsTab::render()
{
    // One of the three views shows at a time: loading wins over an error, and an error wins over
    // the table.
    m_spinner->setVisible(m_loading);
    m_errorView->setVisible(!m_loading && !m_error.isEmpty());
    m_errorLabel->setText(m_error);
    m_scroll->setVisible(!m_loading && m_error.isEmpty());
}

void SettingsPermissionsTab::rebuild()
{
    // Visibility is updated even when the build is skipped below, so load() can call rebuild()
    // alone after a success.
    render();
    if (m_loading || !m_error.isEmpty())
        return;
    const bool phone = p4vIsPhone(this);
    const bool compactCards = compact();
    const bool canEdit = editable();
    m_builtPhone = phone;
    m_builtCompact = compactCards;
    // The old widgets live on until the event loop deletes them, so the maps are emptied first;
    // from here on lookups and refreshes reach the new widgets only.
    m_cards.clear();
    m_cells.clear();
    m_saveButtons.clear();

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget *pages = permissionCard(QStringLiteral("Pages"), kPages, canEdit, compactCards, phone);
    QWidget *modules = permissionCard(QStringLiteral("Actions & Modules"), kModules, canEdit, compactCards, phone);
    if (phone) {
        column->addWidget(pages);
        column->addSpacing(px(kGap));
        column->addWidget(modules);
    } else {
        // Equal widths; the row is as tall as the taller card.
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(px(kGap));
        // Ignored drops the cards' own width hints, which leaves the equal stretch factors to
        // decide: a card with longer content cannot take more than its half.
        pages->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        modules->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(pages, 1);
        row->addWidget(modules, 1);
        column->addLayout(row);
    }
    if (!settings::permissionRows(m_answer, "notifications").empty()) {
        column->addSpacing(px(kGap));
        // Never compact, since this card has the full width to itself.
        column->addWidget(permissionCard(QStringLiteral("Notifications"), kNotifications, canEdit, false, phone));
    }
    column->addStretch(1);

    // Built from a save button's own answer: the old view goes once the event has returned.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // setWidget() would delete a widget still in the area immediately, which is why the old one is
    // taken out beforehand. It also turns the background fill on, so that is switched off
    // afterwards.
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    // A widget given to a scroll area that is already visible stays hidden until it is shown
    // explicitly.
    content->show();
    m_content = content;
    // The boxes were built unticked; this gives them their values and their enabled state.
    refreshCells();
}

QWidget *SettingsPermissionsTab::permissionCard(const QString &title, const QString &section, bool canEdit,
                                                bool compactCard, bool phone)
{
    const P4VSettingsColors colors = p4vSettingsColors();
    auto *card = new P4VCard;
    card->setObjectName(QStringLiteral("settingsPermissionCard"));
    card->setProperty("cardTitle", title);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(px(10), px(10), px(10), px(10));
    column->setSpacing(0);
    auto *heading = new PageTitle(title, P4VTextStyle{18, kP4VRegularWeight, colors.onSurface});
    heading->setMaxLines(1);
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(heading);
    column->addSpacing(px(8));
    column->addWidget(new settings::TableRule);
    column->addSpacing(px(8));

    QWidget *table = permissionTable(section, compactCard);
    if (phone) {
        // A fixed-width table that scrolls sideways.
        table->setFixedWidth(px(kPhoneTableWidth));
        auto *sideways = new QScrollArea;
        sideways->setFrameShape(QFrame::NoFrame);
        sideways->setWidgetResizable(false);
        sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sideways->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        sideways->viewport()->setAutoFillBackground(false);
        sideways->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        // The area does not resize its widget, so the table must have its final height before it
        // is handed over.
        table->adjustSize();
        sideways->setWidget(table);
        table->setAutoFillBackground(false);
        // There is no vertical bar, so the area has to be tall enough for all the rows plus the
        // horizontal bar, which would otherwise cover the last one.
        sideways->setFixedHeight(table->sizeHint().height() + sideways->horizontalScrollBar()->sizeHint().height());
        column->addWidget(sideways);
    } else {
        column->addWidget(table);
    }
    // Without the right to edit the section has no button, and saveButton() returns null for it.
    if (canEdit) {
        column->addSpacing(px(10));
        QPointer<SettingsPermissionsTab> self(this);
        // m_saving is passed in so that a button built during a save, for instance after a theme
        // change, starts out busy.
        auto *button = new SettingsSaveButton(QStringLiteral("Enregistrer"), p4vOutlineIcon(P4VIcons::save), m_saving,
                                              [self, section] {
                                                  if (self)
                                                      self->save(section);
                                              });
        m_saveButtons[section] = button;
        column->addWidget(button);
    }
    // Takes up the spare height when the neighbouring card is taller, which keeps this card's
    // content at the top.
    column->addStretch(1);
    card->setChild(body);
    m_cards[title] = card;
    return card;
}

QWidget *SettingsPermissionsTab::permissionTable(const QString &section, bool compactCard)
{
    const P4VSettingsColors colors = p4vSettingsColors();
    const double size = compactCard ? 10.5 : 12.5;
    // The label's share against 1 for each role. With four roles it gets 3 of 7 shares, or 2 of 6
    // in a compact card, so the role columns grow from 4/7 to 4/6 of the width.
    const int labelFlex = compactCard ? 2 : 3;
    // The header and all the lines walk this same list, so a box sits under its own role's name.
    const std::vector<settings::PermissionEntry> roles = settings::permissionRoles(m_answer);
    const std::vector<settings::PermissionEntry> rows = settings::permissionRows(m_answer, section.toStdString());

    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("settingsPermissionTable"));
    auto *column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(new settings::TableRule);
    auto *header = new QWidget;
    QHBoxLayout *headerRow = tableRow(header, 7);
    headerRow->addWidget(textCell(settings::permissionHeaderLabel(section), colors.onSurface, size), labelFlex);
    for (const settings::PermissionEntry &role : roles)
        headerRow->addWidget(textCell(role.label, colors.onSurface, size, Qt::AlignHCenter), 1);
    column->addWidget(header);

    for (const settings::PermissionEntry &entry : rows) {
        column->addWidget(new settings::TableRule);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("settingsPermissionRow"));
        line->setAccessibleName(entry.label);
        QHBoxLayout *row = tableRow(line, 4);
        row->addWidget(textCell(entry.label, colors.muted, size), labelFlex);
        for (const settings::PermissionEntry &role : roles) {
            auto *holder = new QWidget;
            // The holder shares the row like a header cell does; the box's own width must not
            // count, or the columns would drift from the header.
            holder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto *centre = new QHBoxLayout(holder);
            centre->setContentsMargins(0, 0, 0, 0);
            auto *box = new P4VCheckBox;
            // Names the row and the role, since the boxes of one line would otherwise sound alike
            // to a screen reader.
            box->setAccessibleName(entry.label + QStringLiteral(" — ") + role.label);
            QPointer<SettingsPermissionsTab> self(this);
            // Copied for the lambda: role and entry refer to vectors that end with this function.
            const QString roleKey = role.key;
            const QString key = entry.key;
            // clicked, not toggled: setChecked() on a box emits toggled, so refreshCells() would
            // otherwise call back into this handler.
            connect(box, &QAbstractButton::clicked, this, [self, roleKey, key](bool checked) {
                if (self)
                    self->setChecked(roleKey, key, checked);
            });
            centre->addWidget(box, 0, Qt::AlignCenter);
            row->addWidget(holder, 1);
            // The section is part of the key, so a role and key that occur in two sections keep a
            // box each.
            m_cells[{section, roleKey, key}] = box;
        }
        column->addWidget(line);
    }
    column->addWidget(new settings::TableRule);
    return table;
}

void SettingsPermissionsTab::refreshCells()
{
    // Also stops the boxes while a save runs, whichever section was pressed.
    const bool reacts = editable() && !m_saving;
    for (const auto &[where, box] : m_cells) {
        if (!box)
            continue;
        const auto &[section, role, key] = where;
        // The matrix is the only source of a tick; whatever the box showed before is overwritten.
        box->setChecked(settings::permissionAllowed(m_matrix, role, key));
        box->setEnabled(reacts);
    }
    for (const auto &[section, button] : m_saveButtons) {
        if (button)
            button->setBusyState(m_saving);
    }
}

QWidget *SettingsPermissionsTab::card(const QString &title) const
{
    const auto found = m_cards.find(title);
    // Null for an unknown title as well as for a card already destroyed. find() is used because
    // operator[] would add an entry.
    return found == m_cards.end() ? nullptr : found->second.data();
}

P4VCheckBox *SettingsPermissionsTab::cell(const QString &section, const QString &role, const QString &key) const
{
    const auto found = m_cells.find({section, role, key});
    return found == m_cells.end() ? nullptr : found->second.data();
}

SettingsSaveButton *SettingsPermissionsTab::saveButton(const QString &section) const
{
    const auto found = m_saveButtons.find(section);
    return found == m_saveButtons.end() ? nullptr : found->second.data();
}
