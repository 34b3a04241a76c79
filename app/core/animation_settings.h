#pragma once
// Whether the platform asks for animations to be turned off (the accessibility setting). Qt 6.4
// has no such setting of its own: the program's preference wins, else GNOME's
// "enable-animations" where its schema is installed, else animations are allowed.

#include <QString>

// The preference (a bool): true turns animations off, false keeps them; absent: the desktop's.
inline const QString kP4VDisableAnimationsKey = QStringLiteral("accessibility/disable_animations");

bool p4vAnimationsDisabled();
