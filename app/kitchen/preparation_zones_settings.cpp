/*
 * Shows the preparation zones in a card and changes them through a dialog. The card loads the
 * list, keeps it with the device's selected zone, and redraws by building a whole new card from
 * those members after a change of state. Rename, delete and add open the dialog, which sends one
 * change and puts the list from the answer into a shared result before it closes with true. The
 * card then adopts that list, picks a selection that fits it and passes the list to its callback.
 * Both classes wait on the network in coroutines, so each checks a QPointer to itself after a wait
 * before it touches its members.
 */
#include "kitchen/preparation_zones_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <boost/json/object.hpp>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/settings_icon_button.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "kitchen/preparation_dialogs.h"

namespace {

constexpr char32_t kRenameIcon = 57415;
constexpr char32_t kDeleteIcon = 57454;

// The deletion flag is tested first because a deletion also carries a zone, which would otherwise
// give the rename title.
QString dialogTitle(const std::optional<PreparationZone> &zone, bool deleting)
{
    if (deleting)
        return QStringLiteral("Supprimer la zone");
    return zone ? QStringLiteral("Renommer la zone") : QStringLiteral("Ajouter une zone");
}

} // namespace

// ---- Zone dialog -----------------------------------------------------------------------------------

WhiteSiteDialog::Options PreparationZoneDialog::frame(const std::optional<PreparationZone> &zone, bool deleting,
                                                      QWidget *body, QWidget *footer)
{
    // This runs inside the base class initializer, before the dialog's own members exist, so it is
    // static and works from its arguments alone.
    Options options;
    options.title = dialogTitle(zone, deleting);
    options.child = body;
    options.footer = footer;
    options.maxWidth = 540;
    options.maxHeight = 640;
    options.liftFooter = false;
    return options;
}

// The base class is initialized before the members, so frame() reads zone while it is still intact
// and the move into m_zone comes afterwards. The shared result is the channel back to the opener,
// which cannot read the dialog's members once it has closed.
PreparationZoneDialog::PreparationZoneDialog(std::shared_ptr<P4VMobileApiClient> client, std::optional<PreparationZone> zone,
                                             bool deleting, std::shared_ptr<std::optional<QList<PreparationZone>>> result,
                                             QWidget *parent)
    : WhiteSiteDialog(frame(zone, deleting, new QWidget(), new QWidget()), parent), m_client(std::move(client)),
      m_zone(std::move(zone)), m_deleting(deleting), m_result(std::move(result))
{
    setObjectName(QStringLiteral("preparationZoneDialog"));
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(12));
    // Deletion asks a question and has no name field. m_name then stays null, which is why
    // refresh() and submit() test it before use.
    if (m_deleting) {
        QLabel *question = p4vPlainLabel(QString::fromUtf16(u"Supprimer « ") + (m_zone ? m_zone->name : QString())
                                         + QString::fromUtf16(u" » et retirer ses associations aux articles, imprimantes et appareils ?"),
                                     15, 400, p4vInk());
        question->setWordWrap(true);
        column->addWidget(question);
    } else {
        WhiteField::Options field;
        field.label = QStringLiteral("Nom de la zone");
        field.text = m_zone ? m_zone->name : QString();
        field.autofocus = true;
        // The field keeps this callback, so it holds a guarded pointer and does nothing once the
        // dialog is gone.
        QPointer<PreparationZoneDialog> self(this);
        field.onSubmitted = [self](const QString &) {
            if (self)
                self->submit();
        };
        m_name = new WhiteField(field);
        // QLineEdit cuts text it already holds down to a new limit, so an existing name of more
        // than 60 characters appears shortened here.
        m_name->lineEdit()->setMaxLength(kMaxNameLength);
        p4vSetFieldSubmitsItself(m_name->lineEdit());
        column->addWidget(m_name);
    }
    // The banner is created once, empty and hidden; refresh() later fills it from m_error and
    // shows or hides it.
    m_errorBanner = new ModalAlertBanner(QString(), false);
    m_errorBanner->setObjectName(QStringLiteral("zoneDialogError"));
    m_errorBanner->hide();
    column->addWidget(m_errorBanner);

    auto *row = new QHBoxLayout(footerArea());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(10));
    SolidSiteBtn::Options submitOptions;
    submitOptions.onTap = [this] { submit(); };
    if (m_deleting) {
        auto *cancel = new OutlineSiteBtn(QStringLiteral("Annuler"), p4vInk(), [this] {
            // Cancelling is refused while a request is running, so this button cannot close the
            // dialog before the answer has been handled.
            if (m_submitting)
                return;
            if (P4VDialogRoute *route = P4VDialogRoute::of(this))
                route->pop();
        });
        row->addWidget(cancel, 1);
        submitOptions.label = QStringLiteral("Supprimer");
        submitOptions.background = p4vDangerRed();
    } else {
        submitOptions.label = m_zone ? QStringLiteral("Enregistrer") : QStringLiteral("Ajouter");
    }
    m_submit = new SolidSiteBtn(submitOptions);
    p4vSetDialogMainAction(m_submit);
    row->addWidget(m_submit, 1);
    // The first call brings the button, field and banner in line with the initial state: not
    // submitting and no error.
    refresh();
}

// Copies m_submitting and m_error into the widgets. Code that changes either member must call this
// afterwards, since the widgets do not follow them by themselves.
void PreparationZoneDialog::refresh()
{
    if (m_name)
        m_name->lineEdit()->setEnabled(!m_submitting);
    m_submit->setBusyState(m_submitting);
    // An empty function takes the tap action away while the request runs. The full action is put
    // back when m_submitting is false again.
    m_submit->setOnTapAction(m_submitting ? std::function<void()>() : std::function<void()>([this] { submit(); }));
    m_errorBanner->setText(m_error);
    m_errorBanner->setVisible(!m_error.isEmpty());
    // The refit comes last because showing or hiding the banner changes the height of the content.
    p4vRefitDialogContent(this);
}

// Sends the one change this dialog was opened for. Success closes the dialog with true; an
// exception leaves it open with a message so the user can try again. The button and the field's
// submit both arrive here.
QCoro::Task<> PreparationZoneDialog::submit()
{
    // The name is trimmed before the check, so a name made of spaces counts as empty and sends
    // nothing. A deletion has no field and passes with an empty name.
    const QString name = m_name ? p4vTrim(m_name->text()) : QString();
    if (m_submitting || (!m_deleting && name.isEmpty()))
        co_return;
    // The dialog can be destroyed while the request is waiting. The guarded pointer detects that,
    // and the local shared pointer keeps the client alive until the call ends.
    QPointer<PreparationZoneDialog> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // The flag is set before the first suspension, so a second tap or Enter during the wait
    // returns at the guard above.
    m_submitting = true;
    m_error.clear();
    refresh();
    boost::json::object change;
    // The action follows from two members: m_deleting gives delete, otherwise a present zone gives
    // rename and an absent one create. The id is sent when there is a zone, and the name when it
    // is not a deletion.
    change["action"] = m_deleting ? "delete" : (m_zone ? "rename" : "create");
    if (m_zone)
        change["id"] = m_zone->id;
    if (!m_deleting)
        change["name"] = P4VMobileApiClient::jsonText(name);
    QString failure;
    try {
        QCoro::Task<QList<PreparationZone>> sending = client->preparationZones(std::move(change));
        const QList<PreparationZone> zones = co_await sending;
        if (!self)
            co_return;
        P4VDialogRoute *route = P4VDialogRoute::of(this);
        // The pop must hit this dialog, so it happens only while its route is on top and
        // unfinished. The list is stored before the pop because the opener reads it once the
        // dialog reports true. If the route does not qualify, control reaches the code below with
        // an empty failure, and the form becomes usable again without a message.
        if (route && route->isTopmost() && !route->isFinished()) {
            *m_result = zones;
            route->pop(QVariant(true));
            co_return;
        }
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QString::fromUtf16(u"Impossible d’enregistrer la zone.");
    }
    // A failure can also arrive after the dialog was destroyed, so the check is repeated here
    // before any member is written.
    if (!self)
        co_return;
    m_submitting = false;
    m_error = failure;
    refresh();
}

// ---- Zones card ------------------------------------------------------------------------------------

PreparationZonesSettings::PreparationZonesSettings(std::shared_ptr<P4VMobileApiClient> client, bool canManage,
                                                   std::function<void(const QList<PreparationZone> &)> onZonesChanged,
                                                   QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_canManage(canManage), m_onZonesChanged(std::move(onZonesChanged))
{
    setObjectName(QStringLiteral("preparationZonesSettings"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // m_loading starts as true, so this first build gives a card with an empty body, and the
    // widget has content before the request is sent.
    rebuild();
    // Colours are read while the widgets are being built, so a theme change needs a full rebuild
    // to show.
    p4vOnThemeChanged(this, [this] { rebuild(); });
    load();
}

// Fetches the zones and replaces the card's state in one go after the answer. Nothing changes
// before that, so on a retry the earlier error stays visible until the new result is known.
QCoro::Task<> PreparationZonesSettings::load()
{
    QPointer<PreparationZonesSettings> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    try {
        QCoro::Task<QList<PreparationZone>> loading = client->preparationZones();
        const QList<PreparationZone> zones = co_await loading;
        if (!self)
            co_return;
        // The stored device zone is matched against the fresh list, because the stored id may
        // belong to a zone that is no longer in it. The result goes into m_shownDeviceZone and is
        // not written back to storage here.
        const std::int64_t stored = PreparationZonesClient::devicePreparationZone(*client);
        m_zones = zones;
        m_shownDeviceZone = PreparationZone::deviceSelection(zones, stored);
        m_loading = false;
        m_error.clear();
        rebuild();
        if (m_onZonesChanged) {
            // The callback runs from a local copy, so the function object outlives the call even
            // if the callback destroys this widget. No member is touched afterwards.
            const auto onZonesChanged = m_onZonesChanged;
            onZonesChanged(zones);
        }
        co_return;
    } catch (...) {
    }
    if (!self)
        co_return;
    m_loading = false;
    m_error = QStringLiteral("Impossible de charger les zones.");
    rebuild();
}

// The value is the text of a zone id, as buildBody() wrote it into the selector's items. The
// choice is stored first, and m_shownDeviceZone changes only when storing succeeded, so a failure
// leaves the previous zone in place.
void PreparationZonesSettings::assign(const QString &value)
{
    const std::int64_t zone = p4vIntFromText(value);
    if (!PreparationZonesClient::assignDevicePreparationZone(*m_client, zone)) {
        p4vShowNotice(this, QString::fromUtf16(u"Impossible d’enregistrer la zone de cet appareil."), P4VNoticeTone::danger);
        return;
    }
    m_shownDeviceZone = zone;
    rebuild();
    p4vShowNotice(this, QString::fromUtf16(u"Zone de cet appareil enregistrée."), P4VNoticeTone::success);
}

// Opens the dialog in one of three modes: no zone to create, a zone to rename, a zone with
// deleting to delete. It resumes when the dialog has closed.
QCoro::Task<> PreparationZonesSettings::openZoneDialog(std::optional<PreparationZone> zone, bool deleting)
{
    QPointer<PreparationZonesSettings> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // The result is shared between this coroutine and the dialog, so the list is still there after
    // the dialog has been deleted. It stays empty unless a change succeeded.
    auto result = std::make_shared<std::optional<QList<PreparationZone>>>();
    P4VDialogBuilder builder = [client, zone, deleting, result]() -> QWidget * {
        return new PreparationZoneDialog(client, zone, deleting, result);
    };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<bool>> dialog = p4vShowBlurDialog<bool>(this, std::move(builder), options);
    const std::optional<bool> changed = co_await dialog;
    // Leaves the card untouched if it is gone, if the dialog closed without a value or with false,
    // or if no list was handed over.
    if (!self || !changed || !*changed || !*result)
        co_return;
    const QList<PreparationZone> zones = **result;
    // The stored choice stays as it is; the selector moves to a zone that still exists.
    m_shownDeviceZone = PreparationZone::deviceSelection(zones, m_shownDeviceZone);
    m_zones = zones;
    // buildBody() shows an error in preference to the list, so an old error must be cleared for
    // the new zones to appear.
    m_error.clear();
    rebuild();
    if (m_onZonesChanged) {
        const auto onZonesChanged = m_onZonesChanged;
        onZonesChanged(zones);
    }
    const QString done = deleting ? QStringLiteral("Zone supprimée.")
                                  : (zone ? QStringLiteral("Zone renommée.") : QString::fromUtf16(u"Zone ajoutée."));
    p4vShowNotice(this, done, P4VNoticeTone::success);
}

// Builds the content for the current state and returns at the first that applies: loading gives an
// empty body, then an error with its retry button, then the text for no zones, and last the rows
// with the device selector.
QWidget *PreparationZonesSettings::buildBody()
{
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(8));
    const P4VTheme &theme = p4vTheme();
    if (m_loading)
        return body;
    if (!m_error.isEmpty()) {
        QLabel *error = p4vPlainLabel(m_error, 13, 400, p4vDangerRed());
        error->setObjectName(QStringLiteral("zonesError"));
        error->setWordWrap(true);
        column->addWidget(error);
        auto *retry = new QPushButton(QString::fromUtf16(u"Réessayer"));
        retry->setFlat(true);
        retry->setCursor(Qt::PointingHandCursor);
        QPointer<PreparationZonesSettings> self(this);
        connect(retry, &QPushButton::clicked, this, [self] {
            if (self)
                self->load();
        });
        column->addWidget(retry, 0, Qt::AlignLeft);
        return body;
    }
    if (m_zones.isEmpty()) {
        column->addWidget(p4vPlainLabel(QString::fromUtf16(u"Aucune zone créée."), 13, 400,
                                    theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface));
        return body;
    }
    // The button callbacks below capture a copy of the zone, because m_zones can be replaced while
    // a button still exists.
    for (const PreparationZone &zone : std::as_const(m_zones)) {
        auto *row = new QWidget();
        row->setObjectName(QStringLiteral("zoneRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(p4vScaledPx(6));
        line->addWidget(p4vPlainLabel(zone.name, 14, 400, theme.onSurface), 1);
        if (m_canManage) {
            QPointer<PreparationZonesSettings> self(this);
            auto *rename = new SettingsIconButton(theme.onSurface, p4vOutlineIcon(kRenameIcon), [self, zone] {
                if (self)
                    self->openZoneDialog(zone, false);
            });
            rename->setToolTip(QStringLiteral("Renommer la zone"));
            rename->setAccessibleName(QStringLiteral("Renommer la zone"));
            line->addWidget(rename);
            auto *remove = new SettingsIconButton(p4vDangerRed(), p4vOutlineIcon(kDeleteIcon), [self, zone] {
                if (self)
                    self->openZoneDialog(zone, true);
            });
            remove->setToolTip(QStringLiteral("Supprimer la zone"));
            remove->setAccessibleName(QStringLiteral("Supprimer la zone"));
            line->addWidget(remove);
        }
        column->addWidget(row);
    }
    SettingsSelect::Options choice;
    choice.label = QStringLiteral("Zone de cet appareil");
    // The selector compares texts, so the current value and the item values are both made with
    // QString::number: zone id 7 is "7" in either place.
    choice.value = QString::number(m_shownDeviceZone);
    for (const PreparationZone &zone : std::as_const(m_zones))
        choice.items.push_back(p4vSelectItem(QString::number(zone.id), zone.name));
    QPointer<PreparationZonesSettings> self(this);
    choice.onChanged = [self](const QString &value) {
        if (self)
            self->assign(value);
    };
    auto *select = new SettingsSelect(choice);
    select->setObjectName(QStringLiteral("deviceZoneSelect"));
    column->addSpacing(p4vScaledPx(4));
    column->addWidget(select);
    return body;
}

// Replaces the card with one built from the current members. Every change to the zones, the error,
// the loading flag or the shown device zone must be followed by this call to become visible.
void PreparationZonesSettings::rebuild()
{
    QWidget *action = nullptr;
    if (m_canManage) {
        // Adding needs a loaded list without error and fewer than kMaxZones entries: with 9 zones
        // the button works, with 10 it gets an empty function. Without the right to manage, no
        // button is created.
        const bool enabled = !m_loading && m_error.isEmpty() && m_zones.size() < kMaxZones;
        std::function<void()> onTap;
        if (enabled) {
            QPointer<PreparationZonesSettings> self(this);
            onTap = [self] {
                if (self)
                    self->openZoneDialog(std::nullopt, false);
            };
        }
        action = new SettingsAddButton(onTap, QStringLiteral("Ajouter"));
    }
    auto *card = new SettingsSectionCard(QStringLiteral("Zones"), buildBody(), action);
    if (m_card) {
        m_layout->removeWidget(m_card);
        // A rebuild can be started by a control inside the old card, for example the selector
        // through assign(). Deleting the card at once would destroy that control during its own
        // callback, so deletion waits for the event loop and the card is hidden until then.
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = card;
    m_layout->addWidget(card);
}
