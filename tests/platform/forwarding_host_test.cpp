// The forwarding base of the wrapping hosts: every call reaches the inner host, with its
// arguments and its answer, and an override changes only its own call.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace zp {
namespace {

// Notes every call it gets, with its arguments, and gives answers of its own.
class LogHost final : public Host {
 public:
  uint64_t NowMicros() override { return Note("now", uint64_t{1234}); }
  double LocalSecondsSinceMidnight() override { return Note("tod", 4321.5); }
  bool Pump(InputSink& sink) override {
    sink.KeyTyped(27, 1);
    return Note("pump", true);
  }
  void WaitFor(InputSink&, const WaitDeadlines& until) override {
    Note("wait " + std::to_string(until.program_us) + " " + std::to_string(until.picture_us), 0);
  }
  void Present(Picture& picture) override {
    Note("present " + std::to_string(picture.changed().first), 0);
  }
  void WarpPointer(int x, int y) override {
    Note("warp " + std::to_string(x) + " " + std::to_string(y), 0);
  }
  StartOutcome StartProgram(const StartRequest& request) override {
    Note("start " + request.name + " " + CommunicationAreaHex(request.communication_area), 0);
    if (request.before_start) request.before_start();
    return StartOutcome::Failed("why");
  }
  std::vector<std::string> calls;

 private:
  template <typename T>
  T Note(const std::string& call, T answer) {
    calls.push_back(call);
    return answer;
  }
};

class NoSink final : public InputSink {
 public:
  void PointerMoved(int, int) override {}
  void ButtonChanged(int, bool) override {}
  void KeyTyped(uint8_t ascii, uint8_t) override { keys += static_cast<char>(ascii); }
  std::string keys;
};

class Band final : public Picture {
 public:
  RowBand changed() const override { return RowBand{7, 9}; }
  Frame Pixels() override { return {}; }
};

// A wrapping host that changes only the picture: it keeps the rows, passes the call on.
class BandNoter final : public ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  void Present(Picture& picture) override {
    firsts.push_back(picture.changed().first);
    ForwardingHost::Present(picture);
  }
  std::vector<int> firsts;
};

TEST(ForwardingHostTest, EveryCallReachesTheInnerHostWithItsArgumentsAndAnswer) {
  // Through the base itself and through a wrapper over it that overrides one call: the same.
  for (const bool overriding : {false, true}) {
    SCOPED_TRACE(overriding ? "a wrapper overriding Present" : "the base");
    LogHost inner;
    ForwardingHost plain(inner);
    BandNoter noter(inner);
    Host& host = overriding ? static_cast<Host&>(noter) : plain;
    NoSink sink;
    Band band;
    bool before_start_ran = false;
    CommunicationArea area{};
    area[0] = 9;
    area[15] = 0xab;

    EXPECT_EQ(host.NowMicros(), 1234u);
    EXPECT_EQ(host.LocalSecondsSinceMidnight(), 4321.5);
    EXPECT_TRUE(host.Pump(sink));
    EXPECT_EQ(sink.keys, "\x1b") << "to the sink given";
    host.WaitFor(sink, WaitDeadlines{5, 6});
    host.Present(band);
    host.WarpPointer(320, 360);
    const StartOutcome out =
        host.StartProgram(StartRequest{"menu", area, [&] { before_start_ran = true; }});
    EXPECT_EQ(out.kind, StartOutcome::Kind::kFailed);
    EXPECT_EQ(out.reason, "why");
    EXPECT_TRUE(before_start_ran) << "the request's own step goes with it";

    EXPECT_EQ(inner.calls, (std::vector<std::string>{
                               "now", "tod", "pump", "wait 5 6", "present 7", "warp 320 360",
                               "start menu 09" + std::string(28, '0') + "ab"}));
    if (overriding) {
      EXPECT_EQ(noter.firsts, (std::vector<int>{7}));
    }
  }
}

}  // namespace
}  // namespace zp
