/*
 * Walks the chunks of a RIFF/WAVE file to find the sample format and where the samples lie,
 * without copying them. A "fmt " chunk must come before "data", since the format gives the frame
 * size that the data length is cut to. The first "data" chunk ends the walk; other chunks are
 * skipped by their size.
 */
#include "wav.h"

#include <QtEndian>

namespace p4v::runner {

namespace {
// Neither reader checks bounds, so callers make sure the bytes are there first.
quint16 u16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

constexpr quint16 kPcm = 1;
constexpr quint16 kFloat = 3;
constexpr quint16 kExtensible = 0xFFFE;
} // namespace

std::optional<WavSound> parseWav(const QByteArray &file)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const qsizetype size = u32(file, at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            // 16 bytes reach the end of the bit depth, the last field read from a basic format
            // chunk.
            if (size < 16 || body + 16 > file.size())
                return std::nullopt;
            quint16 tag = u16(file, body);
            const int channels = u16(file, body + 2);
            const int rate = int(u32(file, body + 4));
            const int bits = u16(file, body + 14);
            // When the chunk is too short for this, the tag stays kExtensible and is refused
            // below.
            if (tag == kExtensible && size >= 40 && body + 26 <= file.size())
                tag = u16(file, body + 24); // first two bytes of the sub-format GUID
            QAudioFormat f;
            f.setChannelCount(channels);
            f.setSampleRate(rate);
            if (tag == kPcm && bits == 8)
                f.setSampleFormat(QAudioFormat::UInt8);
            else if (tag == kPcm && bits == 16)
                f.setSampleFormat(QAudioFormat::Int16);
            else if (tag == kPcm && bits == 32)
                f.setSampleFormat(QAudioFormat::Int32);
            else if (tag == kFloat && bits == 32)
                f.setSampleFormat(QAudioFormat::Float);
            else
                return std::nullopt;
            // At least one channel also keeps the frame size above zero for the remainder taken
            // below.
            if (channels < 1 || rate < 1)
                return std::nullopt;
            format = f;
        } else if (id == "data") {
            if (!format)
                return std::nullopt;
            WavSound sound;
            sound.format = *format;
            sound.dataOffset = body;
            // With 1003 bytes in the file, samples from 44 and a stated size of 2000, 959 remain;
            // 4-byte frames cut that to 956.
            sound.dataSize = std::min<qsizetype>(size, file.size() - body);
            const int frame = format->bytesPerFrame();
            sound.dataSize -= sound.dataSize % frame;
            if (sound.dataSize <= 0)
                return std::nullopt;
            return sound;
        }
        // A 5-byte chunk with its body at 20 puts the next header at 26.
        at = body + size + (size & 1); // chunks are padded to even sizes
    }
    return std::nullopt;
}

} // namespace p4v::runner
