// The window's timing log (ZEPHORANDULE_TIMING_LOG): its lines kept in memory and written a few
// times a second, so that the meter costs the game no write at every present; plain code.
#pragma once
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace zp {

// A log file of lines. A line added with `at_once` is written at once with every line before it
// (the first present, which a meter waits for); the others are kept and written together once
// the oldest of them is kWriteEveryUs old (the host's polls and waits see to it: WriteIfDue,
// SleepLimitMs), once kMaxKeptBytes are kept, or at Flush (before an exec) and Close. Times are
// the host's microseconds, never decreasing. Every call is a no-op while no file is open.
class TimingLog {
 public:
  static constexpr uint64_t kWriteEveryUs = 250'000;
  static constexpr size_t kMaxKeptBytes = 16384;  // written at once beyond

  TimingLog() = default;
  TimingLog(const TimingLog&) = delete;
  TimingLog& operator=(const TimingLog&) = delete;
  ~TimingLog() { Close(); }

  // Opens (truncates) `path`, close-on-exec; false when it cannot be opened.
  bool Open(const char* path) {
    Close();
    file_ = std::fopen(path, "we");  // close-on-exec: the launcher does not inherit it
    return file_ != nullptr;
  }
  bool open() const { return file_ != nullptr; }

  // Adds `line` (its newline included) at `now_us`; written now with what is kept when `at_once`.
  void Add(const char* line, uint64_t now_us, bool at_once = false) {
    if (file_ == nullptr) return;
    if (kept_.empty()) first_kept_us_ = now_us;
    kept_ += line;
    if (at_once || kept_.size() >= kMaxKeptBytes) Write();
  }
  // Adds the line "`word` n1 n2 ...", each number in decimal after one space, as Add does; no
  // formatting through printf (this is at every present).
  void AddNumbers(const char* word, std::initializer_list<long long> numbers, uint64_t now_us,
                  bool at_once = false) {
    if (file_ == nullptr) return;
    char line[256];
    char* at = line;
    char* const end = line + sizeof line - 1;  // room for the newline
    for (const char* w = word; *w != '\0' && at < end; ++w) *at++ = *w;
    for (const long long n : numbers) {
      if (end - at < 22) break;  // a space and the longest number
      *at++ = ' ';
      at = std::to_chars(at, end, n).ptr;
    }
    *at++ = '\n';
    *at = '\0';
    Add(line, now_us, at_once);
  }
  // At `now_us` (at a poll, which a program that never sleeps makes too): writes what is kept
  // when it is due; true when it did.
  bool WriteIfDue(uint64_t now_us) {
    if (kept_.empty() || now_us - first_kept_us_ < kWriteEveryUs) return false;
    Write();
    return true;
  }
  // Before the host sleeps at `now_us` for at most `timeout_ms` (-1: no limit): writes what is
  // kept when it is due, and returns the timeout that wakes the host when the rest falls due.
  int SleepLimitMs(uint64_t now_us, int timeout_ms) {
    if (kept_.empty() || WriteIfDue(now_us)) return timeout_ms;
    const uint64_t due_us = first_kept_us_ + kWriteEveryUs;
    const int left_ms = static_cast<int>((due_us - now_us + 999) / 1000);
    return timeout_ms < 0 ? left_ms : std::min(timeout_ms, left_ms);
  }
  // Writes what is kept now.
  void Flush() {
    if (file_ != nullptr && !kept_.empty()) Write();
  }
  // Writes what is kept and closes the file.
  void Close() {
    if (file_ == nullptr) return;
    Flush();
    std::fclose(file_);
    file_ = nullptr;
  }
  // Lines kept, not written yet (for tests).
  const std::string& kept() const { return kept_; }

 private:
  void Write() {
    std::fwrite(kept_.data(), 1, kept_.size(), file_);
    std::fflush(file_);
    kept_.clear();
  }

  std::FILE* file_ = nullptr;
  std::string kept_;
  uint64_t first_kept_us_ = 0;
};

}  // namespace zp
