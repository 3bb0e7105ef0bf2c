// Feeds each seed under CORPUS/<target>/ to that target's entry point once, as libFuzzer's
// -runs=0 does: fuzz_replay CORPUS [TARGET...]. A target stops the program on a finding (and the
// sanitizers on a memory error); the seed being run is named first, so the report can be placed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#define ZZ_TARGET(name) extern "C" int zz_fuzz_##name(const std::uint8_t* data, std::size_t size);
#include "targets.inc"
#undef ZZ_TARGET

namespace {

struct Target {
  std::string_view name;
  int (*run)(const std::uint8_t*, std::size_t);
};

constexpr Target kTargets[] = {
#define ZZ_TARGET(name) {#name, zz_fuzz_##name},
#include "targets.inc"
#undef ZZ_TARGET
};

const Target* find_target(std::string_view name) {
  for (const auto& t : kTargets)
    if (t.name == name) return &t;
  return nullptr;
}

bool read_file(const std::filesystem::path& path, std::vector<char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS [TARGET...]\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path corpus = argv[1];
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) names.emplace_back(argv[i]);
  if (names.empty()) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(corpus, ec))
      if (entry.is_directory()) names.push_back(entry.path().filename().string());
    if (ec) {
      std::fprintf(stderr, "cannot read %s: %s\n", corpus.c_str(), ec.message().c_str());
      return 2;
    }
    std::sort(names.begin(), names.end());
  }
  std::size_t seeds = 0;
  for (const auto& name : names) {
    const Target* target = find_target(name);
    if (!target) {
      std::fprintf(stderr, "no fuzz target %s\n", name.c_str());
      return 2;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(corpus / name))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::vector<char> bytes;
      if (!read_file(file, bytes)) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 2;
      }
      std::printf("%.*s %s\n", static_cast<int>(target->name.size()), target->name.data(), file.filename().c_str());
      std::fflush(stdout);
      // A buffer of exactly the seed's size, so a read past its end is caught.
      std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
      if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
      target->run(data.get(), bytes.size());
      ++seeds;
    }
  }
  std::printf("%zu seeds replayed, no finding\n", seeds);
  return 0;
}
