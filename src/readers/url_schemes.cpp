// The known URI scheme names, lower case, sorted by bytes.
#include "readers/url_schemes.hpp"

#include <algorithm>
#include <array>

namespace brenk_readers::url_schemes {

namespace table_data {

// Answers whether a string is a known URI scheme by binary search over a fixed table built at
// compile time. The lookup relies on the table's order, so a compile-time check walks neighbouring
// entries and stops the build if they are out of order. Nothing here changes at run time, so calls
// share no mutable state and may come in any order. A new name goes in at its byte position with
// the array size raised to match: '-' sorts before letters, so "ms-word" precedes "msnim", and a
// prefix precedes its extensions, as "coap" does "coaps".
constexpr std::array<std::string_view, 253> kUrlSchemes{{
    "aaa", "aaas", "about", "acap", "acct", "acr", "adiumxtra", "afp", "afs", "aim", "apt",
    "attachment", "aw", "barion", "beshare", "bitcoin", "blob", "bolo", "browserext", "callto",
    "cap", "chrome", "chrome-extension", "cid", "coap", "coaps", "com-eventbrite-attendee",
    "content", "crid", "cvs", "data", "dav", "dict", "dlna-playcontainer", "dlna-playsingle",
    "dns", "dntp", "dtn", "dvb", "ed2k", "example", "facetime", "fax", "feed", "feedready",
    "file", "filesystem", "finger", "fish", "ftp", "geo", "gg", "git", "gizmoproject", "go",
    "gopher", "gtalk", "h323", "ham", "hcp", "http", "https", "hxxp", "hxxps", "iax", "icap",
    "icon", "im", "imap", "info", "iotdisco", "ipn", "ipp", "ipps", "irc", "irc6", "ircs", "iris",
    "isostore", "itms", "jabber", "jar", "jms", "keyparc", "lastfm", "ldap", "ldaps", "lvlt",
    "magnet", "mailserver", "mailto", "maps", "market", "message", "mid", "mms", "modem",
    "mongodb", "moz", "ms-access", "ms-browser-extension", "ms-drive-to", "ms-enrollment",
    "ms-excel", "ms-gamebarservices", "ms-getoffice", "ms-help", "ms-infopath",
    "ms-media-stream-id", "ms-officeapp", "ms-powerpoint", "ms-project", "ms-publisher",
    "ms-search-repair", "ms-secondary-screen-controller", "ms-secondary-screen-setup",
    "ms-settings", "ms-settings-airplanemode", "ms-settings-bluetooth", "ms-settings-camera",
    "ms-settings-cellular", "ms-settings-cloudstorage", "ms-settings-connectabledevices",
    "ms-settings-displays-topology", "ms-settings-emailandaccounts", "ms-settings-language",
    "ms-settings-location", "ms-settings-lock", "ms-settings-nfctransactions",
    "ms-settings-notifications", "ms-settings-power", "ms-settings-privacy",
    "ms-settings-proximity", "ms-settings-screenrotation", "ms-settings-wifi",
    "ms-settings-workplace", "ms-spd", "ms-sttoverlay", "ms-transit-to", "ms-virtualtouchpad",
    "ms-visio", "ms-walk-to", "ms-whiteboard", "ms-whiteboard-cmd", "ms-word", "msnim", "msrp",
    "msrps", "mtqp", "mumble", "mupdate", "mvn", "news", "nfs", "ni", "nih", "nntp", "notes",
    "ocf", "oid", "onenote", "onenote-cmd", "opaquelocktoken", "pack", "palm", "paparazzi",
    "pkcs11", "platform", "pop", "pres", "prospero", "proxy", "psyc", "pwid", "qb", "query",
    "redis", "rediss", "reload", "res", "resource", "rmi", "rsync", "rtmfp", "rtmp", "rtsp",
    "rtsps", "rtspu", "secondlife", "service", "session", "sftp", "sgn", "shttp", "sieve", "sip",
    "sips", "skype", "smb", "sms", "smtp", "snews", "snmp", "soap.beep", "soap.beeps", "soldat",
    "spotify", "ssh", "steam", "stun", "stuns", "submit", "svn", "tag", "teamspeak", "tel",
    "teliaeid", "telnet", "tftp", "things", "thismessage", "tip", "tn3270", "tool", "turn",
    "turns", "tv", "udp", "unreal", "urn", "ut2004", "v-event", "vemmi", "view-source", "vnc",
    "wais", "webcal", "wpid", "ws", "wss", "wtai", "wyciwyg", "xcon", "xcon-userid", "xfire",
    "xmlrpc.beep", "xmlrpc.beeps", "xmpp", "xri", "ymsgr", "z39.50", "z39.50r", "z39.50s",
}};

// Strict comparison rejects duplicates as well as misplaced names. It also catches an array size
// set too high: the unfilled last entry would be an empty view, which is not greater than
// "z39.50s".
constexpr bool schemes_sorted() {
  // Starts at 1 because each round looks back at entry i - 1.
  for (std::size_t i = 1; i < kUrlSchemes.size(); ++i)
    if (!(kUrlSchemes[i - 1] < kUrlSchemes[i])) return false;
  // Ordering is transitive, so increasing neighbours prove the whole table sorted.
  return true;
}
// A misplaced name could make the binary search miss entries that are present, with no error at
// run time.
static_assert(schemes_sorted(), "scheme names must stay sorted");

}  // namespace table_data

// An empty name gives false, since the table has no empty entry, and so does a scheme passed with
// its colon, such as "http:".
bool is_scheme(std::string_view name) {
  // Finds the first entry not less than the name, then checks that the name is not less than it:
  // "ftps" lands on "geo", which is greater, so the result is false.
  return std::binary_search(table_data::kUrlSchemes.begin(), table_data::kUrlSchemes.end(), name);
}

}  // namespace brenk_readers::url_schemes
