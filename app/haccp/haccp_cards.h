#pragma once
// The day's HACCP state where work starts: one task card per hygiene module (late ones pulse in
// their tone) and the banner announcing the day's sanitary anomalies. Both draw what the
// dashboard result says and call back into their host on a tap.

#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "api/dashboard_records.h"
#include "core/cards.h"
#include "core/icons.h"

class QLabel;
class QVariantAnimation;
class ModalAlertBanner;

// ---- rules ----------------------------------------------------------------------------------

// The colour of a card's tone ("success", "warning", "danger", trimmed and lower-cased again);
// none for any other tone.
std::optional<QColor> p4vHaccpToneColor(const QString &tone);
// A card is late when its tone is "warning" or "danger".
bool p4vHaccpIsLate(const QString &tone);
// The module's icon by key; U+E031 for a key the client does not know.
P4VGlyph p4vHaccpModuleIcon(const QString &moduleKey);
// Cards per row for the width available (logical pixels): 4 above 768, else 2.
int p4vHaccpCardColumns(double width);
// The pulse's value (0 surface .. 1 tone) at a point t of its 1 s cycle (0..1): rises with an
// ease-in-out over 40 %, holds 10 %, falls over 40 %, holds 10 %.
double p4vHaccpTaskFadeValue(double t);
// Channel by channel from `from` (at 0) to `to` (at 1).
QColor p4vHaccpLerpColor(const QColor &from, const QColor &to, double value);

// ---- one card -------------------------------------------------------------------------------

// One module as a card: its content is built once; the pulse only changes its fill.
class HaccpTaskCard : public P4VCard {
    Q_OBJECT
    Q_PROPERTY(QString moduleKey READ moduleKey)
    Q_PROPERTY(QString countLabel READ countLabel)
    Q_PROPERTY(bool late READ late)
public:
    HaccpTaskCard(P4VHygieneOverviewModule module, std::function<void(const P4VHygieneOverviewModule &)> onOpen,
                  QWidget *parent = nullptr);

    const P4VHygieneOverviewModule &module() const { return m_module; }
    QString moduleKey() const { return m_module.moduleKey; }
    QString countLabel() const { return m_module.countLabel; }
    bool late() const { return m_late; }
    std::optional<QColor> toneColor() const { return m_tone; }
    // The running pulse, null when the card is not late or animations are off.
    QVariantAnimation *pulse() const { return m_pulse; }
    QLabel *labelText() const { return m_label; }
    QLabel *countText() const { return m_count; }
    P4VIcon *icon() const { return m_icon; }
    void tap();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    // 13 on a phone, 16 otherwise.
    void setCornerRadius();
    // `_HaccpTaskFade`: the pulse of a late card, made on first use.
    void startPulse();

    P4VHygieneOverviewModule m_module;
    std::function<void(const P4VHygieneOverviewModule &)> m_onOpen;
    std::optional<QColor> m_tone;
    bool m_late = false;
    bool m_pressed = false;
    double m_cornerRadius = 0;
    QVariantAnimation *m_pulse = nullptr;
    P4VIcon *m_icon = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_count = nullptr;
};

// ---- the cards ------------------------------------------------------------------------------

// `_HaccpCards`: the modules' cards in rows of 4 (wide) or 2, 8 px apart; a tap runs onOpen with
// the card's module and does not wait for it.
class HaccpCards : public QWidget {
    Q_OBJECT
public:
    HaccpCards(const QList<P4VHygieneOverviewModule> &modules,
               std::function<void(const P4VHygieneOverviewModule &)> onOpen, QWidget *parent = nullptr);

    const QList<HaccpTaskCard *> &cards() const { return m_cards; }
    int columns() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    int rowHeight(int cardWidth) const;
    QList<HaccpTaskCard *> m_cards;
};

// ---- the banner -----------------------------------------------------------------------------

// `_HaccpIncidentBanner`: the alert's text in orange when its tone is exactly "warning", else red,
// after the alert-triangle icon; one tap target.
class HaccpIncidentBanner : public QWidget {
    Q_OBJECT
public:
    HaccpIncidentBanner(const P4VDashboardAlert &alert, std::function<void()> onTap, double iconSize,
                        QWidget *parent = nullptr);
    ModalAlertBanner *banner() const { return m_banner; }
    void tap();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ModalAlertBanner *m_banner = nullptr;
    std::function<void()> m_onTap;
};
