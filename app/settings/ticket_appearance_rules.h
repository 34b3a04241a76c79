#pragma once
// Widget-free rules of the ticket layout editor: the editor page's address and which addresses
// count as that page, the messages the page sends, the page's content height, and the images
// handed to the page.

#include <optional>

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QUrl>

namespace settings {

inline constexpr const char *kTicketAppearanceChannel = "P4VTicketAppearance";
inline constexpr qint64 kTicketImageMaxBytes = 2 * 1024 * 1024;

// The content height of the editor page, 0 when the page is not the editor.
QString ticketAppearanceHeightProbe();

// base URL + "/ticket_appearance_webview.php" with token, theme ("dark" or "light"), embedded
// "1" and picker "app", in that order.
QUrl ticketAppearanceUrl(const QString &baseUrl, const QString &token, bool dark);

// The same origin (scheme, host, port), the same path and the same query as a map of keys to
// values (their order aside); false without an editor address or for an invalid one.
bool matchesTicketEditor(const std::optional<QUrl> &editor, const QUrl &url);

// One message of the page, of a kind the application acts on.
struct TicketAppearanceMessage {
    enum class Kind { height, focus, pickImage, saved, error };
    Kind kind = Kind::height;
    double height = 0;
    std::optional<QRectF> focus; // from 0 to 1 across, top to bottom down; none when not a list
    QString text;                // the image slot, or the text of a save or an error
};
// None for a message that is not the JSON text of an object, whose value is not of the kind its
// type asks, whose image slot is not "header_image" or "footer_image", or of another type.
std::optional<TicketAppearanceMessage> parseTicketAppearanceMessage(const QString &message);

// The probe's answer read as a decimal number; 0 when it is not one.
double ticketAppearanceProbeHeight(const std::optional<QString> &result);

// "image/png" (8 bytes at least, beginning 137 80 78 71), "image/jpeg" (3 bytes at least,
// beginning 255 216 255), else none.
std::optional<QString> ticketImageType(const QByteArray &bytes);

// window.p4vSetTicketImage(slot, name, type, base64) with each argument a JSON string.
QString ticketImageScript(const QString &slot, const QString &fileName, const QString &type, const QByteArray &bytes);

// The scroll offset that brings the field (its top and bottom measured from the viewport's top)
// into view while an on-screen keyboard covers the bottom: as little a move as keeps it between
// 10 % and 90 % of the room the viewport leaves around it; at 10 % when it is taller than that.
double ticketEditorRevealOffset(double currentOffset, double fieldTop, double fieldBottom, double viewportHeight);

} // namespace settings
