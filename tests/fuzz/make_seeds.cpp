// Writes the fuzz target's seed corpus: scripted games recorded as event streams (each checked
// to replay to the same game), and a few streams of edge input.
// Usage: zephorandule_fuzz_seeds DIR
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/autoplay.h"
#include "fuzz/event_host.h"
#include "fuzz/runner.h"

namespace {

using zp::fuzz::EventHost;
using Kind = EventHost::Kind;

// Made absolute by main before EnterEmptyDirectory changes the working directory; a relative DIR
// would otherwise end up inside the temporary directory, which is deleted at exit.
std::filesystem::path g_out;
int g_written = 0;

void Write(const std::string& name, const std::vector<EventHost::Event>& events) {
  const std::vector<uint8_t> bytes = EventHost::Encode(events);
  // Binary mode, because a text stream on Windows would turn each byte 10 into the pair 13, 10 and
  // spoil the encoding.
  std::ofstream(g_out / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  ++g_written;
}

bool Same(const std::vector<EventHost::Event>& a, const std::vector<EventHost::Event>& b) {
  return a == b;
}

// Plays a recorded game; the recording must decode to itself and replay to the same run.
bool Recorded(const std::string& name, uint64_t seed, int games, zp::fuzz::PlayStyle style,
              uint64_t time_of_day_ms) {
  // The only event scripted beforehand; the player adds the others as the run goes. The host
  // counts in microseconds, hence the factor: 45,296,789 ms becomes 45,296,789,000 us, the time
  // 12:34:56.789.
  EventHost host({EventHost::Event::TimeOfDay(0, time_of_day_ms * 1000)});
  zp::fuzz::AutoPlayer player(seed, games, style);
  host.on_idle = [&player](EventHost& h) { player(h); };
  host.EndAt(6ull * 3600 * 1000000);
  const zp::fuzz::RunStats played = zp::fuzz::RunProgramOn(host, 1);
  const std::vector<uint8_t> bytes = EventHost::Encode(host.events());
  if (!Same(EventHost::Decode(bytes.data(), bytes.size()), host.events())) {
    std::fprintf(stderr, "seed %s: the recording does not decode to itself\n", name.c_str());
    return false;
  }
  // This host gets neither a player nor an end time, so the replay depends on the decoded events
  // alone.
  EventHost again(EventHost::Decode(bytes.data(), bytes.size()));
  const zp::fuzz::RunStats replayed = zp::fuzz::RunProgramOn(again, 1);
  // The poll count is the finest of the three measures: a replay may set up the same number of
  // games and still drift in its timing.
  if (replayed.games != played.games || replayed.polls != played.polls ||
      replayed.reports != played.reports) {
    std::fprintf(stderr, "seed %s: the replay differs (games %d/%d, polls %llu/%llu)\n",
                 name.c_str(), replayed.games, played.games,
                 static_cast<unsigned long long>(replayed.polls),
                 static_cast<unsigned long long>(played.polls));
    return false;
  }
  // Reached only after both checks, so a recording that fails leaves no file and is not counted in
  // g_written.
  Write(name, host.events());
  std::printf("%s: %d games, %zu events, %zu bytes\n", name.c_str(), played.games,
              host.events().size(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 64;
  }
  g_out = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(g_out);
  zp::fuzz::EnterEmptyDirectory();
  bool ok = true;
  zp::fuzz::PlayStyle plain;
  plain.miss_click = plain.wrong_hole = plain.stray_key = 0;
  // The &= does not short-circuit: after a failed recording the later ones are still made, and
  // only the exit status tells of it.
  ok &= Recorded("game_plain", 1, 1, plain, 45'296'789);
  ok &= Recorded("game_two", 2, 2, {}, 3'600'000);
  // The style's values are given by position, so they depend on the order of PlayStyle's fields.
  // The clock starts at 23:59:59, one second before midnight.
  ok &= Recorded("game_strays", 3, 1, {0.3, 0.3, 0.3, 0.5, 0, 0}, 86'399'000);
  zp::fuzz::PlayStyle idle;
  idle.idle = 0.3;
  ok &= Recorded("game_timeouts", 4, 1, idle, 0);
  zp::fuzz::PlayStyle early;
  early.early_esc = 0.1;
  for (uint64_t s = 5; s < 9; ++s)
    ok &= Recorded("game_early_esc_" + std::to_string(s), s, 3, early, s * 1'000'000);

  // Edge input: motion far outside the screen, every button, every key, clock jumps.
  std::vector<EventHost::Event> edge;
  // Each event below adds its step to t before using it, which keeps the stream in time order: the
  // first move is at 1,220,000 us, the sixth at 1,320,000.
  uint64_t t = 1'200'000;
  for (const auto& p : std::vector<std::pair<int, int>>{{INT_MIN, INT_MIN},
                                                        {INT_MAX, INT_MAX},
                                                        {-1, 480},
                                                        {640, -1},
                                                        {32767, -32768},
                                                        {320, 240}}) {
    edge.push_back(EventHost::Event::Move(t += 20'000, p.first, p.second));
  }
  for (int b : {-128, -1, 0, 1, 2, 127}) {
    edge.push_back(EventHost::Event::Button(t += 10'000, b, true));
    edge.push_back(EventHost::Event::Button(t += 10'000, b, false));
  }
  for (int k = 0; k < 256; k += 7)
    edge.push_back(EventHost::Event::Key(t += 1'000, static_cast<uint8_t>(k == 27 ? 28 : k),
                                         static_cast<uint8_t>(255 - k)));
  // Shares its time with the last key, as t is not advanced: the clock leaps an hour between two
  // events of one instant.
  edge.push_back(EventHost::Event::ClockJump(t, 3600ull * 1000000));
  // In microseconds, unlike Recorded's argument: 23:59:59.999, a millisecond before midnight.
  edge.push_back(EventHost::Event::TimeOfDay(t += 5'000, 86'399'999'000));
  edge.push_back(EventHost::Event::Idle(t += 70'000'000));
  // Esc, then another key half a second later, so that the stream can end through the report and
  // its key.
  edge.push_back(EventHost::Event::Key(t += 10'000, 27, 1));
  edge.push_back(EventHost::Event::Key(t += 500'000, 'k', 0));
  Write("edge_input", edge);
  // A flood: 5,000 moves and 3,000 clicks in one burst.
  std::vector<EventHost::Event> flood;
  // One timestamp for all. x runs from -30 to 669 and y from -30 to 509, so the pointer also
  // passes a little beyond each screen edge.
  for (int i = 0; i < 5000; ++i)
    flood.push_back(EventHost::Event::Move(1'500'000, (i * 37) % 700 - 30, (i * 53) % 540 - 30));
  // Goes in fours: i = 0 and 1 press buttons 0 and 1, i = 2 and 3 release them. As 3,000 is a
  // multiple of four, both end released.
  for (int i = 0; i < 3000; ++i)
    flood.push_back(EventHost::Event::Button(1'600'000, i % 2, (i / 2) % 2 == 0));
  Write("flood", flood);
  std::printf("%d seeds in %s\n", g_written, g_out.c_str());
  return ok ? 0 : 1;
}
