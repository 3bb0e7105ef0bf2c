// The readers alone, without a writer: best time of a few reads of each file and the peak memory
// of one read in a fresh child process. The format comes from the file's extension (.docx, .odt,
// .epub, .html, .md, .xml for DocBook, .opml). A benchmark, not a test: it checks nothing.
//
//   build/dev/bench/readers/zurezor_reader_bench [--repeat 3] FILE...
//
// Speed is MB of input per second; memory is the peak resident size during the read above the
// size before it (VmHWM after a reset through /proc/self/clear_refs), in MB per MB of input.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ast/tree_memory.hpp"
#include "core/options.hpp"
#include "pipeline/pipeline.hpp"

namespace {

std::string format_of(std::string_view path) {
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  if (ext == "md") return "markdown";
  if (ext == "xml") return "docbook";
  return std::string(ext);
}

long status_kb(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long value = 0;
  std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0 && line[n] == ':') value = std::strtol(line + n + 1, nullptr, 10);
  std::fclose(f);
  return value;
}

void read_once(const std::string& fmt, const std::vector<std::uint8_t>& data) {
  // As a conversion reads: with the memory for trees that convert() opens.
  brenk_ast::ast::tree_memory::Session session;
  brenk_core::ReaderOptions options;
  auto result = brenk::read_document(fmt, brenk_core::Bytes(data.data(), data.size()), options);
  if (result.first.blocks.empty()) std::fprintf(stderr, "(no blocks)\n");
}

// The peak resident memory of one read in a child, in bytes.
double child_peak(const std::string& fmt, const std::vector<std::uint8_t>& data) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    long before = status_kb("VmRSS");
    read_once(fmt, data);
    long peak = status_kb("VmHWM") - before;
    (void)!write(fds[1], &peak, sizeof peak);
    _exit(0);
  }
  close(fds[1]);
  long peak = 0;
  (void)!read(fds[0], &peak, sizeof peak);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return static_cast<double>(peak) * 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::atoi(argv[++i]);
    else files.emplace_back(argv[i]);
  }
  std::printf("%-48s %8s %9s %9s %12s\n", "file", "MB", "s", "MB/s", "peak MB/MB");
  // Every peak is taken before this process reads anything: memory it freed and kept would
  // otherwise serve the children's reads without raising their peaks.
  std::vector<std::vector<std::uint8_t>> inputs;
  std::vector<double> peaks;
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    inputs.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  for (std::size_t i = 0; i < files.size(); ++i) peaks.push_back(child_peak(format_of(files[i]), inputs[i]) / 1e6);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    const std::vector<std::uint8_t>& data = inputs[i];
    std::string fmt = format_of(path);
    double mb = static_cast<double>(data.size()) / 1e6;
    double peak = peaks[i];
    double best = 1e30;
    for (int r = 0; r < repeat; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      read_once(fmt, data);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::string name = path.size() > 48 ? "..." + path.substr(path.size() - 45) : path;
    std::printf("%-48s %8.2f %9.3f %9.1f %12.1f\n", name.c_str(), mb, best, mb / best, peak / mb);
  }
  return 0;
}
