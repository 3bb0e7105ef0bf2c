// Archive paths of an EPUB package: joining, percent decoding, URI schemes, lossy decoding.
#pragma once

#include <string>
#include <string_view>

namespace brenk_readers::epub {

// The normalized archive path of `relative` seen from the directory `base`; never climbs above
// the archive root.
std::string join_norm(std::string_view base, std::string_view relative);
// Percent escapes decoded; the bytes then decoded as UTF-8 with U+FFFD for invalid sequences.
std::string percent_decode(std::string_view text);
// True when the text begins with a URI scheme and its colon.
bool has_scheme(std::string_view text);
// The bytes as UTF-8, invalid sequences replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);
// The path up to (not including) its last "/"; empty when there is none or it stands first.
std::string_view directory_of(std::string_view path);

}  // namespace brenk_readers::epub
