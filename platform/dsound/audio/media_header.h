// The checks a media file passes before its bytes reach the decoder: the file is recognised
// as WAV, MP3 or OGG Vorbis by its own header, and every field of that header that a decoder
// divides by, allocates from or walks with is checked against its range and the file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::audio {

enum class MediaType { None, Wav, Mp3, Ogg };

// The type of a file whose header is sound; None, with the reason in *why, for anything else.
MediaType CheckMediaHeader(const std::uint8_t* data, std::size_t size, std::string* why);

}  // namespace platform::audio
