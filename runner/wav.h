#pragma once
// Reads the header of a WAV file held in memory.

#include <optional>

#include <QAudioFormat>
#include <QByteArray>

namespace p4v::runner {

struct WavSound {
    QAudioFormat format;
    qsizetype dataOffset = 0; // where the samples start in the file
    qsizetype dataSize = 0;   // clipped to the bytes present
};

// Nothing for anything but a RIFF/WAVE file with PCM (8, 16, 32-bit) or 32-bit float samples.
std::optional<WavSound> parseWav(const QByteArray &file);

} // namespace p4v::runner
