/*
 * Shows a coloured band while the live data reports an interruption and hides it otherwise. The
 * realtimeHealthChanged signal leads to refresh, which reads the state again, picks the sentence
 * and the button's visibility, then has restyle recolour the icon and the text. m_refused is kept
 * between calls: refresh writes it, and restyle and paintEvent turn it into red or orange. A theme
 * change goes straight to restyle because the sentence does not depend on the theme.
 */
#include "shell/live_updates_band.h"

#include <boost/json.hpp>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/readers.h"
#include "core/theme.h"
#include "shell/live_data.h"

namespace {

constexpr char32_t kAlertIcon = 0xE002;   // alert-triangle
constexpr char32_t kRefreshIcon = 0xE056; // refresh

QColor toneOf(bool refused)
{
    return refused ? p4vDangerRed() : p4vWarningOrange();
}

} // namespace

QString p4vRealtimeRefusalText(const QString &serverMessage)
{
    QString sentence = serverMessage.trimmed();
    const QByteArray bytes = sentence.toUtf8();
    // Only text that starts with a brace is tried as JSON. {"message":" Session fermée "} gives
    // "Session fermée", {"code":4} gives the fixed sentence, and {oops is kept as it came because
    // it does not parse.
    if (bytes.startsWith('{')) {
        boost::system::error_code error;
        const boost::json::value parsed =
            boost::json::parse(boost::json::string_view(bytes.constData(), size_t(bytes.size())), error);
        if (!error && parsed.is_object()) {
            const boost::json::value *inner = parsed.as_object().if_contains("message");
            sentence = inner ? p4vString(*inner).trimmed() : QString();
        }
    }
    return sentence.isEmpty() ? QString::fromUtf16(u"Mises à jour en direct interrompues : session refusée.") : sentence;
}

P4VLiveUpdatesBand::P4VLiveUpdatesBand(P4VShellLiveData *data, std::function<void()> onReconnect, QWidget *parent)
    : QWidget(parent), m_data(data)
{
    setObjectName(QStringLiteral("live-updates-band"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(p4vScaledPx(12), p4vScaledPx(8), p4vScaledPx(8), p4vScaledPx(8));
    row->setSpacing(p4vScaledPx(10));
    m_icon = new P4VIcon(p4vOutlineIcon(kAlertIcon), 18, toneOf(false), this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(p4vFont(14, 500, this));
    row->addWidget(m_text, 1);
    P4VCompactActionStyle style = p4vCompactCardActionStyle(p4vDangerRed());
    m_reconnect = new P4VCardActionButton(std::move(onReconnect), new P4VIcon(p4vOutlineIcon(kRefreshIcon), 16),
                                          QStringLiteral("Se reconnecter"), style, this);
    row->addWidget(m_reconnect, 0, Qt::AlignVCenter);
    if (m_data)
        connect(m_data, &P4VShellLiveData::realtimeHealthChanged, this, &P4VLiveUpdatesBand::refresh);
    p4vOnThemeChanged(this, [this] { restyle(); });
    // Comes last because refresh uses the icon, label and button made above. It also hides a band
    // built without live data.
    refresh();
}

QString P4VLiveUpdatesBand::text() const
{
    // Visibility is asked relative to the parent, so the text is also returned while the window
    // itself is not on screen.
    return isVisibleTo(parentWidget()) ? m_text->text() : QString();
}

void P4VLiveUpdatesBand::refresh()
{
    // m_data is a QPointer: live data destroyed before the band reads as null here, and the band
    // hides.
    if (!m_data || !m_data->realtimeInterrupted()) {
        m_text->clear();
        hide();
        return;
    }
    m_refused = m_data->realtimeRefused();
    if (m_refused)
        m_text->setText(p4vRealtimeRefusalText(m_data->realtimeRefusalMessage()));
    else
        m_text->setText(p4vRealtimeRetryingText(m_data->realtimeFailingSinceMs().value_or(m_data->nowMs())));
    m_reconnect->setVisible(m_refused);
    restyle();
    show();
}

void P4VLiveUpdatesBand::restyle()
{
    m_icon->setColor(toneOf(m_refused));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, p4vTheme().onSurface);
    m_text->setPalette(palette);
    update();
}

void P4VLiveUpdatesBand::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tone = toneOf(m_refused);
    const double radius = p4vScaled(12);
    // Half a pixel in on each side keeps the 1 px outline inside the widget: a width of 400 is
    // drawn from 0.5 to 399.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(p4vWithOpacity(tone, 0.55), 1));
    painter.setBrush(p4vWithOpacity(tone, p4vTheme().isDark() ? 0.18 : 0.10));
    painter.drawRoundedRect(box, radius, radius);
}
