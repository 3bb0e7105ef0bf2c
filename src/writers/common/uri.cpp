/*
 * Tests whether text has the form of a URI and whether a link's label shows the same text as its
 * URL, and escapes text for use in a URI. The URI test joins two independent checks: the name
 * before the first colon must be in a fixed scheme table, and the whole text must consist of
 * permitted bytes and complete percent escapes. The label test instead decodes the URL's escapes
 * and compares bytes. The functions share no mutable state, so they may be called in any order.
 */
#include "writers/common/uri.hpp"
#include "base/text/uri.hpp"
#include "base/text/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace brenk_writers::common::uri {

namespace {

// Names are in lower case and ascending byte order, because is_known_scheme folds its input and
// then searches by halves. Punctuation sorts before digits and letters, so "iris.beep" follows
// "iris" and precedes "isostore". A new name needs its sorted place and a larger array size.
inline constexpr std::array<std::string_view, 273> kKnownSchemes{{
    "aaa", "aaas", "about", "acap", "acct", "acr", "adiumxtra", "admin", "afp", "afs", "aim", "app",
    "appdata", "apt", "attachment", "aw", "barion", "beshare", "bitcoin", "bitcoincash", "blob",
    "bolo", "browserext", "bzr", "callto", "cap", "chrome", "chrome-extension", "cid", "coap",
    "coaps", "com-eventbrite-attendee", "content", "crid", "cvs", "data", "dav", "dict", "did",
    "dis", "dlna-playcontainer", "dlna-playsingle", "dns", "dntp", "doi", "dtn", "dvb", "ed2k",
    "ethereum", "example", "facetime", "fax", "feed", "feedready", "file", "filesystem", "finger",
    "fish", "ftp", "geo", "gg", "git", "gizmoproject", "go", "gopher", "graph", "gtalk", "h323",
    "ham", "hcp", "http", "https", "hxxp", "hxxps", "hydrazone", "iax", "icap", "icon", "im",
    "imap", "info", "iotdisco", "ipn", "ipp", "ipps", "irc", "irc6", "ircs", "iris", "iris.beep",
    "iris.lwz", "iris.xpc", "iris.xpcs", "isostore", "itms", "jabber", "jar", "jms", "keyparc",
    "lastfm", "ldap", "ldaps", "lvlt", "magnet", "mailserver", "mailto", "maps", "market", "matrix",
    "message", "mid", "mms", "modem", "monero", "mongodb", "moz", "ms-access",
    "ms-browser-extension", "ms-drive-to", "ms-enrollment", "ms-excel", "ms-gamebarservices",
    "ms-getoffice", "ms-help", "ms-infopath", "ms-media-stream-id", "ms-officeapp", "ms-powerpoint",
    "ms-project", "ms-publisher", "ms-search-repair", "ms-secondary-screen-controller",
    "ms-secondary-screen-setup", "ms-settings", "ms-settings-airplanemode", "ms-settings-bluetooth",
    "ms-settings-camera", "ms-settings-cellular", "ms-settings-cloudstorage",
    "ms-settings-connectabledevices", "ms-settings-displays-topology",
    "ms-settings-emailandaccounts", "ms-settings-language", "ms-settings-location",
    "ms-settings-lock", "ms-settings-nfctransactions", "ms-settings-notifications",
    "ms-settings-power", "ms-settings-privacy", "ms-settings-proximity",
    "ms-settings-screenrotation", "ms-settings-wifi", "ms-settings-workplace", "ms-spd",
    "ms-sttoverlay", "ms-transit-to", "ms-virtualtouchpad", "ms-visio", "ms-walk-to",
    "ms-whiteboard", "ms-whiteboard-cmd", "ms-word", "msnim", "msrp", "msrps", "mtqp", "mumble",
    "mupdate", "mvn", "mvrp", "news", "nfs", "ni", "nih", "nntp", "notes", "ocf", "oid", "onenote",
    "onenote-cmd", "opaquelocktoken", "pack", "palm", "paparazzi", "payto", "pkcs11", "platform",
    "pop", "pres", "prospero", "proxy", "psyc", "pwid", "qb", "query", "redis", "rediss", "reload",
    "res", "resource", "rmi", "rsync", "rtmfp", "rtmp", "rtsp", "rtsps", "rtspu", "secondlife",
    "service", "session", "sftp", "sgn", "shttp", "sieve", "sip", "sips", "skype", "smb", "sms",
    "smtp", "snews", "snmp", "soap.beep", "soap.beeps", "soldat", "spotify", "ssh", "steam", "stun",
    "stuns", "submit", "svn", "tag", "teamspeak", "tel", "teliaeid", "telnet", "tftp", "things",
    "thismessage", "tip", "tn3270", "tool", "turn", "turns", "tv", "udp", "unreal", "urn", "ut2004",
    "v-event", "vemmi", "ventrilo", "view-source", "vnc", "wais", "webcal", "wpid", "ws", "wss",
    "wtai", "wyciwyg", "xcon", "xcon-userid", "xfire", "xmlrpc.beep", "xmlrpc.beeps", "xmpp", "xri",
    "ymsgr", "z39.50", "z39.50r", "z39.50s",
}};

// Strict comparison rejects duplicates as well as misplaced names. It also catches an array size
// set too high, since the unfilled entries at the end are empty views, which sort before the last
// real name.
template <std::size_t N>
constexpr bool scheme_table_sorted(const std::array<std::string_view, N>& t) {
  for (std::size_t i = 1; i < N; ++i)
    if (!(t[i - 1] < t[i])) return false;
  return true;
}
static_assert(scheme_table_sorted(kKnownSchemes), "scheme names must stay sorted");

// Longest scheme name in the table; longer names cannot be known.
constexpr std::size_t kMaxSchemeLength = 40;

bool uri_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool uri_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a byte that is not a hex digit, so callers must test the sign before combining
// two values.
int uri_hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string escape_uri(std::string_view text) { return brenk_base::uri::encode(text, brenk_base::uri::kUnsafe); }

// Checks form only: a letter, then letters, digits, "+", "-" or ".". A name absent from the scheme
// table passes, and a colon fails, so the caller passes the name without it.
bool is_uri_scheme(std::string_view text) {
  if (text.empty() || !uri_ascii_letter(text[0])) return false;
  for (unsigned char c : text.substr(1))
    if (!uri_ascii_letter(c) && !uri_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

bool is_known_scheme(std::string_view name) {
  // Must come before the copy, since `buf` has room for just this many bytes.
  if (name.size() > kMaxSchemeLength) return false;
  char buf[kMaxSchemeLength];
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Folds ASCII capitals alone, so "HTTP" is looked up as "http"; other bytes go through
    // unchanged and simply find no match.
    buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return std::binary_search(kKnownSchemes.begin(), kKnownSchemes.end(), std::string_view(buf, name.size()));
}

// Accepts text in which each byte is permitted as it stands or belongs to a complete escape. Empty
// text passes, so a caller that needs content must check for it. Spaces, quotes, angle brackets,
// square brackets and control characters fail.
bool is_percent_escaped_uri(std::string_view text, bool allow_non_ascii) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    if (uri_ascii_letter(c) || uri_ascii_digit(c)) continue;
    if (c >= 0x80) {
      if (allow_non_ascii) continue;
      return false;
    }
    switch (c) {
      case '!': case '#': case '$': case '&': case '\'': case '(': case ')': case '*': case '+':
      case ',': case '-': case '.': case '/': case ':': case ';': case '=': case '?': case '_':
      case '~': case '@':
        continue;
      case '%':
        // Both digits must lie inside the text: in "a%4" the percent sign is at 1 and 1 + 2
        // reaches the size 3, so it fails.
        if (i + 2 >= text.size()) return false;
        if (uri_hex_value(text[i + 1]) < 0 || uri_hex_value(text[i + 2]) < 0) return false;
        // Moves to the second digit; the loop's own increment then steps past the escape.
        i += 2;
        continue;
      default: return false;
    }
  }
  return true;
}

// Nothing is required after the colon, so "mailto:" passes, while ":x" fails because an empty name
// is not in the table. Bytes from 0x80 up are accepted unescaped.
bool is_uri(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  return is_known_scheme(text.substr(0, colon)) && is_percent_escaped_uri(text, true);
}

bool label_matches_url(std::string_view label, std::string_view url) {
  // Settles equal texts before any decoding, so a URL with a malformed escape still matches a
  // label that spells it identically.
  if (label == url) return true;
  std::string decoded;
  decoded.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') { decoded.push_back(url[i]); continue; }
    if (i + 2 >= url.size()) return false;
    int hi = uri_hex_value(url[i + 1]), lo = uri_hex_value(url[i + 2]);
    if (hi < 0 || lo < 0) return false;
    // The digits form one byte: "%20" gives 2 * 16 + 0 = 32, a space, so the URL "a%20b" matches
    // the label "a b".
    decoded.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  // Validity is judged on the whole decoded text, because one character may span several escapes:
  // "%C3%A9" is valid only as a pair. A URL decoding to malformed UTF-8, such as "%FF", matches no
  // label here.
  return brenk_base::utf8::is_valid(decoded) && decoded == label;
}

}  // namespace brenk_writers::common::uri
