/*
 * Holds the rules of the public call screen as functions without shared state: reading its
 * messages, queueing announcements, and computing colours, sizes and timings. Board bytes are
 * decoded as strict UTF-8 and JSON, then turned into a board whose links must point back to the
 * same screen. The boards' ready orders then feed the announcement queue, together with the ready
 * keys and categories of the previous board. A malformed board throws, while unusable single
 * entries inside it are dropped.
 */
#include "kitchen/public_call_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <boost/json/parse.hpp>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

#include "core/readers.h"

namespace kitchen {

namespace {

// A missing key and an empty text give the same result, so callers need a single isEmpty() check.
QString textOf(const boost::json::object &json, const char *key)
{
    const boost::json::value *value = json.if_contains(key);
    return value ? p4vString(*value) : QString();
}

QString queryValue(const QUrl &url, const QString &key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

// Reads one list of orders in the order given. A missing list or one that is not an array gives an
// empty result, and an unusable element is skipped without losing the others.
QList<PublicCallOrder> ordersOf(const boost::json::object &json, const char *key, const P4VPublicCallScreen &screen)
{
    QList<PublicCallOrder> orders;
    const boost::json::value *list = json.if_contains(key);
    if (!list || !list->is_array())
        return orders;
    for (const boost::json::value &element : list->get_array()) {
        if (!element.is_object())
            continue;
        const boost::json::object &item = element.get_object();
        PublicCallOrder order;
        order.key = textOf(item, "key");
        // The key is required because the announcement queue recognises an order by it alone.
        if (order.key.isEmpty())
            continue;
        order.reference = textOf(item, "reference");
        order.platform = textOf(item, "platform");
        order.category = textOf(item, "category");
        order.warmup = publicCallResource(screen, textOf(item, "warmup"), QStringLiteral("warmup"));
        order.audio = publicCallResource(screen, textOf(item, "audio"), QStringLiteral("audio"));
        orders.append(std::move(order));
    }
    return orders;
}

// Reads four bytes with the lowest first: 10 27 00 00 in hex gives 0x2710, or 10000. The unsigned
// cast keeps bytes from 0x80 up from turning negative. The caller must make sure that at + 4 does
// not exceed the size.
std::uint32_t u32le(const QByteArray &bytes, int at)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
    return std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16
        | std::uint32_t(data[3]) << 24;
}

} // namespace

// Turns a link from the board into a full address, or gives nothing if it does not belong to this
// screen. For a board at /board?ecran=k, the value /board?ecran=k&format=logo passes for the
// format logo, while another path, key or format is refused.
std::optional<QUrl> publicCallResource(const P4VPublicCallScreen &screen, const QString &value, const QString &format)
{
    const QString text = p4vTrim(value);
    if (text.isEmpty())
        return std::nullopt;
    const QUrl reference(text, QUrl::StrictMode);
    // A scheme or host in the link is refused even if it equals the board's own, and the path must
    // match exactly. A bare query has an empty path and passes only if the board's path is empty
    // too.
    if (!reference.isValid() || !reference.scheme().isEmpty() || !reference.authority().isEmpty()
        || reference.path() != screen.boardUri.path())
        return std::nullopt;
    // The board's own address must carry a key. Otherwise a link without one would compare equal
    // to it.
    const QString screenKey = queryValue(screen.boardUri, QStringLiteral("ecran"));
    if (screenKey.isEmpty() || queryValue(reference, QStringLiteral("ecran")) != screenKey
        || queryValue(reference, QStringLiteral("format")) != format)
        return std::nullopt;
    // Scheme, host, port and path come from the board address, and only the query is taken from
    // the link. The encoded form is passed on so that escaped characters survive, and the fragment
    // is dropped.
    QUrl resolved = screen.boardUri;
    resolved.setQuery(reference.query(QUrl::FullyEncoded), QUrl::StrictMode);
    resolved.setFragment(QString());
    return resolved;
}

// Adds voice=1 after the existing query items, so the screen key and format stay in the address.
QUrl publicCallVoiceUrl(const QUrl &audio)
{
    QUrlQuery query(audio);
    query.addQueryItem(QStringLiteral("voice"), QStringLiteral("1"));
    QUrl url = audio;
    url.setQuery(query);
    return url;
}

// The ok member must be the boolean true; a missing value, a number or a text counts as an invalid
// board. The other parts are optional.
PublicCallBoard PublicCallBoard::fromJson(const boost::json::object &json, const P4VPublicCallScreen &screen)
{
    const boost::json::value *ok = json.if_contains("ok");
    if (!ok || !ok->is_bool() || !ok->get_bool())
        throw std::runtime_error("Invalid call board");
    PublicCallBoard board;
    board.prepa = ordersOf(json, "prepa", screen);
    board.ready = ordersOf(json, "ready", screen);
    // An empty array stores an empty set, whereas a missing array leaves displayCategories as
    // constructed. The two must stay distinct because the queue filter treats an unset value as no
    // filter.
    if (const boost::json::value *categories = json.if_contains("display_categories");
        categories && categories->is_array()) {
        QSet<QString> set;
        for (const boost::json::value &element : categories->get_array()) {
            if (element.is_string())
                set.insert(QString::fromUtf8(element.get_string().data(), qsizetype(element.get_string().size())));
        }
        board.displayCategories = std::move(set);
    }
    if (const boost::json::value *theme = json.if_contains("theme"); theme && theme->is_object()) {
        static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
        for (const auto &entry : theme->get_object()) {
            if (!entry.value().is_string())
                continue;
            const QString text = QString::fromUtf8(entry.value().get_string().data(),
                                                   qsizetype(entry.value().get_string().size()));
            // Entries that do not match the pattern are left out, and publicCallColor() then
            // supplies its default for that key.
            if (!hex.match(text).hasMatch())
                continue;
            const QString key = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
            // The leading # is cut off and full opacity added: "#2DC702" becomes 0xFF2DC702.
            board.theme.insert(key, QColor::fromRgb(QRgb(0xFF000000u | text.mid(1).toUInt(nullptr, 16))));
        }
    }
    board.logo = publicCallResource(screen, textOf(json, "logo"), QStringLiteral("logo"));
    return board;
}

PublicCallBoard decodePublicCallBoard(const QByteArray &bytes, const P4VPublicCallScreen &screen)
{
    // Strict UTF-8: an answer that is not text is a failure, not replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the assignment to QString runs the conversion.
    // hasError() therefore has to be asked after this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("Call board is not UTF-8");
    const QByteArray utf8 = text.toUtf8();
    boost::system::error_code error;
    const boost::json::value value = boost::json::parse(boost::json::string_view(utf8.constData(), utf8.size()), error);
    if (error || !value.is_object())
        throw std::runtime_error("Invalid call board");
    return PublicCallBoard::fromJson(value.get_object(), screen);
}

// Sorts a message into its kind without throwing. Text that is not JSON is unreadable; JSON that
// is not an object, or has an unknown cursor, keeps the kind the frame was constructed with.
PublicCallFrame readPublicCallFrame(const QString &text)
{
    PublicCallFrame frame;
    const QByteArray utf8 = text.toUtf8();
    boost::system::error_code error;
    const boost::json::value value = boost::json::parse(boost::json::string_view(utf8.constData(), utf8.size()), error);
    if (error) {
        frame.kind = PublicCallFrame::Kind::unreadable;
        return frame;
    }
    if (!value.is_object())
        return frame;
    const boost::json::object &map = value.get_object();
    static const QRegularExpression cursorForm(QStringLiteral("^[a-f0-9]{64}$"));
    const QString cursor = textOf(map, "cursor");
    // A cursor is exactly 64 lowercase hex digits, which keeps it apart from the word
    // "unavailable" tested below.
    if (cursorForm.match(cursor).hasMatch()) {
        frame.kind = PublicCallFrame::Kind::cursor;
        frame.cursor = cursor;
        const boost::json::value *signal = map.if_contains("signal");
        if (signal && signal->is_object()) {
            const boost::json::value *ok = signal->get_object().if_contains("ok");
            // The signal is passed on only with ok true, the same condition
            // PublicCallBoard::fromJson() demands. Without it the frame still carries its cursor.
            if (ok && ok->is_bool() && ok->get_bool())
                frame.signal = signal->get_object();
        }
        return frame;
    }
    if (cursor == QLatin1String("unavailable"))
        frame.kind = PublicCallFrame::Kind::unavailable;
    return frame;
}

// Doubles the wait up to 15 seconds: from 1 the results are 2, 4, 8, 15 and then 15 again. Zero
// and negative values count as 1, so the wait cannot stick at zero.
int nextPublicCallBackoff(int seconds)
{
    return std::min(std::max(seconds, 1) * 2, 15);
}

// Keeps queued orders that are still ready, in their old sequence, and appends the newly ready
// ones. With queue A, previous keys {A} and ready list C, B, A the result is A, B, C.
QList<PublicCallOrder> updatedAnnouncementQueue(const QList<PublicCallOrder> &queue,
                                                const QSet<QString> &previousReadyKeys,
                                                const std::optional<QSet<QString>> &previousCategories,
                                                const PublicCallBoard &board)
{
    QSet<QString> readyKeys;
    for (const PublicCallOrder &order : board.ready)
        readyKeys.insert(order.key);
    QList<PublicCallOrder> next;
    for (const PublicCallOrder &order : queue) {
        if (readyKeys.contains(order.key))
            next.append(order);
    }
    // The ready list is walked from its end, so among new orders the last listed is announced
    // first. Keys from the previous board are skipped, which keeps an order from being announced
    // again on each update.
    for (auto it = board.ready.crbegin(); it != board.ready.crend(); ++it) {
        if (previousReadyKeys.contains(it->key))
            continue;
        // The categories of the previous board decide, not those of the new one. An order without
        // a category passes, and so does every order when no categories were set; an empty set
        // blocks all orders that have one.
        const bool passes = !previousCategories || it->category.isEmpty() || previousCategories->contains(it->category);
        if (passes)
            next.append(*it);
    }
    return next;
}

// Computes the playing time from the header: 24000 data bytes at 48000 bytes per second give
// 500000 microseconds. Anything that does not fit the expected layout gives no value.
std::optional<std::int64_t> wavPlaybackMicros(const QByteArray &bytes)
{
    // The header takes 44 bytes, so a file of exactly that length has no sound. The check also
    // covers all fixed offsets read below.
    if (bytes.size() <= 44)
        return std::nullopt;
    // The data chunk must start at byte 36. A WAV file with other chunks before it gives no value.
    if (bytes.mid(0, 4) != "RIFF" || bytes.mid(8, 4) != "WAVE" || bytes.mid(36, 4) != "data")
        return std::nullopt;
    const std::uint32_t byteRate = u32le(bytes, 28);
    const std::uint32_t dataSize = u32le(bytes, 40);
    // A zero rate would divide by zero, and a data size beyond the bytes present means a cut-off
    // file. The comparison is done in 64 bits because the size field can exceed the range of int.
    if (byteRate == 0 || std::int64_t(dataSize) > std::int64_t(bytes.size()) - 44)
        return std::nullopt;
    // The product is formed in 64 bits, since in 32 bits it would overflow from 4295 data bytes
    // on.
    return std::int64_t(std::uint64_t(dataSize) * 1000000u / byteRate);
}

// A colour from the board's theme wins in both modes. Among the defaults, only the background and
// its text depend on dark.
QColor publicCallColor(const QHash<QString, QColor> &theme, const QString &key, bool dark)
{
    const auto found = theme.constFind(key);
    if (found != theme.constEnd())
        return *found;
    const QColor ink = QColor::fromRgba(0xFF06070B);
    if (key == QLatin1String("background"))
        return dark ? ink : QColor::fromRgba(0xFFF7F7F7);
    if (key == QLatin1String("background-text"))
        return dark ? QColor(Qt::white) : ink;
    if (key == QLatin1String("primary"))
        return QColor::fromRgba(0xFF2DC702);
    if (key == QLatin1String("secondary"))
        return QColor::fromRgba(0xFFFF8903);
    return ink; // primary-text, secondary-text
}

// Sizes grow with the width between a lower and an upper bound: the gap is 22 at width 1000, and
// at 1920 the computed 42.24 is held at 40.
PublicCallLayout publicCallLayout(double width, double height)
{
    PublicCallLayout layout;
    layout.gap = std::clamp(width * 0.022, 14.0, 40.0);
    // Upright and square screens are stacked, and so are narrow ones: 1080 by 1920 and 600 by 400
    // are, 1920 by 1080 is not.
    layout.stacked = width <= height || width <= 660;
    layout.logoSide = std::clamp(width * 0.07, 54.0, 96.0);
    layout.nameSize = std::clamp(width * 0.03, 24.0, 50.0);
    layout.titleSize = std::clamp(width * 0.028, 23.0, 48.0);
    layout.titlePadV = std::clamp(width * 0.0055, 4.0, 8.0);
    layout.whitePad = std::clamp(width * 0.015, 10.0, 22.0);
    layout.tileSpacing = std::clamp(width * 0.01, 8.0, 16.0);
    layout.tileMinHeight = width > 660 ? 75 : 62;
    layout.platformSize = std::clamp(width * 0.014, 14.0, 20.0);
    return layout;
}

// Fits as many tiles of at least 210 as the width allows. With 900 available and spacing 10, 910 /
// 220 gives 4 columns, each (900 - 30) / 4 = 217.5 wide, and a reference size of 48.375.
PublicCallTileGrid publicCallTileGrid(double available, double spacing)
{
    PublicCallTileGrid grid;
    const double width = std::max(available, 0.0);
    // One spacing is added to the width because n tiles have only n - 1 gaps. At least one column
    // remains, so the division below cannot be by zero, and a tile may then be narrower than 210.
    grid.columns = std::max(1, int(std::floor((width + spacing) / (210 + spacing))));
    grid.tileWidth = std::max(0.0, (width - (grid.columns - 1) * spacing) / grid.columns);
    grid.referenceSize = std::max(1.0, (grid.tileWidth - 24) / 4);
    return grid;
}

// Width and height each propose a size and the smaller one wins, so the text suits both
// directions. At 1000 by 500 the reference gets min(180, 210) = 180.
PublicCallFlashSizes publicCallFlashSizes(double width, double height)
{
    PublicCallFlashSizes sizes;
    const double k = width > 768 ? 0.18 : 0.22;
    sizes.referenceSize = std::clamp(std::min(k * width, 0.42 * height), 22.0, 216.0);
    sizes.gap = std::clamp(height * 0.015, 6.0, 16.0);
    sizes.platformSize = std::clamp(std::min(0.07 * width, 0.14 * height), 16.0, 82.0);
    return sizes;
}

// Gives five pulses as t runs from 0 to 1: dark at 0, full at 0.1, dark at 0.2, and dark again at
// the end. Values outside that range are clamped, and with animations off the intensity stays
// full.
double publicCallFlashIntensity(double t, bool animationsOff)
{
    if (animationsOff)
        return 1.0;
    return (1 - std::cos(10 * std::numbers::pi * std::clamp(t, 0.0, 1.0))) / 2;
}

} // namespace kitchen
