/*
 * Picks one of three header walkers by the file's leading bytes and accepts or refuses the file
 * without decoding any sound. WAV chunks are walked up to the samples, MP3 tags are skipped up to
 * the first frame, and for OGG the first page is examined. The first failed test ends the walk:
 * Refuse stores the reason and the result is None. The walkers compare offsets and lengths with
 * the bytes that remain before reading there, so the order of the tests matters.
 */
#include "platform/dsound/audio/media_header.h"

#include <cstring>

namespace platform::audio {

namespace {

// These limits apply to WAV and Vorbis alike; an MP3 rate comes from a fixed table instead.
constexpr std::uint32_t MinRate = 1000;
constexpr std::uint32_t MaxRate = 384000;
constexpr std::uint32_t MaxChannels = 8;

std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Returns None so that a walker can refuse in one statement; CheckWaveFormat drops that value with
// a comma and returns false. A null why is allowed.
MediaType Refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return MediaType::None;
}

// WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_ALAW, WAVE_FORMAT_MULAW and
// WAVE_FORMAT_EXTENSIBLE: the encodings the decoder plays.
constexpr std::uint16_t FormatPcm = 1, FormatFloat = 3, FormatAlaw = 6, FormatMulaw = 7,
                        FormatExtensible = 0xFFFE;

bool CheckWaveFormat(const std::uint8_t* fmt, std::uint32_t size, std::string* why) {
    // The fields read below end at byte 16, so this one test covers them all.
    if (size < 16) return Refuse(why, "the WAV format chunk is too short"), false;
    std::uint16_t tag = Le16(fmt);
    std::uint32_t channels = Le16(fmt + 2);
    std::uint32_t rate = Le32(fmt + 4);
    std::uint32_t blockAlign = Le16(fmt + 12);
    std::uint32_t bits = Le16(fmt + 14);
    if (channels == 0 || channels > MaxChannels)
        return Refuse(why, "the WAV channel count is out of range"), false;
    if (rate < MinRate || rate > MaxRate)
        return Refuse(why, "the WAV sample rate is out of range"), false;
    if (tag == FormatExtensible) {
        // An extensible chunk has 16 basic bytes, a 2-byte extension size and a 22-byte extension,
        // 40 in all. The reads at 18 and 24 rely on this.
        if (size < 40 || Le16(fmt + 16) < 22)
            return Refuse(why, "the WAV extensible format is too short"), false;
        std::uint32_t valid = Le16(fmt + 18);
        if (valid > bits) return Refuse(why, "the WAV valid bits exceed the sample size"), false;
        tag = Le16(fmt + 24);  // the sub-format GUID starts with the format tag
    }
    bool sizeOk = false;
    switch (tag) {
        case FormatPcm:
            sizeOk = bits == 8 || bits == 16 || bits == 24 || bits == 32;
            break;
        case FormatFloat:
            sizeOk = bits == 32;  // the decoder of whole files takes no 64-bit samples
            break;
        case FormatAlaw:
        case FormatMulaw:
            sizeOk = bits == 8;
            break;
        default:
            return Refuse(why, "the WAV encoding is not one that plays"), false;
    }
    if (!sizeOk) return Refuse(why, "the WAV sample size does not suit its encoding"), false;
    // Two channels of 16 bits must state 4 bytes. The limits above keep the product small, at most
    // 8 * 32.
    if (blockAlign != channels * bits / 8)
        return Refuse(why, "the WAV block size does not match its channels and samples"), false;
    return true;
}

MediaType CheckWav(const std::uint8_t* data, std::size_t size, std::string* why) {
    if (size < 12) return Refuse(why, "the WAV header is truncated");
    // The stated size leaves out the first 8 bytes: a field of 36 means the file ends at 44. Bytes
    // after that end are not examined.
    std::size_t end = std::size_t(Le32(data + 4)) + 8;
    if (end > size) return Refuse(why, "the WAV file is shorter than its header states");
    bool formatSeen = false;
    std::size_t pos = 12;
    while (pos + 8 <= end) {
        const std::uint8_t* chunk = data + pos;
        std::uint32_t chunkSize = Le32(chunk + 4);
        // The loop condition guarantees that at least 8 bytes remain, so the subtraction cannot
        // wrap below zero.
        if (chunkSize > end - pos - 8) return Refuse(why, "a WAV chunk runs past the file's end");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (formatSeen) return Refuse(why, "the WAV file has two format chunks");
            if (!CheckWaveFormat(chunk + 8, chunkSize, why)) return MediaType::None;
            formatSeen = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format must come first because the walk stops at the samples; chunks after them
            // are not looked at.
            if (!formatSeen) return Refuse(why, "the WAV samples come before their format");
            return MediaType::Wav;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: a size of 5
        // advances by 14.
        pos += 8 + std::size_t(chunkSize) + (chunkSize & 1);
    }
    return Refuse(why, formatSeen ? "the WAV file has no samples" : "the WAV file has no format");
}

// One MPEG audio frame header (layers I to III, MPEG 1, 2 and 2.5) at p: its length in bytes
// (0 for a free-format frame, whose length the header does not state), or -1 when p holds no
// valid header.
long Mp3FrameLength(const std::uint8_t* p) {
    // A frame starts with eleven set bits: the whole first byte and the top three of the second.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return -1;
    int version = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    int layer = (p[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    int bitrateIndex = p[2] >> 4;
    int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3) return -1;
    static const int Rates[3] = {44100, 48000, 32000};
    // MPEG 2 halves the MPEG 1 rate and 2.5 quarters it: index 0 gives 44100, 22050 or 11025.
    int rate = Rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    // In kbit/s, by MPEG 1 or 2 and 2.5, then layer I, II, III.
    static const int Bitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    // The header counts layers downwards, so 3 - layer turns code 3, layer I, into row 0. Index 15
    // was refused above, which keeps the column in range.
    int kbps = Bitrates[version == 3 ? 0 : 1][3 - layer][bitrateIndex];
    if (kbps == 0) return 0;
    int padding = (p[2] >> 1) & 1;
    if (layer == 3) return (12L * kbps * 1000 / rate + padding) * 4;
    // Layer III frames of MPEG 2 and 2.5 hold half as many samples as the other frames handled
    // here.
    long samples = layer == 1 && version != 3 ? 576 : 1152;
    // At 128 kbit/s and 44100 Hz an MPEG 1 layer III frame takes 144 * 128000 / 44100 = 417 bytes,
    // or 418 with padding.
    return samples / 8 * kbps * 1000 / rate + padding;
}

MediaType CheckMp3(const std::uint8_t* data, std::size_t size, std::string* why) {
    std::size_t pos = 0;
    // ID3v2 tags before the first frame: "ID3", version, flags, a size of four 7-bit bytes.
    while (size - pos >= 10 && std::memcmp(data + pos, "ID3", 3) == 0) {
        const std::uint8_t* tag = data + pos;
        if (tag[3] < 2 || tag[3] > 4 || tag[4] == 0xFF)
            return Refuse(why, "the MP3 tag has an unknown version");
        if ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80)
            return Refuse(why, "the MP3 tag size is malformed");
        // Each byte carries 7 bits: 0, 0, 2, 1 means 2 * 128 + 1 = 257, which with the 10-byte
        // header makes 267.
        std::size_t length = std::size_t(tag[6]) << 21 | std::size_t(tag[7]) << 14 |
                             std::size_t(tag[8]) << 7 | tag[9];
        length += 10 + ((tag[5] & 0x10) ? 10 : 0);  // header, and the footer when flagged
        // Keeps pos from passing size, which every later size - pos depends on.
        if (length > size - pos) return Refuse(why, "the MP3 tag runs past the file's end");
        pos += length;
    }
    while (pos < size && data[pos] == 0) ++pos;  // padding after the tags
    if (size - pos < 4) return Refuse(why, "the MP3 file has no audio frame");
    long length = Mp3FrameLength(data + pos);
    if (length < 0) return Refuse(why, "the MP3 file does not start with an audio frame");
    // A free-format frame has length 0 and so passes.
    if (std::size_t(length) > size - pos) return Refuse(why, "the first MP3 frame is truncated");
    return MediaType::Mp3;
}

MediaType CheckOgg(const std::uint8_t* data, std::size_t size, std::string* why) {
    // The first page: capture pattern, version 0, the beginning-of-stream flag, its segment
    // table and its packet, which must be the Vorbis identification header.
    if (size < 27) return Refuse(why, "the OGG page header is truncated");
    if (data[4] != 0) return Refuse(why, "the OGG stream has an unknown version");
    if (!(data[5] & 0x02)) return Refuse(why, "the OGG stream does not begin with its first page");
    std::size_t segments = data[26];
    if (27 + segments > size) return Refuse(why, "the OGG segment table is truncated");
    std::size_t body = 0;
    // Each table entry is a segment's length, so their sum is the size of the page's body.
    for (std::size_t i = 0; i < segments; ++i) body += data[27 + i];
    const std::uint8_t* packet = data + 27 + segments;
    // The segment table test above keeps this subtraction from wrapping.
    if (body > size - 27 - segments) return Refuse(why, "the first OGG page is truncated");
    // Thirty bytes reach packet[29], the last one read below; the length is tested before the
    // comparison touches the packet.
    if (body < 30 || std::memcmp(packet, "\x01vorbis", 7) != 0)
        return Refuse(why, "the OGG stream is not Vorbis");
    std::uint32_t version = Le32(packet + 7);
    std::uint32_t channels = packet[11];
    std::uint32_t rate = Le32(packet + 12);
    // The two halves of this byte are powers of two: 8 and 11 mean blocks of 256 and 2048 samples.
    // The range below allows 64 to 8192.
    int small = packet[28] & 0x0F;
    int large = packet[28] >> 4;
    if (version != 0) return Refuse(why, "the Vorbis stream has an unknown version");
    if (channels == 0 || channels > MaxChannels)
        return Refuse(why, "the Vorbis channel count is out of range");
    if (rate < MinRate || rate > MaxRate)
        return Refuse(why, "the Vorbis sample rate is out of range");
    if (small < 6 || large > 13 || small > large || !(packet[29] & 1))
        return Refuse(why, "the Vorbis block sizes are out of range");
    return MediaType::Ogg;
}

}  // namespace

MediaType CheckMediaHeader(const std::uint8_t* data, std::size_t size, std::string* why) {
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0)
        return CheckWav(data, size, why);
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return CheckOgg(data, size, why);
    // Either a tag or a bare frame may open an MP3 file. Three bytes are enough to choose, and
    // CheckMp3 tests the rest of the length itself.
    if (size >= 3 &&
        (std::memcmp(data, "ID3", 3) == 0 || (data[0] == 0xFF && (data[1] & 0xE0) == 0xE0)))
        return CheckMp3(data, size, why);
    return Refuse(why, "not a WAV, MP3 or OGG file");
}

}  // namespace platform::audio
