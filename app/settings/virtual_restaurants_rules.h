#pragma once
// The colours and notice tones of the delivery-platform stores dialog, from the server's words.

#include <QColor>
#include <QString>

#include "core/notice.h"

namespace settings {

// A store's strong colour from its status label: "en ligne" green, else "pause" red, else ink.
QColor storeToneColor(const QString &statusLabel);
// Its background: the green or red at 10 %, else light grey.
QColor storeToneBackground(const QString &statusLabel);
// The notice tone of a switch's answer: "en ligne" success; "mis en pause", or for a resume
// "fermé" or "hors connexion", danger; anything else warning.
P4VNoticeTone storeSwitchTone(const QString &message, const QString &action);

} // namespace settings
