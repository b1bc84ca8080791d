// Bursts against spread input: scripts made from the campaign player's play, played both ways.
#include "fuzz/bursts.h"

#include <algorithm>
#include <sstream>

#include "game/game.h"
#include "game/pieces.h"
#include "platform/machine.h"
#include "shared/pointer.h"

namespace zp::fuzz {
namespace {

// Lets a seeded player drive the program once to record a script, then replays that fixed list of
// events twice, with each burst at one moment and with one event per wait. Each replay yields a
// trace of the game's moments, a full state at each launch's end and a tally of the situations
// met, and the comparison turns what differs into text. The game's variables are globals and the
// machine is reached through TheMachine, so the runs must follow one another and cannot overlap.
constexpr uint64_t kMs = 1000;
constexpr uint64_t kDayUs = 86400ull * 1000000;

// Advances the caller's state and returns a mixed copy of it, so the same starting state gives the
// same sequence of numbers.
uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// FNV-1a over 64 bits. Values go in low byte first, whatever the byte order of the host, and the
// order of the Add calls changes the result.
struct Hash {
  uint64_t h = 0xcbf29ce484222325ull;
  void Add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ull;
    }
  }
};

// The piece carried now, 0 for none: the pointer is confined to its ranges while it is.
int Carried(const MouseDriver& d) {
  // A piece with h 20 would confine x to 20..627. Where two pieces share the same h, the lower
  // number is returned.
  for (int k = 1; k <= 6; ++k)
    if (d.minX() == Pieces[k].h && d.maxX() == 647 - Pieces[k].h) return k;
  return 0;
}

// One burst of a script: its time, and what of it a situation depends on.
struct Burst {
  uint64_t at_us = 0;
  bool esc = false;
  int downs = 0;
};
// Groups neighbouring input events of equal time, so the script must be in time order. Other kinds
// are skipped and do not split a burst; releases are not counted in downs.
std::vector<Burst> BurstsOf(const std::vector<EventHost::Event>& script) {
  std::vector<Burst> bursts;
  for (const EventHost::Event& e : script) {
    if (e.kind != EventHost::Kind::kInput) continue;
    if (bursts.empty() || bursts.back().at_us != e.at_us) bursts.push_back({e.at_us, false, 0});
    if (e.input.kind == InputEvent::Kind::kKey && e.input.key.ascii == 27) bursts.back().esc = true;
    if (e.input.kind == InputEvent::Kind::kButton && e.input.down) ++bursts.back().downs;
  }
  return bursts;
}

// Fills a plain value without allocating, which lets the poll hook call it while the heap is
// watched.
Moment MomentOf(Machine& m, uint8_t kind = 0) {
  Moment t;
  t.kind = kind;
  t.graphics = m.display().mode() == DisplayMode::kGraphics;
  t.placed = Placed;
  t.quit = QuitFlag;
  t.title = TitleColour;
  // An x of 1000 marks a lifted piece, and piece k sets bit k - 1: pieces 1 and 3 lifted give 5.
  for (int k = 1; k <= 6; ++k)
    if (PieceX[k] == 1000) t.lifted = static_cast<uint8_t>(t.lifted | 1 << (k - 1));
  t.code = m.bios().Peek(0x40, 0xF0);
  return t;
}

}  // namespace

std::string MomentText(const Moment& t) {
  std::ostringstream s;
  if (t.kind == 1) s << "end ";
  // Returns a fixed text, since the other fields of a finding's moment are left at their defaults.
  if (t.kind == 2) return "a finding";
  s << (t.graphics ? 'G' : 'T') << " placed " << t.placed << " lifted";
  for (int k = 1; k <= 6; ++k) s << ((t.lifted >> (k - 1)) & 1);
  s << " quit " << t.quit << " code " << int(t.code) << " title " << t.title;
  return s.str();
}

const char* SituationName(Situation s) {
  switch (s) {
    case Situation::kTitle:
      return "title";
    case Situation::kBoard:
      return "board";
    case Situation::kCarrying:
      return "carrying";
    case Situation::kDrop:
      return "a drop with a second press";
    case Situation::kPause:
      return "a pause";
    case Situation::kFace:
      return "the face";
    case Situation::kReport:
      return "the report's key wait";
    case Situation::kEsc:
      return "Esc";
  }
  return "?";
}

GameState CurrentState(Machine& m) {
  GameState s;
  // The order must match kVariables in Difference. These 15 values and the 12 piece coordinates
  // fill 27 of the 30 slots; the last three stay zero in every state.
  const int16_t vars[] = {Placed,     QuitFlag,    MouseX,      MouseY,      OldX,
                          OldY,       TitleColour, BoardColour, PieceColour, Colours[1],
                          Colours[2], Colours[3],  Colours[4],  Colours[5],  Colours[6]};
  size_t i = 0;
  for (int16_t v : vars) s.variables[i++] = v;
  for (int k = 1; k <= 6; ++k) {
    s.variables[i++] = PieceX[k];
    s.variables[i++] = PieceY[k];
  }
  const Display& d = m.display();
  Hash h;
  h.Add(static_cast<uint64_t>(d.mode()));
  const uint8_t* mem = d.memory();
  // Packs eight bytes into each Add. kDisplayBytes must be a multiple of eight, because each step
  // reads eight whole bytes.
  for (int b = 0; b < kDisplayBytes; b += 8) {
    uint64_t word = 0;
    for (int j = 0; j < 8; ++j) word |= static_cast<uint64_t>(mem[b + j]) << (8 * j);
    h.Add(word);
  }
  for (int row = 1; row <= kTextRows; ++row)
    for (int col = 1; col <= kTextColumns; ++col)
      h.Add(static_cast<uint64_t>(d.cell(row, col).ch) << 8 | d.cell(row, col).attr);
  h.Add(static_cast<uint64_t>(d.cursorRow()) << 8 | static_cast<uint64_t>(d.cursorColumn()));
  s.display_hash = h.h;
  const MouseDriver& mouse = m.mouse();
  s.driver = {mouse.x(),
              mouse.y(),
              mouse.visibility(),
              mouse.minX(),
              mouse.maxX(),
              mouse.minY(),
              mouse.maxY(),
              mouse.pendingPresses(0),
              mouse.pendingPresses(1),
              mouse.held(0) ? 1 : 0,
              mouse.held(1) ? 1 : 0,
              mouse.hotSpotX() << 8 | mouse.hotSpotY()};
  for (int k = 0; k < m.keyboard().size(); ++k) s.keys.push_back(m.keyboard().at(k));
  s.timer_armed = m.timerArmed();
  // The tick of a timer that is not armed is recorded as 0, so a leftover value cannot count as a
  // difference.
  s.timer_expiry_tick = s.timer_armed ? m.timerExpiryTick() : 0;
  s.launcher_code = m.bios().Peek(0x40, 0xF0);
  return s;
}

// Names each differing field with the value from a first and b second; equal states give an empty
// string. A field added to GameState needs a line here, or a mismatch in it would be reported
// without a name.
std::string Difference(const GameState& a, const GameState& b) {
  std::ostringstream s;
  static const char* const kVariables[] = {
      "Placed",     "QuitFlag",    "MouseX",      "MouseY",      "OldX",
      "OldY",       "TitleColour", "BoardColour", "PieceColour", "Colours(1)",
      "Colours(2)", "Colours(3)",  "Colours(4)",  "Colours(5)",  "Colours(6)"};
  for (size_t i = 0; i < a.variables.size(); ++i) {
    if (a.variables[i] == b.variables[i]) continue;
    // From slot 15 on, x and y alternate: slot 15 is PieceX(1), slot 16 PieceY(1) and slot 26
    // PieceY(6).
    if (i < 15)
      s << kVariables[i];
    else
      s << (i % 2 == 1 ? "PieceX(" : "PieceY(") << (i - 13) / 2 << ")";
    s << " " << a.variables[i] << " / " << b.variables[i] << "; ";
  }
  static const char* const kDriver[] = {
      "x",          "y",       "visibility",   "min x",         "max x",
      "min y",      "max y",   "left presses", "right presses", "left held",
      "right held", "hot spot"};
  for (size_t i = 0; i < a.driver.size(); ++i)
    if (a.driver[i] != b.driver[i])
      s << "driver " << kDriver[i] << " " << a.driver[i] << " / " << b.driver[i] << "; ";
  if (a.display_hash != b.display_hash) s << "the screen; ";
  // The contents are compared but only the counts are printed, so "2 / 2" means two different
  // pairs of keys.
  if (a.keys != b.keys) s << "keys waiting " << a.keys.size() << " / " << b.keys.size() << "; ";
  if (a.timer_armed != b.timer_armed || a.timer_expiry_tick != b.timer_expiry_tick)
    s << "timer " << a.timer_armed << "@" << a.timer_expiry_tick << " / " << b.timer_armed << "@"
      << b.timer_expiry_tick << "; ";
  if (a.launcher_code != b.launcher_code) s << "launcher code; ";
  return s.str();
}

namespace {

// Plays in bursts: each time the program waits with nothing left to read, it looks at the game
// and puts a burst of one to four actions at one moment, each action planned on what the ones
// before it in the burst will have done (the piece then carried, the pieces then placed).
class BurstPlayer {
 public:
  explicit BurstPlayer(uint64_t seed) : rng_(seed * 0x9E3779B97F4A7C15ull + 11) {}

  // Reads the real game into the model before each burst, so a wrong guess about what an earlier
  // action did lasts no longer than its own burst.
  void operator()(EventHost& h) {
    if (++bursts_ > 80) return;  // enough: the run ends once the program waits for ever
    Machine& m = TheMachine();
    const Display& d = m.display();
    // The next burst comes 20 to 299 ms from now, or in 2 percent of cases after 61 seconds.
    uint64_t gap = static_cast<uint64_t>(20 + below(280)) * kMs;
    if (chance(2)) gap = 61'000 * kMs;  // hands off the mouse: a wait times out
    at_ = h.now() + gap;
    // The model the actions are planned on.
    report_ = m.bios().Peek(0x40, 0xF0) == 9;
    title_ = d.mode() != DisplayMode::kGraphics;
    carried_ = Carried(m.mouse());
    placed_ = Placed;
    for (int k = 1; k <= 6; ++k) lying_[k] = PieceX[k] != 1000;
    // A board counts as finished when Placed has been seen at 6 and is later found below it in
    // graphics mode. Remembering the 6 keeps one board from being counted at several waits.
    if (Placed == 6) {
      seen_six_ = true;
    } else if (seen_six_ && !title_) {  // the face was reached: a new board
      seen_six_ = false;
      ++boards_;
    }
    const int actions = 1 + below(4);
    for (int i = 0; i < actions && !ended_ && !burst_over_; ++i) act(h);
    // Cleared for the next call, which may still have to send the report's key.
    burst_over_ = false;
  }

 private:
  uint64_t next() { return SplitMix(rng_); }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  void move(EventHost& h, int x, int y) { h.Add(EventHost::Event::Move(at_, x, y)); }
  void click(EventHost& h) {
    const int button = chance(30) ? 1 : 0;
    h.Add(EventHost::Event::Button(at_, button, true));
    h.Add(EventHost::Event::Button(at_, button, false));
  }
  void key(EventHost& h, uint8_t ascii, uint8_t scan) {
    h.Add(EventHost::Event::Key(at_, ascii, scan));
  }
  void strayKey(EventHost& h) {
    static constexpr uint8_t kKeys[][2] = {
        {'a', 0x1E}, {0, 0x48}, {0, 0x3B}, {13, 0x1C}, {' ', 0x39}};
    const auto& k = kKeys[below(5)];
    key(h, k[0], k[1]);
  }
  // Setting report_ at once makes the next action the report's key. If the burst stops here
  // instead, the next one finds the report through the communication byte.
  void esc(EventHost& h) {
    key(h, 27, 0x01);
    report_ = true;
    burst_over_ = chance(50);  // the report's key in this burst, or in the next
  }

  // Adds one action, which may be several events, for the first state that applies, and updates
  // the model for the next. The order matters: a waiting report comes before all else, and six
  // placed pieces before carrying or lifting.
  void act(EventHost& h) {
    if (report_) {  // the report waits for a key; that key ends the run
      key(h, 'k', 0x25);
      ended_ = true;
      return;
    }
    // Ends the game early in 1 percent of actions, and for certain once two boards are finished
    // and the title is not showing.
    if (chance(1) || (boards_ >= 2 && !title_)) return esc(h);
    if (title_) {  // any movement starts a game; its layout is not known before it is drawn
      if (chance(15)) strayKey(h);
      move(h, 60 + below(520), 60 + below(360));
      title_ = false;
      placed_ = 0;
      carried_ = 0;
      // With nothing known to be lying, further actions in this burst fall through to moves and
      // clicks on the floor, or to stray keys and Esc.
      for (int k = 1; k <= 6; ++k) lying_[k] = false;  // planned again at the next burst
      return;
    }
    if (chance(8)) return strayKey(h);
    if (placed_ == 6) {  // the pause, then the face: moves outside it, then into it
      // These moves land at x 220..419 and y 330..429, below the face; the one after them lands at
      // x 275..364 and y 195..284.
      if (chance(35)) {
        move(h, 320 + below(200) - 100, 330 + below(100));
        return;
      }
      move(h, 320 - 45 + below(90), 240 - 45 + below(90));
      placed_ = 0;
      carried_ = 0;
      for (int k = 1; k <= 6; ++k) lying_[k] = false;  // a new layout comes
      return;
    }
    if (carried_ != 0) {  // over its hole (now and then another one, or a step short), click
      // The random pick can be the carried piece again, so the right hole is aimed at in 87.5
      // percent of cases; with the jitter, about 70 percent of clicks are planned as drops.
      int target = chance(85) ? carried_ : 1 + below(6);
      const int jitter = chance(80) ? 0 : 30;
      const int x = Pieces[target].hx + below(5) + jitter, y = HoleY + below(5);
      if (chance(50)) move(h, (x + 320) / 2, (y + 300) / 2);  // a step on the way
      move(h, x, y);
      click(h);
      // Only a click aimed at the right hole without jitter is planned as a drop. After any other
      // the model keeps the piece in hand, and the next burst reads what really happened.
      if (target == carried_ && jitter == 0) {
        lying_[carried_] = false;
        carried_ = 0;
        ++placed_;
        if (chance(30)) {  // a second press right after the drop, now and then after a move
          if (chance(50)) move(h, x + below(9) - 4, y + below(9) - 4);
          click(h);
        }
      }
      return;
    }
    int left[6], n = 0;
    for (int k = 1; k <= 6; ++k)
      if (lying_[k]) left[n++] = k;
    if (n == 0 || chance(12)) {  // a click on the floor, or a move alone
      move(h, below(640), 170 + below(310));
      if (chance(60)) click(h);
      return;
    }
    const int k = left[below(n)];
    const int reach = static_cast<int>(Pieces[k].r) / 2;
    // Aims within half of r around the piece: an r of 31 gives offsets of -15 to 15. PieceX is
    // current here, because lying_ was filled from it in this same call and the planning itself
    // does not run the game.
    move(h, PieceX[k] - reach + below(2 * reach + 1), PieceY[k] - reach + below(2 * reach + 1));
    click(h);
    carried_ = k;
    if (chance(40)) move(h, PieceX[k] + below(60) - 30, PieceY[k] + below(60) - 30);  // a move away
  }
  uint64_t rng_;
  uint64_t at_ = 0;
  int bursts_ = 0;
  int boards_ = 0;
  bool ended_ = false;
  bool burst_over_ = false;  // the burst ends early
  bool seen_six_ = false;
  bool report_ = false, title_ = true;
  int carried_ = 0, placed_ = 0;
  // Indexed by piece number from 1; index 0 is unused.
  bool lying_[7] = {};
};

}  // namespace

// Runs the program with the player adding events at each idle moment, then returns all that the
// host holds, the opening time of day included. That time is a whole number of milliseconds within
// one day.
std::vector<EventHost::Event> MakeBurstScript(uint64_t seed) {
  uint64_t rng = seed * 0xD1B54A32D192ED03ull + 7;
  const uint64_t time_of_day = SplitMix(rng) % (kDayUs / 1000) * 1000;
  EventHost gen({EventHost::Event::TimeOfDay(0, time_of_day)});
  BurstPlayer player(seed);
  gen.on_idle = [&player](EventHost& h) { player(h); };
  gen.EndAt(6ull * 3600 * 1000000);
  try {
    RunProgramOn(gen, 1);
  } catch (const Finding&) {
    // the comparison plays it again and reports the finding
  }
  return gen.events();
}

ScriptRun PlayScript(const std::vector<EventHost::Event>& script, bool spread,
                     const std::function<void(Machine&)>& at_wait) {
  ScriptRun run;
  // The trace must not grow during play, so the hooks below stop adding once this room is full.
  run.trace.reserve(1 << 14);
  EventHost host(script);
  host.SpreadInput(spread);
  if (at_wait) host.on_wait = [&at_wait] { at_wait(TheMachine()); };
  const uint64_t last = script.empty() ? 0 : script.back().at_us;
  // Leaves five virtual seconds after the last event before the host ends the run.
  host.EndAt(last + 5'000 * kMs);
  const std::vector<Burst> bursts = BurstsOf(script);
  size_t next_burst = 0;
  // A burst in a carry with a second press: a drop of it is known once the next one comes.
  int drop_check_placed = -1;
  host.on_poll = [&] {
    Machine& m = TheMachine();
    const Moment moment = MomentOf(m);
    // Notes a moment only when it differs from the one before. The two ways of playing may poll a
    // different number of times, and repeated moments would make equal games look different.
    if ((run.trace.empty() || !(run.trace.back() == moment)) &&
        run.trace.size() < run.trace.capacity())
      run.trace.push_back(moment);
    if (spread) return;
    // Counts each burst once, at the first poll at or after its time, by the state the game is in
    // then.
    while (next_burst < bursts.size() && bursts[next_burst].at_us <= host.now()) {
      const Burst& b = bursts[next_burst++];
      // If a carrying burst with two presses came at Placed 2 and the next burst finds 3, a drop
      // is counted, in addition to the carrying already noted.
      if (drop_check_placed >= 0 && Placed > drop_check_placed)
        ++run.situations[static_cast<int>(Situation::kDrop)];
      drop_check_placed = -1;
      Situation s;
      // The first test that holds decides: a pause with Placed at 6 counts as a pause, not as the
      // face.
      if (m.bios().Peek(0x40, 0xF0) == 9)
        s = Situation::kReport;
      else if (m.pausing())
        s = Situation::kPause;
      else if (m.display().mode() != DisplayMode::kGraphics)
        s = Situation::kTitle;
      else if (Carried(m.mouse()) != 0)
        s = Situation::kCarrying;
      else if (Placed == 6)
        s = Situation::kFace;
      else
        s = Situation::kBoard;
      ++run.situations[static_cast<int>(s)];
      if (s == Situation::kCarrying && b.downs >= 2) drop_check_placed = Placed;
      // Esc is counted on top of the situation it came in, so the tallies can add up to more than
      // the number of bursts.
      if (b.esc) ++run.situations[static_cast<int>(Situation::kEsc)];
    }
  };
  try {
    run.stats = RunProgramOn(host, 1, [&run](Machine& m) {
      run.ends.push_back(CurrentState(m));
      // The end mark is added without the test for repeats, so each launch's end stays visible in
      // the trace while there is room.
      if (run.trace.size() < run.trace.capacity()) run.trace.push_back(MomentOf(m, 1));
    });
  } catch (const Finding& f) {
    run.finding = f.what;
    // Added even when the reserved room is full, since play has stopped and the vector may grow.
    run.trace.push_back(Moment{2});
  }
  // The last burst has no later one to settle its drop, so it is settled here.
  if (drop_check_placed >= 0 && Placed > drop_check_placed)
    ++run.situations[static_cast<int>(Situation::kDrop)];
  return run;
}

// Adds the tallies of the burst run to the caller's, without clearing them, so one array can
// gather many scripts. The spread run counts none.
std::string CompareBurstsWithSpread(const std::vector<EventHost::Event>& script,
                                    std::array<int, kSituations>* situations) {
  const ScriptRun burst = PlayScript(script, false);
  const ScriptRun spread = PlayScript(script, true);
  if (situations != nullptr)
    for (int i = 0; i < kSituations; ++i)
      (*situations)[static_cast<size_t>(i)] += burst.situations[static_cast<size_t>(i)];
  std::ostringstream s;
  if (!burst.finding.empty()) s << "in bursts, a finding: " << burst.finding << "; ";
  if (!spread.finding.empty()) s << "spread out, a finding: " << spread.finding << "; ";
  if (burst.trace != spread.trace) {
    // Finds the first moment that differs. When one trace is the start of the other, i stops at
    // the shorter length: with 5 and 7 moments it is 5, and the shorter side prints "(none)".
    size_t i = 0;
    while (i < burst.trace.size() && i < spread.trace.size() && burst.trace[i] == spread.trace[i])
      ++i;
    s << "the game went another way at moment " << i << ": bursts \""
      << (i < burst.trace.size() ? MomentText(burst.trace[i]) : "(none)") << "\", spread \""
      << (i < spread.trace.size() ? MomentText(spread.trace[i]) : "(none)") << "\"; ";
  }
  // With unequal numbers of launches the states cannot be paired, so only the counts are given.
  if (burst.ends.size() != spread.ends.size()) {
    s << "launches " << burst.ends.size() << " / " << spread.ends.size() << "; ";
  } else {
    for (size_t i = 0; i < burst.ends.size(); ++i)
      if (!(burst.ends[i] == spread.ends[i]))
        s << "launch " << i + 1 << ": " << Difference(burst.ends[i], spread.ends[i]);
  }
  // Polls and virtual time are left out of the comparison; only the reports and games must agree.
  if (burst.stats.reports != spread.stats.reports || burst.stats.games != spread.stats.games)
    s << "reports " << burst.stats.reports << " / " << spread.stats.reports << ", games "
      << burst.stats.games << " / " << spread.stats.games << "; ";
  return s.str();
}

}  // namespace zp::fuzz
