// Media bag and media encodings: data URIs, MIME tables, SHA-1 and base64 (expected values are
// the ones Python's hashlib and base64 give).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/media/base64.hpp"
#include "core/media/media.hpp"
#include "core/media/media_bag.hpp"
#include "core/media/sha1.hpp"

namespace test_media {

namespace media = brenk_core::media;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Copies each character as one byte. A literal converts to string_view up to its first NUL, so
// inputs given this way hold no zero byte.
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Byte i is i % modulus, so modulus must not be zero. The default gives each byte value once for n
// = 256. With 251 the pattern shifts against the 64-byte blocks: byte 256 is 5, not 0, so later
// blocks do not repeat the first.
Bytes counting(std::size_t n, std::size_t modulus = 256) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % modulus);
  return b;
}

}  // namespace

// The one-shot hash against fixed digests; the other Sha1 tests build on this one, because they
// compare one route through the code with another.
TEST(Sha1, KnownDigests) {
  struct Case {
    Bytes data;
    const char* hex;
  };
  // SHA-1 padding adds one 0x80 byte and an 8-byte length, 9 bytes at least. 55 + 9 = 64 still
  // fits one block and 56 needs a second; 119 + 9 = 128 fits two blocks and 120 needs a third. 63,
  // 64 and 65 sit around a full block of data.
  const Case cases[] = {
      {bytes_of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {bytes_of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {bytes_of("The quick brown fox jumps over the lazy dog"), "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
      {bytes_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      // Lengths around the padding boundaries (bytes i % 251).
      {counting(55, 251), "8ae2d46729cfe68ff927af5eec9c7d1b66d65ac2"},
      {counting(56, 251), "636e2ec698dac903498e648bd2f3af641d3c88cb"},
      {counting(63, 251), "6d942da0c4392b123528f2905c713a3ce28364bd"},
      {counting(64, 251), "c6138d514ffa2135bfce0ed0b8fac65669917ec7"},
      {counting(65, 251), "69bd728ad6e13cd76ff19751fde427b00e395746"},
      {counting(119, 251), "41c89d06001bab4ab78736b44efe7ce18ce6ae08"},
      {counting(120, 251), "d3dbd653bd8597b7475321b60a36891278e6a04a"},
      {counting(256), "4916d6bdb7f78e6803698cab32d1586ea457dfc8"},
      {Bytes(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  // Only the length is printed on failure, since one of the inputs is a million bytes long.
  for (const Case& c : cases) EXPECT_EQ(media::sha1::hex(c.data), c.hex) << c.data.size() << " bytes";
  // The string_view overload must hash the same bytes as the byte-vector one.
  EXPECT_EQ(media::sha1::hex(std::string_view("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1, PiecesGiveTheDigestOfTheWhole) {
  // Cuts before, at and after the block and padding boundaries, and empty pieces between.
  const Bytes whole = counting(300, 251);
  // The one-shot digest is the reference for all the cuts below.
  const std::string expected = media::sha1::hex(whole);
  // 0 makes the first piece empty, and 300 takes the whole input at once, so that the inner loop
  // has nothing left to add.
  for (std::size_t first : {0, 1, 55, 56, 63, 64, 65, 128, 200, 300}) {
    for (std::size_t step : {1, 7, 64, 100, 300}) {
      media::sha1::Hasher h;
      h.update(std::span<const std::uint8_t>(whole.data(), first));
      // An empty update in mid-stream must leave both the buffered bytes and the length count as
      // they were.
      h.update(std::string_view());
      // The min() trims the last piece to what is left. With first 55 and step 100 the pieces
      // start at 55, 155 and 255 and are 100, 100 and 45 bytes long.
      for (std::size_t at = first; at < whole.size(); at += step)
        h.update(std::span<const std::uint8_t>(whole.data() + at, std::min(step, whole.size() - at)));
      EXPECT_EQ(media::sha1::hex(h.finish()), expected) << first << " then " << step;
    }
  }
  // A hasher that was never updated must still pad, and so gives the digest of the empty message.
  media::sha1::Hasher empty;
  EXPECT_EQ(media::sha1::hex(empty.finish()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, CompressIsTheBlockFunction) {
  // One padded block of "abc" through the block function alone gives the digest of "abc".
  std::uint8_t block[64] = {'a', 'b', 'c', 0x80};
  // The last eight bytes hold the message length in bits, big-endian: 3 bytes are 24 bits, which
  // fits in the final byte. The bytes between 0x80 and here are zero from the initializer.
  block[63] = 24;
  // The standard SHA-1 starting state. compress() updates it in place, so the result is read from
  // the same variable.
  media::sha1::State state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  media::sha1::compress(state, std::span<const std::uint8_t, 64>(block, 64));
  // The five words are the "abc" digest of KnownDigests cut into groups of eight hex digits.
  EXPECT_EQ(state, (media::sha1::State{0xa9993e36, 0x4706816a, 0xba3e2571, 0x7850c26c, 0x9cd0d89d}));
}

TEST(Sha1, BlocksGiveThePortableState) {
  // Whatever path compress_blocks() takes, it folds blocks as the portable block function does:
  // random blocks in runs of every length up to 40, from several states.
  std::uint32_t seed = 12345;
  // A linear congruential generator; unsigned arithmetic wraps modulo 2^32, and the fixed seed
  // makes every run use the same data.
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  for (int trial = 0; trial < 400; ++trial) {
    // 0 to 40 whole blocks, then a tail of 0 to 63 bytes, so both functions must also agree on a
    // remainder shorter than a block. Trial 100 has 18 blocks and 36 extra bytes, 1188 in all.
    const std::size_t blocks = static_cast<std::size_t>(trial % 41);
    Bytes data(64 * blocks + static_cast<std::size_t>(trial % 64));
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    for (auto& b : data) b = static_cast<std::uint8_t>(next() >> 24);
    media::sha1::State start;
    for (auto& word : start) word = next();
    // Both functions change the state they are given, so each gets its own copy of the same start.
    media::sha1::State fast = start, plain = start;
    media::sha1::compress_blocks(fast, data);
    media::sha1::compress_blocks_portable(plain, data);
    EXPECT_EQ(fast, plain) << "trial " << trial << ", " << blocks << " blocks";
  }
  // 1 << 20 bytes are 16384 blocks in one call, far beyond the runs of up to 40 above.
  const Bytes big(1 << 20, 0xA5);
  media::sha1::State fast = media::sha1::kInitial, plain = media::sha1::kInitial;
  media::sha1::compress_blocks(fast, big);
  media::sha1::compress_blocks_portable(plain, big);
  EXPECT_EQ(fast, plain);
}

TEST(Base64, Encode) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
      {"ab", "YWI="},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(media::base64::encode(std::string_view(in)), out) << in;
  // High byte values bring out "+" and "/", the two symbols that the short words above do not
  // produce. Eleven bytes are three full groups and two bytes over, hence 16 characters with one
  // "=".
  const Bytes high = {0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff, 0x00, 0x01, 0x02, 0xff, 0xfe};
  EXPECT_EQ(media::base64::encode(high), "+vv8/f7/AAEC//4=");
  const std::string all = media::base64::encode(counting(256));
  EXPECT_TRUE(all.starts_with("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKiss"));
  EXPECT_TRUE(all.ends_with("8PHy8/T19vf4+fr7/P3+/w=="));
  // 256 = 85 * 3 + 1, so there are 86 groups of four characters, the last padded with "==".
  EXPECT_EQ(all.size(), 344u);
}

TEST(Base64, EncodeMime) {
  // Empty input gives no line at all, not a lone newline.
  EXPECT_EQ(media::base64::encode_mime(Bytes{}), "");
  const std::string one = media::base64::encode_mime(counting(57));
  // 57 bytes are 19 groups of three, which makes 76 characters, a full line, plus its newline.
  EXPECT_EQ(one.size(), 77u);
  EXPECT_EQ(one.back(), '\n');
  EXPECT_EQ(one.substr(0, 76), media::base64::encode(counting(57)));
  // Byte 58 has the value 57 and starts a second line of its own, "OQ==". The last line ends in a
  // newline even when it is short.
  const std::string two = media::base64::encode_mime(counting(58));
  EXPECT_EQ(two, media::base64::encode(counting(57)) + "\n" + "OQ==\n");
  EXPECT_EQ(media::base64::encode_mime(bytes_of("abc")), "YWJj\n");
}

TEST(Base64, Decode) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  // An empty string in the second column is a successful decode to no bytes; nullopt is a
  // rejection. In "YR==" the R carries 010001, of which only the top two bits belong to the byte,
  // so the result equals that of "YQ==".
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\f", ""},
      {"YWJj", "abc"},
      {"YW Jj\n", "abc"},
      {"YWI=", "ab"},
      {"YQ==", "a"},
      {"Zm9v\r\nYmFy", "foobar"},
      {"YWJ", std::nullopt},          // not a multiple of four
      {"YQ==YWJj", std::nullopt},     // padding before the last group
      {"YWJ=YWJj", std::nullopt},
      {"YW=j", std::nullopt},         // third "=" needs a fourth
      {"Y===", std::nullopt},
      {"====", std::nullopt},
      {"YW\vJj", std::nullopt},       // a vertical tab is not skipped
      {"YW-j", std::nullopt},         // URL-safe alphabet is not ours
      {"YR==", "a"},                  // leftover low bits are ignored
  };
  for (const Case& c : cases) {
    const auto got = media::base64::decode(c.in);
    if (!c.out) {
      EXPECT_FALSE(got.has_value()) << c.in;
    } else {
      // ASSERT leaves the test here, so the empty optional is not dereferenced below.
      ASSERT_TRUE(got.has_value()) << c.in;
      EXPECT_EQ(std::string(got->begin(), got->end()), *c.out) << c.in;
    }
  }
  const Bytes all = counting(256);
  // The encoded text has five lines (four of 57 bytes and one of 28), so this also shows that
  // decode() skips the newlines encode_mime() puts in.
  EXPECT_EQ(media::base64::decode(media::base64::encode_mime(all)), all);
}

TEST(DataUri, Decode) {
  struct Case {
    const char* uri;
    std::optional<std::pair<std::string, std::string>> out;
  };
  // A missing type becomes text/plain, other parameters are dropped, and the type keeps its letter
  // case. The scheme and the "base64" marker must be lower case. With "x,YWJj" as payload the
  // second comma is not in the alphabet, so the decode fails.
  const Case cases[] = {
      {"data:image/png;base64,iVBORw0KGgo=", std::pair<std::string, std::string>{"image/png", "\x89PNG\r\n\x1a\n"}},
      {"data:;base64,YWJj", std::pair<std::string, std::string>{"text/plain", "abc"}},
      {"data:image/svg+xml;charset=utf-8;base64,PHN2Zz4=",
       std::pair<std::string, std::string>{"image/svg+xml", "<svg>"}},
      {"data:Image/PNG;base64,YWJj", std::pair<std::string, std::string>{"Image/PNG", "abc"}},
      {"data:;charset=x;base64,YWJj", std::pair<std::string, std::string>{"text/plain", "abc"}},
      {"data:a/b;base64,", std::pair<std::string, std::string>{"a/b", ""}},
      {"data:a/b;base64,x,YWJj", std::nullopt},  // only the first comma separates
      {"data:,abc", std::nullopt},
      {"data:text/plain,abc", std::nullopt},
      {"DATA:image/png;base64,AAAA", std::nullopt},
      {"data:image/png;BASE64,AAAA", std::nullopt},
      {"data:image/png;base64", std::nullopt},
      {"data:image/png;base64,AAA", std::nullopt},
      {"http://x/y.png", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = media::decode_data_uri(c.uri);
    if (!c.out) {
      EXPECT_FALSE(got.has_value()) << c.uri;
    } else {
      ASSERT_TRUE(got.has_value()) << c.uri;
      EXPECT_EQ(got->first, c.out->first) << c.uri;
      EXPECT_EQ(std::string(got->second.begin(), got->second.end()), c.out->second) << c.uri;
    }
  }
}

TEST(MimeTables, ExtensionForMime) {
  // Known types match exactly, case included: "image/jpeg" gives "jpg", while "IMAGE/JPEG" falls
  // through to its own subtype in lower case, "jpeg". The fallback takes what follows the last
  // slash, up to the first plus, so "a/b/c+d+e" gives "c".
  const std::pair<const char*, const char*> cases[] = {
      {"image/png", "png"},          {"image/jpeg", "jpg"},          {"image/gif", "gif"},
      {"image/svg+xml", "svg"},      {"application/pdf", "pdf"},     {"image/webp", "webp"},
      {"application/xhtml+xml", "xhtml"}, {"png", "png"},            {"IMAGE/PNG", "png"},
      {"IMAGE/JPEG", "jpeg"},        {"text/plain", "plain"},        {"a/b/c+d+e", "c"},
      {"", ""},                      {"image/", ""},
  };
  for (const auto& [mime, ext] : cases) EXPECT_EQ(media::extension_for_mime(mime), ext) << mime;
}

TEST(MimeTables, ImageMimeForExtension) {
  // Only the text after the last dot of the last path component counts, compared whole and without
  // regard to ASCII case. A dot in a directory name does not count, and neither "a.pngs" nor
  // "a.pn" passes as png.
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"pics/Photo.JPG", "image/jpeg"}, {"a.jpeg", "image/jpeg"}, {"a.png", "image/png"},
      {"a.gif", "image/gif"},           {"a.bmp", "image/bmp"},   {"a.TIF", "image/tiff"},
      {"a.tiff", "image/tiff"},         {"x.SVG", "image/svg+xml"}, {"a.webp", "image/webp"},
      {"archive.tar.gz", std::nullopt}, {"noext", std::nullopt},  {"trailing.", std::nullopt},
      {"dir.png/file", std::nullopt},   {"a.pngs", std::nullopt}, {"a.pn", std::nullopt},
      {"v1.2/img.Png", "image/png"},    {".png", "image/png"},    {"a.p\xC3\xA9g", std::nullopt},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(media::image_mime_for_extension(path), mime) << path;
}

// The name is the SHA-1 of the bytes in hex, a dot, and extension_for_mime() of the type. Equal
// bytes under two types therefore share a stem but not a name, as the two "abc" cases show.
TEST(MediaNames, ContentAddressed) {
  EXPECT_EQ(media::content_addressed_name("image/png", bytes_of("abc")),
            "a9993e364706816aba3e25717850c26c9cd0d89d.png");
  EXPECT_EQ(media::content_addressed_name("image/jpeg", Bytes{}), "da39a3ee5e6b4b0d3255bfef95601890afd80709.jpg");
  EXPECT_EQ(media::content_addressed_name("application/xhtml+xml", bytes_of("abc")),
            "a9993e364706816aba3e25717850c26c9cd0d89d.xhtml");
}

TEST(MediaBag, InsertGetContains) {
  media::MediaBag bag;
  EXPECT_TRUE(bag.empty());
  EXPECT_EQ(bag.get("a.png"), nullptr);
  EXPECT_FALSE(bag.contains("a.png"));
  bag.insert("b.png", "image/png", bytes_of("one"));
  // A missing type stays missing: the bag does not derive one from the ".png" of the path.
  bag.insert("a.png", std::nullopt, bytes_of("two"));
  // Inserting under an existing path replaces both type and bytes, so the size stays at two.
  bag.insert("b.png", "image/jpeg", bytes_of("three"));
  EXPECT_EQ(bag.size(), 2u);
  EXPECT_TRUE(bag.contains("b.png"));
  ASSERT_NE(bag.get("b.png"), nullptr);
  EXPECT_EQ(bag.get("b.png")->mime, "image/jpeg");
  EXPECT_EQ(bag.get("b.png")->bytes, bytes_of("three"));
  EXPECT_EQ(bag.get("a.png")->mime, std::nullopt);
  EXPECT_FALSE(bag.contains("B.png"));  // exact, byte-for-byte
  EXPECT_FALSE(bag.contains("./a.png"));
  std::vector<std::string> order;
  // Items come in path order, not in insertion order: "b.png" went in first but is listed second.
  for (const auto& [path, item] : bag.items()) order.push_back(path);
  EXPECT_EQ(order, (std::vector<std::string>{"a.png", "b.png"}));
}

}  // namespace test_media
