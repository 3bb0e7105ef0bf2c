#include "base/text/kept_buffer.hpp"

#include <mutex>
#include <utility>

namespace brenk_base::kept_buffer {

namespace {

std::mutex g_lock;
// Never destroyed: a buffer kept at exit goes with the process.
std::string& kept() {
  static std::string* s = new std::string();
  return *s;
}

}  // namespace

std::string take(std::size_t room) {
  if (room < kKeptFrom || room > kMaxKept) return {};
  std::string out;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (kept().capacity() < room) return {};
    out.swap(kept());
  }
  out.clear();
  return out;
}

void give_back(std::string&& text) noexcept {
  const std::size_t room = text.capacity();
  if (room < kKeptFrom || room > kMaxKept) return;
  std::string old;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // The larger buffer stays: it serves every call the smaller one would.
    if (kept().capacity() >= room) return;
    old.swap(kept());
    kept().swap(text);
  }
  text.clear();
  // `old` goes here, out of the lock.
}

std::size_t kept_room() noexcept {
  std::lock_guard<std::mutex> hold(g_lock);
  return kept().capacity() > 15 ? kept().capacity() : 0;
}

void drop() noexcept {
  std::string old;
  std::lock_guard<std::mutex> hold(g_lock);
  old.swap(kept());
}

}  // namespace brenk_base::kept_buffer
