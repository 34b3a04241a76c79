#pragma once
// Widget-free rules of the public call screen: its board and socket frames as read from the
// server, the screen's own resources, the announcement queue, the WAV checks and the sizes the
// page draws with.

#include <cstdint>
#include <optional>

#include <boost/json/object.hpp>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include "api/public_call_screen.h"

namespace kitchen {

// One order of the public board.
struct PublicCallOrder {
    QString key; // never blank
    QString reference;
    QString platform;
    QString category;
    std::optional<QUrl> warmup;
    std::optional<QUrl> audio;
    bool operator==(const PublicCallOrder &) const = default;
};

struct PublicCallBoard {
    QList<PublicCallOrder> prepa;
    QList<PublicCallOrder> ready;
    std::optional<QSet<QString>> displayCategories; // none: every category is announced
    QHash<QString, QColor> theme;
    std::optional<QUrl> logo;

    // Fails (std::runtime_error "Invalid call board") unless `ok` is the boolean true.
    static PublicCallBoard fromJson(const boost::json::object &json, const P4VPublicCallScreen &screen);
    bool operator==(const PublicCallBoard &) const = default;
};

// The board of a downloaded answer: UTF-8 JSON of an object; fails otherwise.
PublicCallBoard decodePublicCallBoard(const QByteArray &bytes, const P4VPublicCallScreen &screen);

// A resource of this screen: a relative address with the board's path, the board's screen key
// and this format, resolved against the board's address; anything else gives none.
std::optional<QUrl> publicCallResource(const P4VPublicCallScreen &screen, const QString &value, const QString &format);
// The voice clip's address: the audio address with "voice=1" added to its query.
QUrl publicCallVoiceUrl(const QUrl &audio);

// What a socket frame asks for.
struct PublicCallFrame {
    enum class Kind {
        ignored,     // not an object, or a cursor of another form
        unreadable,  // not JSON: the cursor empties and a poll runs
        cursor,      // a valid cursor; signal holds the board object when its "ok" is true
        unavailable, // the server has no live cursor
    };
    Kind kind = Kind::ignored;
    QString cursor;
    std::optional<boost::json::object> signal;
};
PublicCallFrame readPublicCallFrame(const QString &text);

// The reconnection wait after this one: doubled, at most 15 s.
int nextPublicCallBackoff(int seconds);

// The queue after a board: orders no longer ready leave it; the newly ready orders whose category
// passes the previous board's filter join it, the server's last ready order first.
QList<PublicCallOrder> updatedAnnouncementQueue(const QList<PublicCallOrder> &queue,
                                                const QSet<QString> &previousReadyKeys,
                                                const std::optional<QSet<QString>> &previousCategories,
                                                const PublicCallBoard &board);

// How long a WAV of the canonical 44-byte layout plays (microseconds); none when the bytes are not
// one (too short, wrong marks, no byte rate, or fewer bytes than the data size says).
std::optional<std::int64_t> wavPlaybackMicros(const QByteArray &bytes);

// The page's colours: the board's theme, else the default for the app's theme.
QColor publicCallColor(const QHash<QString, QColor> &theme, const QString &key, bool dark);

// Sizes of the page for a width and height in logical pixels.
struct PublicCallLayout {
    double gap = 14;
    bool stacked = false;
    double logoSide = 54;
    double nameSize = 24;
    double titleSize = 23;
    double titlePadV = 4;
    double whitePad = 10;
    double tileSpacing = 8;
    double tileMinHeight = 62;
    double platformSize = 14;
};
PublicCallLayout publicCallLayout(double width, double height);

// Tiles of a white area of inner width `available` with spacing s.
struct PublicCallTileGrid {
    int columns = 1;
    double tileWidth = 0;
    double referenceSize = 1;
};
PublicCallTileGrid publicCallTileGrid(double available, double spacing);

// The announcement flash.
struct PublicCallFlashSizes {
    double referenceSize = 22;
    double gap = 6;
    double platformSize = 16;
};
PublicCallFlashSizes publicCallFlashSizes(double width, double height);
// The flash's share of the primary colours at time t (0..1 over 5 s): five one-second pulses;
// steady 1 when animations are off.
double publicCallFlashIntensity(double t, bool animationsOff);

} // namespace kitchen
