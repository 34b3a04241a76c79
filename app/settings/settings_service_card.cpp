// The card "Caisse & Service": the time-clock mode and this device's reader right (for a device
// that may manage them), the service day, the kitchen delays, how orders and articles show, the
// questions of a new order, scanned orders, profitability, the idle lock and the automatic
// opening and closing.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "settings/business_card_parts.h"
#include "settings/settings_business_tab.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

} // namespace

// Creates the card's widgets once and stores them in members; renderService() later fills in the
// values that live in the tab's state. Select callbacks write to that state and call render(), so
// a choice reaches the widgets by the same path as loaded data.
SettingsSectionCard *SettingsBusinessTab::buildServiceCard()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto gap = [column] { column->addSpacing(px(8)); };

    // The time clock's load failure, with its retry.
    m_pointageErrorRow = new QWidget;
    m_pointageErrorRow->setObjectName(QStringLiteral("pointageSettingsError"));
    auto *errorLayout = new QHBoxLayout(m_pointageErrorRow);
    errorLayout->setContentsMargins(0, 0, 0, px(8));
    errorLayout->setSpacing(px(8));
    m_pointageErrorLabel = new QLabel;
    // The label shows an error text, which must appear literally even if it contains markup
    // characters.
    m_pointageErrorLabel->setTextFormat(Qt::PlainText);
    m_pointageErrorLabel->setWordWrap(true);
    m_pointageErrorLabel->setFont(p4vFont(13));
    errorLayout->addWidget(m_pointageErrorLabel, 1);
    // The retry repeats only the time clock's load; the rest of the form keeps what was entered.
    errorLayout->addWidget(settings::retryButton([this] { loadPointageSettings(); }), 0, Qt::AlignVCenter);
    column->addWidget(m_pointageErrorRow);

    // Mode and reader right, shown once the time clock says this device may manage them.
    m_pointageBlock = new QWidget;
    m_pointageBlock->setObjectName(QStringLiteral("pointageSettings"));
    auto *blockLayout = new QVBoxLayout(m_pointageBlock);
    blockLayout->setContentsMargins(0, 0, 0, px(12));
    blockLayout->setSpacing(0);
    // Unlike the selects further down, this one does not write its member here but passes the
    // choice to setPointageMode().
    m_modeSelect = settings::formSelect(QStringLiteral("Mode de pointage"), settings::pointageModeOptions(),
                                 [this](const QString &value) { setPointageMode(value); });
    blockLayout->addWidget(m_modeSelect);
    blockLayout->addSpacing(px(6));
    // The empty callback is a placeholder: whether the box reacts depends on m_saving, so
    // renderService() installs the real one.
    m_deviceCheck = new SettingsPrintCheck(QStringLiteral("Autoriser cet appareil à scanner les QR de pointage"), false,
                                           {});
    blockLayout->addWidget(m_deviceCheck);
    column->addWidget(m_pointageBlock);

    m_endOfService = settings::formField(QStringLiteral("Fin de service (HH:MM)"), Qt::ImhDigitsOnly, {p4vHourMinuteFormatter()});
    column->addWidget(m_endOfService);
    gap();
    // The list is computed from the current value as well, so it has to be made again when the
    // value changes; renderService() does so.
    m_prepNormalSelect = settings::formSelect(QStringLiteral("Temps de preparation moyen"), settings::delayItems(m_prepNormal),
                                       [this](const QString &value) {
                                           m_prepNormal = value;
                                           render();
                                       });
    m_prepLateSelect = settings::formSelect(QStringLiteral("Temps de preparation en retard"), settings::delayItems(m_prepLate),
                                     [this](const QString &value) {
                                         m_prepLate = value;
                                         render();
                                     });
    column->addLayout(settings::shareRow({m_prepNormalSelect, m_prepLateSelect}, 8));
    gap();
    m_referenceSelect = settings::formSelect(QString::fromUtf16(u"Affichage des références commandes"),
                                      settings::referenceModeOptions(), [this](const QString &value) {
                                          m_referenceMode = value;
                                          render();
                                      });
    column->addWidget(m_referenceSelect);
    gap();
    m_tablePriorityCheck = new SettingsPrintCheck(QString::fromUtf16(u"Afficher en priorité la table assignée"), false, {});
    column->addWidget(m_tablePriorityCheck);
    gap();
    m_articleSelect = settings::formSelect(QStringLiteral("Affichage des articles"), settings::articleDisplayOptions(),
                                    [this](const QString &value) {
                                        m_articleDisplay = value;
                                        render();
                                    });
    column->addWidget(m_articleSelect);
    // The order of checkoutFlags() is the order on screen. A flag added there gets its box, state
    // and toggle without further code here.
    for (const auto &[key, label] : settings::checkoutFlags()) {
        gap();
        auto *check = new SettingsPrintCheck(label, false, {});
        // The key stored on the widget is the sole link from a box back to its flag;
        // renderService() reads it under the same property name.
        check->setProperty("flagKey", key);
        m_checkoutChecks.append(check);
        column->addWidget(check);
    }
    // The prefix shows only while scanned orders are imported; it is sent either way.
    m_prefixRow = new QWidget;
    auto *prefixLayout = new QVBoxLayout(m_prefixRow);
    // The space above belongs to the row itself and not to gap(), so it disappears with the row
    // and leaves no double space.
    prefixLayout->setContentsMargins(0, px(8), 0, 0);
    prefixLayout->setSpacing(0);
    // The prefix is limited to 24 characters as it is typed.
    m_scanPrefix = settings::formField(QString::fromUtf16(u"Préfixe des commandes scannées"), Qt::ImhNone,
                                {p4vLengthLimitFormatter(24)}, QStringLiteral("BORNE"));
    prefixLayout->addWidget(m_scanPrefix);
    column->addWidget(m_prefixRow);
    gap();
    m_profitability = settings::formField(QString::fromUtf16(u"Rentabilité du restaurant"), Qt::ImhDigitsOnly,
                                   {p4vDigitsOnlyFormatter()});
    column->addWidget(m_profitability);
    gap();
    m_lockSelect = settings::formSelect(QString::fromUtf16(u"Délai d'inactivité avant vérouillage"), settings::lockDelayOptions(),
                                 [this](const QString &value) {
                                     m_lockDelay = value;
                                     render();
                                 });
    column->addWidget(m_lockSelect);
    gap();
    // Opening and closing offer the same options but write to separate members, so they can be set
    // independently.
    m_openSelect = settings::formSelect(QStringLiteral("Ouverture automatique"), settings::automaticOptions(),
                                 [this](const QString &value) {
                                     m_autoOpen = value;
                                     render();
                                 });
    m_closeSelect = settings::formSelect(QString::fromUtf16(u"Clôture automatique"), settings::automaticOptions(),
                                  [this](const QString &value) {
                                      m_autoClose = value;
                                      render();
                                  });
    column->addLayout(settings::shareRow({m_openSelect, m_closeSelect}, 8));
    column->addSpacing(px(10));
    // serviceData() is called at the tap and not while building, so the save takes the values as
    // they stand then.
    column->addWidget(saveButton([this] { startSave(QStringLiteral("service"), serviceData()); }));
    return new SettingsSectionCard(QStringLiteral("Caisse & Service"), body);
}

// Copies the tab's state into the card's widgets and can run again at any time after
// buildServiceCard(). The end of service, prefix and profitability fields are not written here, so
// a render caused by another control does not overwrite what is being typed.
void SettingsBusinessTab::renderService()
{
    m_pointageErrorRow->setVisible(!m_pointageError.isEmpty());
    m_pointageErrorLabel->setText(m_pointageError);
    // The colour is set again on each render so that the label follows a theme change.
    QPalette pal = m_pointageErrorLabel->palette();
    pal.setColor(QPalette::WindowText, p4vSettingsColors().onSurface);
    m_pointageErrorLabel->setPalette(pal);

    // An empty mode means the time clock has not given this device anything to manage, so the
    // block is hidden and its controls are left as they were.
    m_pointageBlock->setVisible(m_pointageMode.has_value());
    if (m_pointageMode) {
        m_modeSelect->setValue(*m_pointageMode);
        m_modeSelect->setTapsBlocked(m_saving);
        // While a save runs the callback stays empty, so a tap cannot change the value under the
        // request. The render after the save puts it back.
        std::function<void()> toggle;
        if (!m_saving)
            toggle = [this] { toggleDeviceAuthorized(); };
        // A right that is not known is shown as unchecked.
        m_deviceCheck->setState(m_deviceAuthorized.value_or(false), toggle);
    }

    // The items go in before the value: the list is derived from the same value that is then
    // selected in it.
    m_prepNormalSelect->setItems(settings::delayItems(m_prepNormal));
    m_prepNormalSelect->setValue(m_prepNormal);
    m_prepLateSelect->setItems(settings::delayItems(m_prepLate));
    m_prepLateSelect->setValue(m_prepLate);
    m_referenceSelect->setValue(m_referenceMode);
    std::function<void()> togglePriority;
    if (!m_saving) {
        // The flip changes state only; the render that follows shows it and installs a new
        // callback.
        togglePriority = [this] {
            m_tablePriority = !m_tablePriority;
            render();
        };
    }
    m_tablePriorityCheck->setState(m_tablePriority, togglePriority);
    m_articleSelect->setValue(m_articleDisplay);
    for (SettingsPrintCheck *check : m_checkoutChecks) {
        // The key is copied into the callback, which runs long after this loop has ended.
        const QString key = check->property("flagKey").toString();
        std::function<void()> toggle;
        if (!m_saving) {
            toggle = [this, key] {
                // A missing flag counts as false here and in the display below: its first tap
                // inserts true, the second stores false.
                m_checkoutFlags.insert(key, !m_checkoutFlags.value(key, false));
                render();
            };
        }
        check->setState(m_checkoutFlags.value(key, false), toggle);
    }
    // Depends on one of the flags toggled above, and since each toggle ends in render(), the row
    // appears or goes with the same tap. Hiding it keeps the text typed in it.
    m_prefixRow->setVisible(m_checkoutFlags.value(QStringLiteral("checkout_scan_orders"), false));
    m_lockSelect->setValue(m_lockDelay);
    m_openSelect->setValue(m_autoOpen);
    m_closeSelect->setValue(m_autoClose);
}
