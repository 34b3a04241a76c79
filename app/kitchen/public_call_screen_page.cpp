/*
 * Draws a full-page board of orders in preparation and orders ready, and announces newly ready
 * ones with a flash, a chime and a voice clip. Boards arrive by a timed HTTP poll or inside a web
 * socket frame; both paths end in applyBoard, which replaces the shared m_board, lays the page
 * out, extends the announcement queue and starts the warm-up requests. A non-empty m_cursor means
 * the socket is live and keeps the poll timer idle, while losing it brings the poll back. The
 * asynchronous work runs in coroutines that can outlive the page, so after each wait they check
 * that the page still exists before touching its members. Going to the background closes the
 * socket, stops the timers and forgets the ready orders, and coming back starts again from a fresh
 * board.
 */
#include "kitchen/public_call_screen_page.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#ifdef Q_OS_WIN
#include <QApplication>
#endif
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QWebSocket>
#include <QWindowStateChangeEvent>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/theme.h"
#include "engine/method_channel.h"
#include "engine/signal_wait.h"
#include "kitchen/kitchen_sounds.h"
#include "kitchen/public_call_download.h"

using namespace kitchen;

namespace {

// Size limit handed to the download of a polled board; the socket has its own limit below.
constexpr qint64 kBoardMaxBytes = 1024 * 1024;
// A socket message above this closes the socket, which then counts as dropped.
constexpr qint64 kSocketMaxBytes = 1024 * 1024;
constexpr char32_t kCloseIcon = 57463;
// In logical pixels, scaled where the control sets its size.
constexpr int kControlSide = 28;
// Logical width kept free at the right of the restaurant's name. The control takes 5 + 28 = 33 of
// these 80, so the name cannot run under it.
constexpr int kHeaderRightRoom = 80;
const QString kControlLabel = QString::fromUtf16(u"Revenir à l’écran d’appel interne");
const QString kConnectionLost = QString::fromUtf16(u"Connexion interrompue. Reconnexion en cours…");

// The page's text: "Outfit" at a size in logical pixels, with no text scaling of the system.
QFont pageFont(double size, int weight)
{
    QFont font(kP4VFontFamily);
    font.setWeight(QFont::Weight(weight));
    // QFont refuses a pixel size of zero or less, hence the floor of 1 for very small scaled
    // sizes.
    font.setPixelSize(std::max(1, int(std::lround(p4vScaled(size)))));
    return font;
}

// Blends each channel in a straight line: t = 0 gives `from`, t = 1 gives `to`, and 0.25 between
// black and white gives 0.25 per channel. The alpha of both colours is ignored, so the result is
// opaque. Keep t within 0..1, as fromRgbF expects channels in that range.
QColor mix(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

// One line at its font, shrunk as a whole when wider than the box; drawn from the box's left or
// centre.
void paintShrunkLine(QPainter &painter, const QString &text, QRectF box, QFont font, const QColor &color,
                     Qt::Alignment alignment)
{
    // The font shrinks by the ratio of box to text: a text 300 wide in a box of 200 goes from 60
    // px to 40 px. Rounding down keeps the result from ending wider than the box through rounding
    // up, and the test on width keeps the division defined.
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    if (width > box.width() && width > 0)
        font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * box.width() / width))));
    painter.setFont(font);
    painter.setPen(color);
    // Callers pass the horizontal alignment alone; the vertical centring is added here.
    painter.drawText(box, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, text);
}

// Up to maxLines lines of the text, broken between words, the last cut with an ellipsis.
QStringList wrappedLines(const QString &text, const QFontMetricsF &metrics, double width, int maxLines)
{
    // Fills lines greedily, word by word. Runs of spaces count as one because empty parts are
    // skipped, and a blank text gives no lines at all.
    QStringList lines;
    QString current;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < words.size(); ++i) {
        const QString candidate = current.isEmpty() ? words[i] : current + QLatin1Char(' ') + words[i];
        // An empty line takes its first word even when that word is too wide; otherwise it would
        // never be placed. The elision at the end cuts it to the width.
        if (current.isEmpty() || metrics.horizontalAdvance(candidate) <= width) {
            current = candidate;
            continue;
        }
        // Once maxLines - 1 lines are full, all the remaining words are glued onto the last one so
        // that the elision shows there is more. With maxLines 2, the first overflow stores line
        // one and the second overflow ends the loop here.
        if (lines.size() == maxLines - 1) {
            current = candidate + QLatin1Char(' ') + words.mid(i + 1).join(QLatin1Char(' '));
            break;
        }
        lines << current;
        current = words[i];
    }
    if (!current.isEmpty())
        lines << current;
    // Trimming removes the space left behind when the glued remainder was empty. Lines that
    // already fit pass through elidedText unchanged.
    for (QString &line : lines)
        line = metrics.elidedText(line.trimmed(), Qt::ElideRight, width);
    return lines;
}

// Asks the host's audio channel; true when it answered with success.
QCoro::Task<bool> callAudio(p4v::engine::BinaryMessenger *messenger, std::string method,
                            p4v::engine::EncodableValue arguments)
{
    // Without a messenger the page still works: every sound counts as not played and the
    // announcement is only seen.
    if (!messenger)
        co_return false;
    // The channel is held by this coroutine's frame, so it lives until the reply has come.
    auto channel = std::make_shared<p4v::engine::MethodChannel>(messenger, QString::fromLatin1(kP4VAudioChannel));
    QCoro::Task<p4v::engine::MethodReply> call = channel->invokeMethod(std::move(method), std::move(arguments));
    const p4v::engine::MethodReply reply = co_await call;
    co_return reply.isSuccess();
}

QCoro::Task<> stopPublicSound(p4v::engine::BinaryMessenger *messenger)
{
    p4v::engine::EncodableValue none;
    co_await callAudio(messenger, "stopPublicCallSound", std::move(none));
}

// The chime asset, read once.
QByteArray chimeBytes()
{
    // Shared by all pages of the process. A file that could not be opened leaves it empty, so the
    // next call tries again; playWav skips empty bytes because they are too short for a WAV.
    static QByteArray bytes;
    if (bytes.isEmpty()) {
        QFile file(p4vIconRoot() + QStringLiteral("/assets/sounds/call-public-chime.wav"));
        if (file.open(QIODevice::ReadOnly))
            bytes = file.read(kPublicCallDefaultMaxBytes);
    }
    return bytes;
}

} // namespace

// One announcement's signals: its playback is cancelled, or its voice clip has arrived (or failed).
class PublicCallAnnouncement : public QObject {
    Q_OBJECT
public:
    // Goes from false to true once and is never reset; each announcement has its own object.
    bool cancelled = false;
    // Tells "still downloading" from "no clip": after a failed download this is true while `voice`
    // stays empty.
    bool voiceDone = false;
    std::optional<QByteArray> voice;

    // Sends both signals because the announcer may be waiting in either of two places:
    // cancelledNow ends the wait for a playing sound, settled ends the wait for the voice clip.
    // The flag is set first, so whoever wakes up already sees it.
    void cancel()
    {
        if (cancelled)
            return;
        cancelled = true;
        Q_EMIT cancelledNow();
        Q_EMIT settled();
    }
    // The fields are filled before the signal, since the announcer reads them as soon as it
    // resumes.
    void setVoice(std::optional<QByteArray> bytes)
    {
        voice = std::move(bytes);
        voiceDone = true;
        Q_EMIT settled();
    }

Q_SIGNALS:
    // Sent by cancel() alone, whereas `settled` also comes when the clip arrives. Waits for the
    // length of a sound must use this one.
    void cancelledNow();
    void settled();
};

namespace {

// Fetches the order's voice clip for the announcement; none on any failure.
QCoro::Task<> fetchVoice(std::shared_ptr<QNetworkAccessManager> network, std::optional<QUrl> audio,
                         std::shared_ptr<PublicCallAnnouncement> announcement, std::chrono::milliseconds timeout)
{
    // Every path, including a missing address and a thrown error, ends in setVoice; an announcer
    // waiting for `settled` would otherwise hang. The arguments are taken by value because the
    // coroutine goes on after its caller has moved past the call.
    std::optional<QByteArray> bytes;
    if (audio) {
        try {
            const QUrl url = publicCallVoiceUrl(*audio);
            QByteArray method("GET");
            bytes = co_await publicCallDownload(network, url, kPublicCallDefaultMaxBytes, std::move(method), timeout);
        } catch (...) {
            bytes.reset();
        }
    }
    announcement->setVoice(std::move(bytes));
}

} // namespace

// The tiles of one panel, in rows, painted in one pass.
class PublicCallTiles : public QWidget {
public:
    explicit PublicCallTiles(QWidget *parent = nullptr) : QWidget(parent) {}

    // The layout and the grid must be stored before the height is computed, as contentHeight reads
    // both. `available` is the logical width inside the white padding. Only the height is fixed
    // here; the panel sets the width.
    void setTiles(const QList<PublicCallOrder> &orders, const PublicCallLayout &layout, double available)
    {
        m_orders = orders;
        m_layout = layout;
        m_grid = publicCallTileGrid(available, layout.tileSpacing);
        setFixedHeight(std::max(1, int(std::ceil(p4vScaled(contentHeight())))));
        update();
    }
    const PublicCallTileGrid &grid() const { return m_grid; }

    double tileHeight() const
    {
        // Two paddings of 9 around the reference line and the platform line. With a reference of
        // 30 and a platform of 14 this is 9 + 30 + 15.4 + 9 = 63.4, above a minimum of 62; with a
        // reference of 20 it is 53.4 and the minimum wins.
        const double content = 9 + m_grid.referenceSize * 1.0 + m_layout.platformSize * 1.1 + 9;
        return std::max(m_layout.tileMinHeight, content);
    }
    double contentHeight() const
    {
        if (m_orders.isEmpty())
            return 0;
        // Division rounded up: 7 orders in 3 columns give (7 + 2) / 3 = 3 rows. The spacing then
        // counts rows - 1 times, which is why an empty list returned earlier.
        const int rows = int((m_orders.size() + m_grid.columns - 1) / m_grid.columns);
        return 2 * m_layout.whitePad + rows * tileHeight() + (rows - 1) * m_layout.tileSpacing;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double s = m_layout.tileSpacing;
        const double tileHeight = this->tileHeight();
        const QFont reference = pageFont(m_grid.referenceSize, 800);
        const QFont platform = pageFont(m_layout.platformSize, 400);
        const QFontMetricsF platformMetrics(platform);
        // Scrolling exposes only a strip of the widget, so tiles outside the exposed rectangle are
        // skipped below.
        const QRectF dirty = QRectF(event->rect());
        for (int i = 0; i < m_orders.size(); ++i) {
            const int row = i / m_grid.columns;
            const int column = i % m_grid.columns;
            // Positions are computed in logical pixels and scaled as a whole, so rounding does not
            // add up from one tile to the next.
            const QRectF tile(p4vScaled(m_layout.whitePad + column * (m_grid.tileWidth + s)),
                              p4vScaled(m_layout.whitePad + row * (tileHeight + s)), p4vScaled(m_grid.tileWidth),
                              p4vScaled(tileHeight));
            if (!tile.intersects(dirty))
                continue;
            QPainterPath shape;
            shape.addRoundedRect(tile, p4vScaled(10), p4vScaled(10));
            painter.fillPath(shape, QColor::fromRgba(0xFFF7F7F7));
            const QRectF inner = tile.adjusted(p4vScaled(12), p4vScaled(9), -p4vScaled(12), -p4vScaled(9));
            const double referenceHeight = p4vScaled(m_grid.referenceSize * 1.0);
            const double platformHeight = p4vScaled(m_layout.platformSize * 1.1);
            // Centres the two lines as one block; there is spare height when the minimum tile
            // height applies.
            const double top = inner.top() + (inner.height() - referenceHeight - platformHeight) / 2;
            const PublicCallOrder &order = m_orders[i];
            // A long reference is shrunk so that it stays readable in full, while the platform
            // below keeps its size and is cut with an ellipsis.
            paintShrunkLine(painter, order.reference, QRectF(inner.left(), top, inner.width(), referenceHeight), reference,
                            QColor::fromRgba(0xFF06070B), Qt::AlignLeft);
            painter.setFont(platform);
            painter.setPen(QColor::fromRgba(0x9906070B));
            painter.drawText(QRectF(inner.left(), top + referenceHeight, inner.width(), platformHeight),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             platformMetrics.elidedText(order.platform, Qt::ElideRight, inner.width()));
        }
    }

private:
    QList<PublicCallOrder> m_orders;
    PublicCallLayout m_layout;
    PublicCallTileGrid m_grid;
};

// The announcement's flash over the whole page: repainted at every tick, lets every input through.
class PublicCallFlash : public QWidget {
public:
    explicit PublicCallFlash(PublicCallScreenPage *page) : QWidget(page), m_page(page)
    {
        setObjectName(QStringLiteral("publicCallFlash"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        hide();
    }
    // The page sets this right after construction. It must be set before the first paint of an
    // announcement, because calling an empty std::function throws.
    std::function<QColor(const QString &key)> color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const std::optional<PublicCallOrder> order = m_page->announced();
        if (!order)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // One share drives both the background and the text, so they move together from the
        // background pair at 0 to the primary pair at 1.
        const double a = m_page->flashIntensity();
        painter.fillRect(rect(), mix(color(QStringLiteral("background")), color(QStringLiteral("primary")), a));
        const QColor text = mix(color(QStringLiteral("background-text")), color(QStringLiteral("primary-text")), a);
        const double w = p4vLogical(width());
        const double h = p4vLogical(height());
        const PublicCallFlashSizes sizes = publicCallFlashSizes(w, h);
        // Line boxes are a little taller than their fonts. With sizes 22, 6 and 16 the block is
        // 24.64 + 6 + 18.56 = 49.2 high, so in a page 200 high it starts at 75.4.
        const double referenceHeight = sizes.referenceSize * 1.12;
        const double platformHeight = sizes.platformSize * 1.16;
        const double total = referenceHeight + sizes.gap + platformHeight;
        // Leaves 6 % of the page free on each side; longer texts are shrunk into the column.
        const double columnWidth = 0.88 * w;
        const double left = (w - columnWidth) / 2;
        const double top = (h - total) / 2;
        paintShrunkLine(painter, order->reference,
                        QRectF(p4vScaled(left), p4vScaled(top), p4vScaled(columnWidth), p4vScaled(referenceHeight)),
                        pageFont(sizes.referenceSize, 800), text, Qt::AlignHCenter);
        paintShrunkLine(painter, order->platform,
                        QRectF(p4vScaled(left), p4vScaled(top + referenceHeight + sizes.gap), p4vScaled(columnWidth),
                               p4vScaled(platformHeight)),
                        pageFont(sizes.platformSize, 400), text, Qt::AlignHCenter);
    }

private:
    PublicCallScreenPage *m_page;
};

// The small round control at the top right that returns to the internal call board.
class PublicCallCloseControl : public QAbstractButton {
public:
    explicit PublicCallCloseControl(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("publicCallClose"));
        setToolTip(kControlLabel);
        setAccessibleName(kControlLabel);
        setCursor(Qt::PointingHandCursor);
        // Keeps the control out of the Tab order, so no key press can trigger it through focus.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(p4vScaledPx(kControlSide), p4vScaledPx(kControlSide));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The disc behind the icon appears only while the button is held down.
        if (isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 20));
            painter.drawEllipse(QRectF(rect()));
        }
        p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(kCloseIcon), p4vScaled(15),
                     p4vWithOpacity(QColor::fromRgba(0xFF06070B), 0.3));
    }
};

// ---- Panel ----------------------------------------------------------------------------------------

PublicCallPanel::PublicCallPanel(QWidget *parent) : QWidget(parent)
{
    m_area = new QScrollArea(this);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A screen facing customers shows no scroll bar; the wheel still scrolls.
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel sizes the tiles itself in place(). When they are taller than the viewport, the
    // area scrolls.
    m_area->setWidgetResizable(false);
    // Both the area and its viewport are forced to white, whatever the application's theme,
    // because the tile colours are fixed for a white ground.
    QPalette palette = m_area->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    m_area->setPalette(palette);
    m_area->viewport()->setAutoFillBackground(true);
    m_area->viewport()->setPalette(palette);
    m_tiles = new PublicCallTiles();
    // The scroll area takes ownership of the tiles, which is why they are created without a
    // parent.
    m_area->setWidget(m_tiles);
}

void PublicCallPanel::setContent(const QColor &color, const QColor &titleColor, const QString &title,
                                 const QList<PublicCallOrder> &orders, const PublicCallLayout &layout, double pageWidth)
{
    // Everything is kept in members so that a later resize can lay the panel out again without the
    // page passing it anew.
    m_color = color;
    m_titleColor = titleColor;
    m_title = title;
    m_orders = orders;
    m_layout = layout;
    m_pageWidth = pageWidth;
    place();
    update();
}

PublicCallTileGrid PublicCallPanel::grid() const
{
    // m_tiles is created as PublicCallTiles in the constructor, which makes the cast valid.
    // qobject_cast is no option, as that class has no Q_OBJECT.
    return static_cast<PublicCallTiles *>(m_tiles)->grid();
}

void PublicCallPanel::resizeEvent(QResizeEvent *)
{
    place();
}

void PublicCallPanel::place()
{
    // Logical pixels: a border of 10, the title, then the white area down to the lower border.
    // With a title size of 23 and a padding of 4 the title takes 25.3 + 8 = 33.3, so the white
    // area starts at 43.3 and is h - 53.3 high. Panels too small for that get a size of 0, not a
    // negative one.
    const double inset = 10;
    const double titleHeight = m_layout.titleSize * 1.1 + 2 * m_layout.titlePadV;
    const double w = p4vLogical(width());
    const double h = p4vLogical(height());
    const QRectF white(inset, inset + titleHeight, std::max(0.0, w - 2 * inset),
                       std::max(0.0, h - 2 * inset - titleHeight));
    m_area->setGeometry(QRect(p4vScaledPx(white.x()), p4vScaledPx(white.y()), p4vScaledPx(white.width()),
                              p4vScaledPx(white.height())));
    // Rounded 18 like the inner block it sits in.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(m_area->rect()), p4vScaled(18), p4vScaled(18));
    // The area is a child widget and is not clipped by the rounded block the panel paints, so its
    // corners are cut by a mask. The mask depends on the size and has to be rebuilt after each
    // setGeometry.
    m_area->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    auto *tiles = static_cast<PublicCallTiles *>(m_tiles);
    // The tiles paint their own padding, so the width handed over excludes it on both sides.
    tiles->setTiles(m_orders, m_layout, white.width() - 2 * m_layout.whitePad);
    tiles->setFixedWidth(m_area->viewport()->width());
}

void PublicCallPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath block;
    block.addRoundedRect(QRectF(rect()), p4vScaled(28), p4vScaled(28));
    painter.fillPath(block, m_color);
    // Must stay the same formula as in place(), or the title and the white area drift apart.
    const double titleHeight = m_layout.titleSize * 1.1 + 2 * m_layout.titlePadV;
    // The title starts 8 inside the border of 10; the 36 taken from the width are those 18 on both
    // sides.
    const QRectF titleBox(p4vScaled(10 + 8), p4vScaled(10 + m_layout.titlePadV), std::max(0.0, width() - p4vScaled(36)),
                          p4vScaled(titleHeight - 2 * m_layout.titlePadV));
    painter.setFont(pageFont(m_layout.titleSize, 700));
    painter.setPen(m_titleColor);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(painter.font()).elidedText(m_title, Qt::ElideRight, titleBox.width()));
}

// ---- Page -----------------------------------------------------------------------------------------

PublicCallScreenPage::PublicCallScreenPage(P4VPublicCallScreen screen, p4v::engine::BinaryMessenger *audio,
                                           PublicCallScreenLimits limits, QWidget *parent)
    : QWidget(parent),
      m_screen(std::move(screen)),
      m_audio(audio),
      m_limits(limits),
      m_network(std::make_shared<QNetworkAccessManager>())
{
    setObjectName(QStringLiteral("publicCallScreen"));
    // paintEvent fills the whole page with the background colour first, so Qt need not erase it.
    setAttribute(Qt::WA_OpaquePaintEvent);
#ifdef Q_OS_WIN
    animationsOff = !QApplication::isEffectEnabled(Qt::UI_General);
#endif
    // Nothing of the signed-in session travels on this screen's own connections.
    m_network->setCookieJar(nullptr);

    // The animation carries only the time, from 0 to 1 over five seconds; flashIntensity turns it
    // into pulses when the flash is painted.
    m_flash = new QVariantAnimation(this);
    m_flash->setStartValue(0.0);
    m_flash->setEndValue(1.0);
    m_flash->setDuration(int(seconds(5).count()));
    connect(m_flash, &QVariantAnimation::valueChanged, this, [this] {
        if (m_flashView && m_flashView->isVisible())
            m_flashView->update();
    });
    // Reached when the flash runs to its end; a stop() midway does not send `finished`. The flag
    // falls here because announce() uses it to tell whether this signal is still to come.
    connect(m_flash, &QAbstractAnimation::finished, this, [this] {
        m_flashRunning = false;
        m_announced.reset();
        m_flashView->hide();
        Q_EMIT announcementChanged();
    });

    // All timers are single-shot: the work a timeout starts decides whether and when the timer
    // runs again, so slow requests cannot pile up.
    const auto timer = [this](auto onTimeout) {
        auto *made = new QTimer(this);
        made->setSingleShot(true);
        connect(made, &QTimer::timeout, this, onTimeout);
        return made;
    };
    m_pollTimer = timer([this] { refresh(); });
    m_reconnectTimer = timer([this] { connectSocket(); });
    m_warmupTimer = timer([this] { warmup(); });
    // Uses the generation current at the timeout, so it always concerns the present socket.
    m_socketLimit = timer([this] {
        // The connection did not open in 9 s, or 50 s passed without a frame.
        disconnectSocket(m_socketGeneration);
    });

    // Children created later lie on top: panels, then the flash, then the control.
    m_preparation = new PublicCallPanel(this);
    m_preparation->setObjectName(QStringLiteral("publicPreparation"));
    m_ready = new PublicCallPanel(this);
    m_ready->setObjectName(QStringLiteral("publicReady"));
    m_flashView = new PublicCallFlash(this);
    m_flashView->color = [this](const QString &key) { return color(key); };
    m_control = new PublicCallCloseControl(this);
    connect(m_control, &QAbstractButton::clicked, this, [this] {
        if (onClose) {
            // The callback may replace onClose or delete the page, which would destroy the
            // function while it runs; the local copy keeps it alive.
            const std::function<void()> close = onClose;
            close();
        }
    });

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Hidden or suspended is the background; a focus loss (inactive) is not.
        if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
            m_appHidden = true;
        else if (state == Qt::ApplicationActive)
            m_appHidden = false;
        else
            return;
        applyLifecycle();
    });
    // Colours missing from the board's theme depend on light or dark. relayout passes the new ones
    // to the panels, and update repaints the page's own area.
    p4vOnThemeChanged(this, [this] {
        relayout();
        update();
    });

    // The first layout shows empty panels. The poll and the socket then start side by side, and
    // the first board may come from either.
    m_chime = chimeBytes();
    relayout();
    refresh();
    connectSocket();
}

PublicCallScreenPage::~PublicCallScreenPage()
{
    // Set before anything is closed, because cancelling and aborting below can wake handlers and
    // coroutines that must find the page already ending.
    m_disposing = true;
    m_paused = true;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    closeSocket();
    m_pollTimer->stop();
    m_warmupTimer->stop();
    m_socketLimit->stop();
    cancelPlayback();
    // The screen's own client closes at once: the requests under way end now, and their
    // coroutines see the page going.
    const QList<QNetworkReply *> replies = m_network->findChildren<QNetworkReply *>();
    // Replies are children of their manager, which the coroutines also hold by shared pointer;
    // without the abort, requests could go on after the page.
    for (QNetworkReply *reply : replies)
        reply->abort();
    m_flash->stop();
}

// Every wait of the page goes through here, so they all scale with m_limits.second: seconds(8) is
// 8000 ms when a second is 1000 ms and 80 ms when it is 10 ms.
std::chrono::milliseconds PublicCallScreenPage::seconds(double count) const
{
    return std::chrono::milliseconds(std::llround(count * double(m_limits.second.count())));
}

// The inverse of seconds(): an interval of 12000 ms with a second of 1000 ms gives 12. None means
// no poll is scheduled; one may still be running. The floor of 1 avoids a division by zero.
std::optional<int> PublicCallScreenPage::pollSeconds() const
{
    if (!m_pollTimer->isActive())
        return std::nullopt;
    return int(std::lround(double(m_pollTimer->interval()) / std::max<double>(1, double(m_limits.second.count()))));
}

QWidget *PublicCallScreenPage::closeControl() const
{
    return m_control;
}

double PublicCallScreenPage::flashIntensity() const
{
    return publicCallFlashIntensity(m_flash->currentValue().toDouble(), animationsOff);
}

QColor PublicCallScreenPage::color(const QString &key) const
{
    // Looked up at each use and not stored, so a new board or theme shows at the next layout or
    // paint.
    return publicCallColor(m_board.theme, key, p4vIsDarkTheme());
}

// ---- Lifecycle ------------------------------------------------------------------------------------

void PublicCallScreenPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *window = this->window();
    // The top-level window is known once the page is shown and can differ at a later show. The
    // filter moves along with it and is not installed again for the same window.
    if (window != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        if (window && window != this)
            window->installEventFilter(this);
    }
}

bool PublicCallScreenPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only observes: the event goes on to the window as usual.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) {
        m_windowMinimised = m_watchedWindow->windowState().testFlag(Qt::WindowMinimized);
        applyLifecycle();
    }
    return QWidget::eventFilter(watched, event);
}

void PublicCallScreenPage::applyLifecycle()
{
    // Either reason is enough to pause, and both must be gone to resume: an active application
    // with a minimised window stays paused.
    setBackgrounded(m_appHidden || m_windowMinimised);
}

void PublicCallScreenPage::setBackgrounded(bool backgrounded)
{
    if (m_disposing)
        return;
    if (backgrounded) {
        // Set before the rest, since cancelling the playback can resume the announcer, whose loop
        // stops on this flag.
        m_paused = true;
        closeSocket();
        m_pollTimer->stop();
        m_warmupTimer->stop();
        m_queue.clear();
        // Without known keys the first board after the return only sets the baseline, so orders
        // that became ready meanwhile are not announced all at once.
        m_lastReadyKeys.reset();
        cancelPlayback();
        return;
    }
    // Repeated "foreground" notices stop here; otherwise each would open another socket.
    if (!m_paused)
        return;
    m_paused = false;
    refresh();
    connectSocket();
}

// ---- Poll -----------------------------------------------------------------------------------------

void PublicCallScreenPage::startPollTimer(int count)
{
    m_pollTimer->start(seconds(count));
}

// One download runs at a time. Calls made meanwhile only set m_refreshAgain, so however many there
// are, one more request follows. The end of the coroutine picks the next wait.
QCoro::Task<> PublicCallScreenPage::refresh()
{
    if (m_paused || m_disposing)
        co_return;
    if (m_refreshRunning) {
        m_refreshAgain = true;
        co_return;
    }
    m_pollTimer->stop();
    m_refreshRunning = true;
    // applyBoard from a socket frame raises the sequence. If it was 4 at the start and is 5 when
    // the answer comes, the answer may be older than the board shown and is dropped.
    const int sequence = m_boardSequence;
    // The page can be deleted during the download, so the guard is checked before any member is
    // read; the local pointer keeps the network manager alive until then.
    QPointer<PublicCallScreenPage> self(this);
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    std::optional<QByteArray> bytes;
    try {
        QByteArray method("GET");
        bytes = co_await publicCallDownload(network, m_screen.boardUri, kBoardMaxBytes, std::move(method), seconds(8));
    } catch (...) {
        bytes.reset();
    }
    if (!self || gone())
        co_return;
    const bool dropped = m_paused || sequence != m_boardSequence;
    // A failed download and an unreadable body count alike. Decoding throws before applyBoard is
    // reached, so the previous board stays on screen.
    bool failed = !bytes;
    if (!dropped && bytes) {
        try {
            const PublicCallBoard board = decodePublicCallBoard(*bytes, m_screen);
            applyBoard(board);
        } catch (...) {
            failed = true;
        }
    }
    // Only the first failure in a row changes the layout; applyBoard clears the flag again.
    if (!dropped && failed && !m_failed) {
        m_failed = true;
        relayout();
        update();
    }
    // Must fall before the call to refresh() below, which would otherwise just note another repeat
    // and return.
    m_refreshRunning = false;
    if (m_paused)
        co_return;
    if (m_refreshAgain) {
        m_refreshAgain = false;
        refresh();
        co_return;
    }
    // Next wait: 12 s after a failure even with a live cursor, 4 s when there is no cursor, and
    // none when the socket is delivering. A dropped answer says nothing about the server, so only
    // the cursor counts.
    if (dropped) {
        if (m_cursor.isEmpty())
            startPollTimer(4);
    } else if (failed) {
        startPollTimer(12);
    } else if (m_cursor.isEmpty()) {
        startPollTimer(4);
    }
}

// ---- Socket ---------------------------------------------------------------------------------------

void PublicCallScreenPage::connectSocket()
{
    if (m_disposing)
        return;
    // Each attempt gets its own number, captured by its handlers. A signal from an earlier socket
    // carries an old number and is ignored.
    const int generation = ++m_socketGeneration;
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // A message may be split into several frames, so the limit is set on both.
    socket->setMaxAllowedIncomingFrameSize(quint64(kSocketMaxBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(kSocketMaxBytes));
    m_socket = socket;
    m_socketConnected = false;
    connect(socket, &QWebSocket::connected, this, [this, socket, generation] {
        // The page may have been paused or have moved to another socket while this one was
        // opening; such a socket is discarded here.
        if (gone() || m_paused || generation != m_socketGeneration || m_socket != socket) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            return;
        }
        m_socketConnected = true;
        m_socketLimit->start(seconds(50));
    });
    // Any frame, text or binary, shows the connection is alive and restarts the 50 s limit.
    const auto frameArrived = [this, generation] {
        if (generation == m_socketGeneration)
            m_socketLimit->start(seconds(50));
    };
    connect(socket, &QWebSocket::textMessageReceived, this, [this, generation, frameArrived](const QString &text) {
        if (generation != m_socketGeneration)
            return;
        frameArrived();
        receive(text);
    });
    // The content of binary frames is ignored; they count only as a sign of life.
    connect(socket, &QWebSocket::binaryMessageReceived, this, [frameArrived] { frameArrived(); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, generation] { disconnectSocket(generation); });
    connect(socket, &QWebSocket::disconnected, this, [this, generation] { disconnectSocket(generation); });
    // Started before open(), so an attempt that never answers is given up as well.
    m_socketLimit->start(seconds(9));
    socket->open(m_screen.socketUri);
}

void PublicCallScreenPage::receive(const QString &text)
{
    if (m_paused || m_disposing)
        return;
    const PublicCallFrame frame = readPublicCallFrame(text);
    switch (frame.kind) {
    case PublicCallFrame::Kind::ignored:
        return;
    case PublicCallFrame::Kind::unreadable:
        // With the cursor empty, the refresh ends by scheduling the regular poll.
        m_cursor.clear();
        refresh();
        return;
    case PublicCallFrame::Kind::unavailable:
        // Without a cursor the poll is already in charge, so repeated frames of this kind cause no
        // extra requests.
        if (!m_cursor.isEmpty()) {
            m_cursor.clear();
            refresh();
        }
        return;
    case PublicCallFrame::Kind::cursor:
        break;
    }
    // The wait resets on a valid cursor, not on a mere connection, so a server that accepts and
    // drops at once still sees growing waits.
    m_backoff = 1;
    if (frame.cursor == m_cursor)
        return;
    // Stored before the refresh, which then finds a live cursor and schedules no poll after
    // success.
    m_cursor = frame.cursor;
    if (!frame.signal) {
        refresh();
        return;
    }
    std::optional<PublicCallBoard> board;
    try {
        board = PublicCallBoard::fromJson(*frame.signal, m_screen);
    } catch (...) {
        // Forgetting the cursor lets the same one count as new if it is sent again, and puts the
        // poll back to work.
        m_cursor.clear();
        refresh();
        return;
    }
    ++m_boardSequence; // a poll answer under way is dropped
    // This board is current, so neither the scheduled poll nor a noted repeat is needed.
    m_pollTimer->stop();
    m_refreshAgain = false;
    applyBoard(*board);
}

void PublicCallScreenPage::disconnectSocket(int generation)
{
    // One lost connection can report both an error and a disconnection. The first call closes the
    // socket and so raises the generation; the second stops here and does not double the wait.
    if (m_disposing || m_paused || generation != m_socketGeneration)
        return;
    closeSocket();
    // closeSocket has emptied the cursor, so the poll must take over. A running request or timer
    // already ensures that, and a running refresh will schedule the next poll itself.
    if (!m_refreshRunning && !m_pollTimer->isActive())
        refresh();
    // Starting from 1, successive drops wait 1, 2, 4, 8, 15 and again 15 seconds until a valid
    // cursor arrives.
    m_reconnectWaits.append(m_backoff);
    m_reconnectTimer->start(seconds(m_backoff));
    m_backoff = nextPublicCallBackoff(m_backoff);
}

void PublicCallScreenPage::closeSocket()
{
    // Raised first, so any handler of the old socket that still runs is out of date.
    ++m_socketGeneration;
    m_reconnectTimer->stop();
    m_socketLimit->stop();
    QWebSocket *old = std::exchange(m_socket, nullptr);
    m_socketConnected = false;
    m_cursor.clear();
    if (old) {
        // Disconnected before the abort, whose own signals would otherwise look like a lost
        // connection. The deletion is deferred because this can be called from one of the socket's
        // signals.
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
}

// ---- Board ----------------------------------------------------------------------------------------

void PublicCallScreenPage::applyBoard(const PublicCallBoard &board)
{
    // Both are read before m_board and the keys are replaced: the queue compares the new board
    // with the ready orders and the category filter of the previous one.
    const std::optional<QSet<QString>> previousKeys = m_lastReadyKeys;
    const std::optional<QSet<QString>> previousCategories = m_board.displayCategories;
    QSet<QString> keys;
    for (const PublicCallOrder &order : board.ready)
        keys.insert(order.key);
    m_lastReadyKeys = keys;
    m_board = board;
    m_failed = false;
    // Keeps only warmed addresses still in preparation, so the set cannot grow without end; an
    // address that leaves and returns is warmed again.
    QSet<QUrl> kept;
    for (const PublicCallOrder &order : m_board.prepa) {
        if (order.warmup && m_warmed.contains(*order.warmup))
            kept.insert(*order.warmup);
    }
    m_warmed = std::move(kept);
    // The logo is fetched only when its address changes, and the old image goes at once so it
    // never stands under the new address.
    if (m_board.logo != m_logoUrl) {
        m_logoUrl = m_board.logo;
        m_logo = QImage();
        if (m_logoUrl)
            loadLogo(*m_logoUrl);
    }
    relayout();
    update();
    // With no previous keys, on the first board or after the background, the ready orders are only
    // displayed.
    if (previousKeys) {
        m_queue = updatedAnnouncementQueue(m_queue, *previousKeys, previousCategories, m_board);
        announce();
    }
    warmup();
    Q_EMIT boardApplied();
}

QCoro::Task<> PublicCallScreenPage::loadLogo(QUrl logo)
{
    // Taken before the first wait. The address is compared again afterwards, as a newer board may
    // have changed the logo in the meantime.
    QPointer<PublicCallScreenPage> self(this);
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    QImage image;
    try {
        QByteArray method("GET");
        const QByteArray bytes = co_await publicCallDownload(network, logo, kPublicCallDefaultMaxBytes,
                                                              std::move(method), seconds(8));
        image = QImage::fromData(bytes);
    } catch (...) {
        image = QImage();
    }
    // A logo that does not load leaves the tile empty.
    if (!self || gone() || m_logoUrl != logo)
        co_return;
    m_logo = image;
    relayout();
    update();
}

// ---- Announcements --------------------------------------------------------------------------------

QCoro::Task<> PublicCallScreenPage::announce()
{
    // One announcer serves the whole queue. While it runs, applyBoard only replaces m_queue and
    // the loop picks up the new content at its next turn.
    if (m_announcerRunning)
        co_return;
    m_announcerRunning = true;
    QPointer<PublicCallScreenPage> self(this);
    try {
        while (!m_paused && !m_queue.isEmpty()) {
            const PublicCallOrder order = m_queue.takeFirst();
            m_announced = order;
            m_flashRunning = true;
            // Restarts the animation from 0 for each order.
            m_flash->stop();
            m_flash->start();
            m_flashView->setGeometry(rect());
            m_flashView->show();
            m_flashView->raise();
            // The flash has just been raised above everything, so the control is put back on top
            // and stays usable.
            m_control->raise();
            Q_EMIT announcementChanged();

            auto announcement = std::make_shared<PublicCallAnnouncement>();
            // Lets cancelPlayback reach this announcement from outside the loop.
            m_playback = announcement;
            // Not awaited on purpose: the clip downloads while the chime plays. Both sides share
            // the announcement object, so it outlives whichever ends first.
            fetchVoice(m_network, order.audio, announcement, seconds(31));
            co_await playWav(m_chime, announcement);
            if (!self || gone())
                co_return;
            // The clip may have arrived during the chime, when nobody waited for the signal, so
            // the flags are tested before waiting.
            while (!announcement->voiceDone && !announcement->cancelled)
                co_await p4v::engine::waitForSignal(announcement.get(), &PublicCallAnnouncement::settled);
            if (!self || gone())
                co_return;
            // A new board may have come during the chime. An order no longer ready loses its voice
            // clip, but its flash runs on.
            bool stillReady = false;
            for (const PublicCallOrder &ready : m_board.ready)
                stillReady = stillReady || ready.key == order.key;
            if (announcement->voice && !announcement->cancelled && stillReady) {
                co_await playWav(*announcement->voice, announcement);
                if (!self || gone())
                    co_return;
            }
            // Sounds longer than the flash end after `finished` has passed; waiting for it then
            // would never return, hence the flag.
            if (m_flashRunning)
                co_await p4v::engine::waitForSignal(static_cast<QAbstractAnimation *>(m_flash),
                                                    &QAbstractAnimation::finished);
            if (!self || gone())
                co_return;
        }
    } catch (...) {
        // The rest of the queue waits for the next board.
    }
    // Also reached after an exception, so the next board can start the announcer again.
    if (self && !gone())
        m_announcerRunning = false;
}

QCoro::Task<> PublicCallScreenPage::playWav(QByteArray bytes, std::shared_ptr<PublicCallAnnouncement> announcement)
{
    if (gone() || m_paused || announcement->cancelled)
        co_return;
    // Bytes without a readable length are not sent to the host at all, since the wait below could
    // not be computed.
    const std::optional<std::int64_t> micros = wavPlaybackMicros(bytes);
    if (!micros)
        co_return;
    QPointer<PublicCallScreenPage> self(this);
    // The pointer stays valid because `bytes` is a by-value parameter kept in the coroutine's
    // frame.
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    p4v::engine::EncodableValue argument(p4v::engine::ByteList(data, data + bytes.size()));
    const bool played = co_await callAudio(m_audio, "playPublicCallSound", std::move(argument));
    if (!self || gone() || !played || announcement->cancelled)
        co_return;
    // The sound's own length, in the screen's seconds.
    const auto wait = std::chrono::milliseconds(
        std::llround(double(*micros) / 1000.0 * double(m_limits.second.count()) / 1000.0));
    // 2,500,000 microseconds wait 2500 ms with a second of 1000 ms, and 25 ms with one of 10 ms.
    // The wait listens to cancelledNow because `settled` also fires when the voice clip arrives
    // and would cut the chime's time short.
    co_await p4v::engine::waitForSignal(announcement.get(), &PublicCallAnnouncement::cancelledNow, wait);
}

void PublicCallScreenPage::cancelPlayback()
{
    // Emptied in the same step, so a second cancellation finds nothing and sends no second stop
    // request.
    const std::shared_ptr<PublicCallAnnouncement> current = std::exchange(m_playback, nullptr);
    if (!current || current->cancelled)
        return;
    current->cancel();
    stopPublicSound(m_audio);
}

// ---- Warm-up --------------------------------------------------------------------------------------

void PublicCallScreenPage::warmup()
{
    // Warms one address at a time: this picks a candidate, runWarmup requests it and restarts the
    // timer, and the timer comes back here until none is left.
    m_warmupTimer->stop();
    if (m_paused || m_disposing || m_warmupRunning)
        return;
    // Goes from the last order in preparation to the first and skips addresses already warmed.
    for (auto it = m_board.prepa.crbegin(); it != m_board.prepa.crend(); ++it) {
        if (it->warmup && !m_warmed.contains(*it->warmup)) {
            runWarmup(*it->warmup);
            return;
        }
    }
}

QCoro::Task<> PublicCallScreenPage::runWarmup(QUrl candidate)
{
    m_warmupRunning = true;
    QPointer<PublicCallScreenPage> self(this);
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    bool succeeded = false;
    try {
        QByteArray method("POST");
        co_await publicCallDownload(network, candidate, 0, std::move(method), seconds(31));
        succeeded = true;
    } catch (...) {
        succeeded = false;
    }
    if (!self || gone())
        co_return;
    if (succeeded) {
        // Remembered only if the address is still on the board, which may have changed during the
        // request.
        for (const PublicCallOrder &order : m_board.prepa) {
            if (order.warmup == candidate) {
                m_warmed.insert(candidate);
                break;
            }
        }
    }
    m_warmupRunning = false;
    // Success moves on to the next address through the event loop without delay; a failure waits 3
    // s and may pick the same address again. While paused nothing is scheduled, and the first
    // board after the return calls warmup().
    if (!m_paused)
        m_warmupTimer->start(succeeded ? std::chrono::milliseconds(0) : seconds(3));
}

// ---- Drawing --------------------------------------------------------------------------------------

void PublicCallScreenPage::resizeEvent(QResizeEvent *)
{
    relayout();
}

void PublicCallScreenPage::relayout()
{
    const double w = p4vLogical(width());
    const double h = p4vLogical(height());
    const PublicCallLayout layout = publicCallLayout(w, h);
    const double g = layout.gap;
    // Room for two lines of the name or the logo, whichever is taller: 54 against 24 * 1.1 * 2 =
    // 52.8 gives 54. paintEvent repeats this formula, and the two must agree.
    const double headerHeight = std::max(m_logoUrl ? layout.logoSide : 0.0, layout.nameSize * 1.1 * 2);
    // When the connection is lost the panels give up 5 + 14.3 = 19.3 at the bottom for the
    // message.
    const double lineRoom = m_failed ? 5 + 13 * 1.1 : 0;
    const double top = g + headerHeight + g;
    const double bottom = h - g - lineRoom;
    const double areaWidth = std::max(0.0, w - 2 * g);
    const double areaHeight = std::max(0.0, bottom - top);
    QRectF first;
    QRectF second;
    if (layout.stacked) {
        const double each = std::max(0.0, (areaHeight - g) / 2);
        first = QRectF(g, top, areaWidth, each);
        second = QRectF(g, top + each + g, areaWidth, each);
    } else {
        // Side by side, a width of 1000 with a gap of 14 leaves 972; each panel gets (972 - 14) /
        // 2 = 479 and the second starts at 507, ending 14 before the edge.
        const double each = std::max(0.0, (areaWidth - g) / 2);
        first = QRectF(g, top, each, areaHeight);
        second = QRectF(g + each + g, top, each, areaHeight);
    }
    const auto place = [](QWidget *widget, const QRectF &box) {
        widget->setGeometry(QRect(p4vScaledPx(box.x()), p4vScaledPx(box.y()), p4vScaledPx(box.width()),
                                  p4vScaledPx(box.height())));
    };
    place(m_preparation, first);
    place(m_ready, second);
    // Called even when the geometry has not changed: an unchanged size triggers no resize event,
    // so this is how new orders and colours reach the panels.
    m_preparation->setContent(color(QStringLiteral("secondary")), color(QStringLiteral("secondary-text")),
                              QString::fromUtf16(u"En préparation"), m_board.prepa, layout, w);
    m_ready->setContent(color(QStringLiteral("primary")), color(QStringLiteral("primary-text")),
                        QString::fromUtf16(u"Prêtes"), m_board.ready, layout, w);
    m_flashView->setGeometry(rect());
    m_control->move(width() - p4vScaledPx(5) - m_control->width(), p4vScaledPx(5));
    m_control->raise();
}

void PublicCallScreenPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), color(QStringLiteral("background")));
    const double w = p4vLogical(width());
    const double h = p4vLogical(height());
    const PublicCallLayout layout = publicCallLayout(w, h);
    const double g = layout.gap;
    const QColor text = color(QStringLiteral("background-text"));
    double x = g;
    const double headerHeight = std::max(m_logoUrl ? layout.logoSide : 0.0, layout.nameSize * 1.1 * 2);
    if (m_logoUrl) {
        // Centres the logo tile in the header when two lines of the name are taller than it.
        const QRectF tile(p4vScaled(g), p4vScaled(g + (headerHeight - layout.logoSide) / 2), p4vScaled(layout.logoSide),
                          p4vScaled(layout.logoSide));
        QPainterPath shape;
        shape.addRoundedRect(tile, p4vScaled(12), p4vScaled(12));
        painter.fillPath(shape, Qt::white);
        // Until the image has loaded, or when it cannot be read, the white tile stays empty.
        if (!m_logo.isNull()) {
            const QRectF inner = tile.adjusted(p4vScaled(5), p4vScaled(5), -p4vScaled(5), -p4vScaled(5));
            // Keeps the proportions: a logo of 200 by 100 in an inner square of 44 is drawn 44 by
            // 22, centred.
            QSizeF fitted = QSizeF(m_logo.size()).scaled(inner.size(), Qt::KeepAspectRatio);
            const QRectF target(inner.center().x() - fitted.width() / 2, inner.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, m_logo);
        }
        x += layout.logoSide + 12;
    }
    const QFont nameFont = pageFont(layout.nameSize, 400);
    const QFontMetricsF metrics(nameFont);
    const double nameWidth = std::max(0.0, p4vScaled(w - kHeaderRightRoom - x));
    const QStringList lines = wrappedLines(m_screen.restaurantName, metrics, nameWidth, 2);
    const double lineHeight = p4vScaled(layout.nameSize * 1.1);
    // Centres one or two lines on the header's middle. At scale 1, with the middle at 41 and lines
    // of 26.4, two lines start at 14.6 and a single one at 27.8.
    double y = p4vScaled(g + headerHeight / 2) - lineHeight * lines.size() / 2;
    painter.setFont(nameFont);
    painter.setPen(text);
    for (const QString &line : lines) {
        painter.drawText(QRectF(p4vScaled(x), y, nameWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
    if (m_failed) {
        // Placed from the real geometry of the ready panel, whose lower edge ends the panel area
        // in both arrangements. QRect::bottom() is the last row inside, hence the + 1; the 5 is
        // the one reserved in relayout.
        const double lineTop = p4vLogical(m_ready->geometry().bottom() + 1) + 5;
        painter.setFont(pageFont(13, 400));
        painter.drawText(QRectF(p4vScaled(g), p4vScaled(lineTop), p4vScaled(w - 2 * g), p4vScaled(13 * 1.1)),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kConnectionLost);
    }
}

#include "public_call_screen_page.moc"
