/*
 * Loads the call-screen settings and shows them as a form with two sections, appearance and
 * displayed orders, each with its own save. The edits live in the page's members (colour texts,
 * picked or removed logo, ticked categories), and the refresh methods redraw parts of the form
 * from them. A save builds its body from that state, and the reply is applied by the same methods
 * that apply the first load. Loading, saving and picking are coroutines: after each wait they
 * check that the page still exists before touching it.
 */
#include "kitchen/call_screen_settings_tab.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/network_image.h"
#include "core/notice.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "kitchen/call_screen_settings_rules.h"
#include "kitchen/kitchen_page_states.h"

using namespace kitchen;

namespace {

constexpr char32_t kSaveIcon = 57383;
constexpr char32_t kPlaceholderIcon = 57418;
// The limit in this text must follow kCallScreenLogoMaxBytes.
const QString kLogoRefused = QStringLiteral("Choisissez un logo PNG ou JPEG de 2 Mo maximum.");
const QString kLogoUnreadable = QStringLiteral("Impossible de charger le logo.");

// The 92 × 92 preview: the picked picture, else the server's logo, else a placeholder; a tap
// opens the picker.
class LogoPreview : public QAbstractButton {
public:
    LogoPreview(const std::optional<QByteArray> &picked, const QString &url, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("callScreenLogo"));
        setFixedSize(p4vScaledPx(92), p4vScaledPx(92));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Choisir un logo"));
        setAccessibleName(QStringLiteral("Choisir un logo"));
        // The picture is set once, here; refreshLogoField() makes a new preview for each change.
        // Bytes that can't be decoded give a null image, and the placeholder is then drawn.
        if (picked) {
            m_picked = QImage::fromData(*picked);
        } else if (!url.isEmpty()) {
            auto *image = new P4VNetworkImage(this);
            // Lets a tap on the picture reach the button under it.
            image->setAttribute(Qt::WA_TransparentForMouseEvents);
            image->setFit(P4VImageFit::contain);
            image->setCornerRadius(10);
            // setFixedSize() has already resized the button, so rect() is final. The inset of 6 is
            // the one paintEvent() uses for a picked picture: at scale 1 both leave 80 × 80 of the
            // 92.
            image->setGeometry(rect().adjusted(p4vScaledPx(6), p4vScaledPx(6), -p4vScaledPx(6), -p4vScaledPx(6)));
            image->setUrl(url);
            m_hasUrl = true;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const P4VSettingsColors colors = p4vSettingsColors();
        QPainterPath box;
        // Half a pixel inwards puts the 1 px outline on pixel centres, which keeps it sharp and
        // inside the widget.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), p4vScaled(12), p4vScaled(12));
        painter.fillPath(box, colors.surface);
        painter.setPen(QPen(colors.outline, 1));
        painter.drawPath(box);
        if (!m_picked.isNull()) {
            const QRectF inner = QRectF(rect()).adjusted(p4vScaled(6), p4vScaled(6), -p4vScaled(6), -p4vScaled(6));
            p4vPaintImage(painter, inner, m_picked, P4VImageFit::contain);
        } else if (!m_hasUrl) {
            p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(kPlaceholderIcon), p4vScaled(28), colors.muted);
        }
    }

private:
    QImage m_picked;
    bool m_hasUrl = false;
};

// Eats every pointer event over the form while a save runs.
class InputBlocker : public QWidget {
public:
    explicit InputBlocker(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("callScreenBusy")); }

protected:
    // A plain QWidget ignores mouse events and Qt passes them on to its parent; accepting them
    // ends them here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

SettingsCallScreenTab::SettingsCallScreenTab(std::shared_ptr<P4VMobileApiClient> client, PickImage pickImage,
                                             QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_pickImage(std::move(pickImage))
{
    setObjectName(QStringLiteral("settingsCallScreenTab"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    render();
    // A QCoro task starts at once and goes on running when the returned Task is dropped, so the
    // constructor need not wait for it.
    load();
}

// Gives null for an index outside 0 to 2.
SettingsColorField *SettingsCallScreenTab::colorField(int index) const
{
    return index >= 0 && index < 3 ? m_fields[index].data() : nullptr;
}

// ---- Load and save --------------------------------------------------------------------------------

QCoro::Task<> SettingsCallScreenTab::load()
{
    m_loading = true;
    m_loadError.reset();
    render();
    // The page can be destroyed during the wait. The QPointer reveals that, and the local
    // shared_ptr keeps the client alive for the call even when the page's own reference is gone.
    QPointer<SettingsCallScreenTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    try {
        const boost::json::object reply = co_await client->fetchCallScreenSettings();
        if (!self)
            co_return;
        applyAppearance(reply);
        // The result is ignored: a reply without usable category lists still opens the form, with
        // the categories held before.
        applyDisplay(reply);
    } catch (const P4VApiException &error) {
        if (self)
            m_loadError = error.message;
    } catch (...) {
        // Any other exception has no message meant for the user, so a fixed text stands in the
        // retry body.
        if (self)
            m_loadError = QStringLiteral("Chargement de l’écran d’appel impossible.");
    }
    // The handlers above also end here when the page is gone, so the check is needed again.
    if (!self)
        co_return;
    // Must come before render(), which shows the loading body as long as this is true.
    m_loading = false;
    render();
}

void SettingsCallScreenTab::applyAppearance(const boost::json::object &reply)
{
    const CallScreenAppearance appearance = callScreenAppearanceFrom(reply);
    for (int i = 0; i < 3; ++i) {
        // The text is stored as well as shown: on the first load there are no fields yet, and
        // buildForm() fills them from m_colorTexts.
        m_colorTexts[i] = appearance.colors[i];
        if (m_fields[i])
            m_fields[i]->setText(appearance.colors[i]);
    }
    m_logoUrl = appearance.logo;
    // The reply now tells which logo is in force, so a pending pick or removal is dropped. All
    // three logo members must be set before refreshLogoField(), which reads them.
    m_pickedLogo.reset();
    m_removeLogo = false;
    refreshLogoField();
}

// An unusable reply returns false and leaves the categories and ticks as they were; save() then
// shows no success notice.
bool SettingsCallScreenTab::applyDisplay(const boost::json::object &reply)
{
    std::optional<CallScreenDisplay> display = callScreenDisplayFrom(reply);
    if (!display)
        return false;
    m_categories = std::move(display->categories);
    m_displayed = std::move(display->displayed);
    refreshCategories();
    return true;
}

boost::json::object SettingsCallScreenTab::saveBody(const QString &action) const
{
    // Any action other than "display" gives the appearance body. It carries all three colours each
    // time, even when only the logo changed.
    if (action == QLatin1String("display"))
        return callScreenDisplayBody(m_displayed);
    std::array<QString, 3> colors;
    // The visible field has the last word; the stored text serves when there is no field.
    for (int i = 0; i < 3; ++i)
        colors[i] = m_fields[i] ? m_fields[i]->text() : m_colorTexts[i];
    return callScreenAppearanceBody(colors, m_pickedLogo, m_removeLogo);
}

// The action is taken by value because the coroutine outlives the caller's temporary string, and
// the name is used again after the wait.
QCoro::Task<> SettingsCallScreenTab::save(QString action)
{
    // m_savingAction is both the lock and the choice of the busy button, so one save runs at a
    // time across both sections.
    if (!m_savingAction.isEmpty())
        co_return;
    m_savingAction = action;
    refreshBusy();
    QPointer<SettingsCallScreenTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    try {
        // The body is made before the wait, from the state at the tap. It is built inside the try
        // so that a failure here also reaches the code that frees the form.
        boost::json::object body = saveBody(action);
        const boost::json::object reply = co_await client->saveCallScreenSettings(std::move(body));
        if (!self)
            co_return;
        bool applied = true;
        // Only the saved section is refilled from the reply, so unsaved edits in the other one
        // survive.
        if (action == QLatin1String("display"))
            applied = applyDisplay(reply);
        else
            applyAppearance(reply);
        if (applied) {
            const boost::json::value *message = reply.if_contains("message");
            p4vShowNotice(this, message ? p4vString(*message) : QString(), P4VNoticeTone::success);
        }
    } catch (const P4VApiException &error) {
        if (self)
            p4vShowNotice(this, error.message, P4VNoticeTone::danger);
    } catch (...) {
    }
    if (!self)
        co_return;
    // Success, refusal and any other exception all end here while the page lives; without this
    // reset the form would stay covered and later saves would return at once.
    m_savingAction.clear();
    refreshBusy();
}

// ---- Logo -----------------------------------------------------------------------------------------

QCoro::Task<> SettingsCallScreenTab::pickLogo()
{
    // Without a picker a tap on the preview does nothing.
    if (!m_pickImage)
        co_return;
    QPointer<SettingsCallScreenTab> self(this);
    // The copy lives in the coroutine, so the function being awaited isn't destroyed with the page
    // while the picker is open.
    const PickImage pick = m_pickImage;
    std::optional<QString> path;
    bool failed = false;
    try {
        path = co_await pick(this);
    } catch (...) {
        // The failure is only noted here; its notice waits until the page is known to exist.
        failed = true;
    }
    if (!self)
        co_return;
    // No path, or an empty one, means the picker was left without a choice: nothing changes and no
    // notice shows.
    if (!failed && (!path || path->isEmpty()))
        co_return;
    QByteArray bytes;
    bool refused = false;
    if (!failed) {
        QFile file(*path);
        // Refuses a large file before reading it. The limit is 2 × 1024 × 1024 = 2097152 bytes,
        // and a file of exactly that size passes. A missing file has size 0 here and fails at
        // open(), so it is reported as unreadable, not as refused.
        if (QFileInfo(file).size() > kCallScreenLogoMaxBytes) {
            refused = true;
        } else if (!file.open(QIODevice::ReadOnly)) {
            failed = true;
        } else {
            // One byte more than allowed tells a file that grew meanwhile.
            bytes = file.read(kCallScreenLogoMaxBytes + 1);
            // A read error counts as unreadable even when the part already read looks like a
            // picture.
            failed = file.error() != QFileDevice::NoError;
            refused = !failed && (bytes.size() > kCallScreenLogoMaxBytes || !isPngOrJpeg(bytes));
        }
    }
    if (failed) {
        p4vShowNotice(this, kLogoUnreadable, P4VNoticeTone::danger);
        co_return;
    }
    if (refused) {
        p4vShowNotice(this, kLogoRefused, P4VNoticeTone::danger);
        co_return;
    }
    // A pick cancels a pending removal, and removeLogo() does the reverse, so a save never asks
    // for both. Nothing goes to the server before the appearance is saved.
    m_pickedLogo = bytes;
    m_removeLogo = false;
    refreshLogoField();
}

void SettingsCallScreenTab::removeLogo()
{
    m_pickedLogo.reset();
    // Only marks the removal; m_logoUrl stays until a reply replaces it, and the flag alone hides
    // the logo meanwhile.
    m_removeLogo = true;
    refreshLogoField();
}

void SettingsCallScreenTab::toggleCategory(const QString &key)
{
    // A newly ticked key goes to the end, so the list sent follows the order of ticking: unticking
    // and reticking "a" in [a, b] gives [b, a].
    if (m_displayed.contains(key))
        m_displayed.removeAll(key);
    else
        m_displayed.append(key);
    refreshCategories();
}

// ---- Page -----------------------------------------------------------------------------------------

void SettingsCallScreenTab::render()
{
    // The retry button's own click leads here through load(), so the old body is deleted later and
    // only hidden now. Each branch below then sets a new m_body.
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    // Loading comes first, then the error; the form is built only when neither holds.
    if (m_loading) {
        m_body = kitchenLoadingBody(QStringLiteral("callScreenLoading"));
    } else if (m_loadError) {
        m_body = kitchenRetryBody(*m_loadError, QStringLiteral("callScreenLoadError"), [this] { load(); });
    } else {
        m_body = buildForm();
    }
    m_layout->addWidget(m_body);
}

QWidget *SettingsCallScreenTab::buildForm()
{
    QScrollArea *scroll = p4vTransparentScrollArea();
    auto *holder = new QWidget();
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);

    // "Écran d’appel": the colours, the logo and their save.
    auto *appearance = new QWidget();
    auto *appearanceColumn = new QVBoxLayout(appearance);
    appearanceColumn->setContentsMargins(0, 0, 0, 0);
    appearanceColumn->setSpacing(p4vScaledPx(10));
    for (int i = 0; i < 3; ++i) {
        const CallScreenColorKey &key = callScreenColorKeys()[i];
        SettingsColorField::Options options;
        options.label = key.label;
        options.text = m_colorTexts[i];
        options.fallback = key.fallback;
        // Keeps each typed text outside the field, so a form built again starts from it.
        options.onChanged = [this, i](const QString &text) { m_colorTexts[i] = text; };
        m_fields[i] = new SettingsColorField(options);
        appearanceColumn->addWidget(m_fields[i]);
    }
    auto *logoHolder = new QWidget();
    auto *logoLayout = new QVBoxLayout(logoHolder);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    // The holder starts empty; refreshLogoField() fills it and may empty and refill it without
    // touching the rest of the form. The category box works the same way.
    m_logoBox = logoHolder;
    appearanceColumn->addWidget(logoHolder);
    m_appearanceSave = new SettingsSaveButton(QStringLiteral("Enregistrer"), p4vOutlineIcon(kSaveIcon), false,
                                              [this] { save(QStringLiteral("appearance")); });
    m_appearanceSave->setObjectName(QStringLiteral("callScreenSaveAppearance"));
    appearanceColumn->addWidget(m_appearanceSave);
    auto *appearanceCard = new SettingsSectionCard(QString::fromUtf16(u"Écran d’appel"), appearance);

    // "Commandes à afficher": one tick per category and their save.
    auto *display = new QWidget();
    auto *displayColumn = new QVBoxLayout(display);
    displayColumn->setContentsMargins(0, 0, 0, 0);
    displayColumn->setSpacing(p4vScaledPx(10));
    auto *categories = new QWidget();
    auto *categoriesLayout = new QVBoxLayout(categories);
    categoriesLayout->setContentsMargins(0, 0, 0, 0);
    categoriesLayout->setSpacing(p4vScaledPx(6));
    m_categoryBox = categories;
    displayColumn->addWidget(categories);
    m_displaySave = new SettingsSaveButton(QStringLiteral("Enregistrer"), p4vOutlineIcon(kSaveIcon), false,
                                           [this] { save(QStringLiteral("display")); });
    m_displaySave->setObjectName(QStringLiteral("callScreenSaveDisplay"));
    displayColumn->addWidget(m_displaySave);
    displayColumn->addStretch();
    auto *displayCard = new SettingsSectionCard(QString::fromUtf16(u"Commandes à afficher"), display);

    auto *grid = new SettingsResponsiveGrid({appearanceCard, displayCard});
    column->addWidget(grid);
    column->addStretch();
    scroll->setWidget(holder);
    // The blocker belongs to the scroll area, not to the scrolled content, so it covers the
    // visible part whatever the scroll position.
    m_blocker = new InputBlocker(scroll);
    m_blocker->hide();
    // These calls need the boxes, buttons and blocker made above. refreshBusy() also gives a new
    // form the state of a save already running.
    refreshLogoField();
    refreshCategories();
    refreshBusy();
    return scroll;
}

void SettingsCallScreenTab::refreshLogoField()
{
    if (!m_logoBox)
        return;
    // The cast holds because buildForm() gives this box a QVBoxLayout; another layout type there
    // must change here too.
    auto *layout = static_cast<QVBoxLayout *>(m_logoBox->layout());
    // takeAt() hands over the layout item, but deleting the item does not delete its widget, so
    // each is released on its own. The widget may be the button whose click is being handled,
    // hence deleteLater(), and hide() keeps it from showing beside the new ones.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const P4VSettingsColors colors = p4vSettingsColors();
    layout->addWidget(p4vPlainLabel(QStringLiteral("Logo"), 12, 400, colors.muted));
    const QString shownUrl = m_removeLogo ? QString() : callScreenLogoAddress(m_client->baseUrl(), m_logoUrl);
    auto *preview = new LogoPreview(m_pickedLogo, shownUrl, nullptr);
    connect(preview, &QAbstractButton::clicked, this, [this] { pickLogo(); });
    layout->addWidget(preview, 0, Qt::AlignLeft);
    // Goes by the server's text, not by the resolved address, so a logo whose address can't be
    // shown can still be removed.
    const bool hasLogo = m_pickedLogo || (!m_removeLogo && !m_logoUrl.isEmpty());
    if (hasLogo) {
        auto *remove = new QPushButton(QStringLiteral("Retirer le logo"));
        remove->setFlat(true);
        remove->setCursor(Qt::PointingHandCursor);
        connect(remove, &QPushButton::clicked, this, [this] { removeLogo(); });
        layout->addWidget(remove, 0, Qt::AlignLeft);
    }
}

void SettingsCallScreenTab::refreshCategories()
{
    if (!m_categoryBox)
        return;
    auto *layout = static_cast<QVBoxLayout *>(m_categoryBox->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const auto &[key, label] : m_categories) {
        // The callback needs its own copy of the key: applyDisplay() replaces m_categories, and a
        // reference into it would dangle.
        const QString category = key;
        auto *check = new SiteCommandCheck(label, m_displayed.contains(key), [this, category] { toggleCategory(category); });
        check->setObjectName(QStringLiteral("callScreenCategory"));
        layout->addWidget(check);
    }
}

void SettingsCallScreenTab::refreshBusy()
{
    // The names compared here must match those the two save buttons pass to save(); an unknown one
    // would cover the form with neither button busy.
    if (m_appearanceSave)
        m_appearanceSave->setBusyState(m_savingAction == QLatin1String("appearance"));
    if (m_displaySave)
        m_displaySave->setBusyState(m_savingAction == QLatin1String("display"));
    if (m_blocker) {
        const bool saving = !m_savingAction.isEmpty();
        // No layout manages the blocker, so it takes the scroll area's current size each time the
        // busy state is refreshed.
        m_blocker->setGeometry(m_blocker->parentWidget()->rect());
        m_blocker->setVisible(saving);
        if (saving)
            m_blocker->raise();
    }
}
