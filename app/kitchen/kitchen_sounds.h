#pragma once
// The kitchen's sounds, played by the host program on its "platevora/audio" channel; the
// system's alert sound stands in when the host cannot play them.

#include <functional>

#include <QString>

#include <QCoroTask>

namespace p4v::engine {
class BinaryMessenger;
}

inline constexpr const char *kP4VAudioChannel = "platevora/audio";

// Asks the host to play a sound ("playPrepareSound", "playCallReadySound"); any failure (an
// error, no answer, no host) plays the system alert sound instead. Never fails.
QCoro::Task<> p4vPlayKitchenSound(p4v::engine::BinaryMessenger *messenger, QString method);

// The system alert sound; tests replace it to count the fallbacks.
std::function<void()> &p4vSystemAlertSound();
