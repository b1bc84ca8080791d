// Blocks handed from an owner that is gone to the next one made (display memory, the data
// segment): all zero again, and out of reach (poisoned under AddressSanitizer) while they wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/data_segment.h"
#include "platform/display.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZP_TEST_ASAN 1
#endif
#endif

namespace zp {
namespace {

bool AllZero(const Display& d) {
  return std::all_of(d.memory(), d.memory() + kDisplayBytes, [](uint8_t b) { return b == 0; });
}

TEST(DisplayMemory, EveryDisplayStartsAllZeroWhateverTheOneBeforeItLeft) {
  std::mt19937 gen(7);
  // Rounds: nothing written, drawing on the page, stray bytes anywhere (the stores, the last
  // byte, a block's first byte), and everything written.
  for (int round = 0; round < 12; ++round) {
    const uint8_t* kept;
    {
      Display d;
      ASSERT_TRUE(AllZero(d)) << "round " << round;
      d.EnterGraphicsMode();
      uint8_t* m = d.memory();
      switch (round % 4) {
        case 0:
          break;
        case 1:
          d.DrawCircle(320, 240, 100, 7);
          d.FillRegion(320, 240, 3, 7);
          break;
        case 2:
          for (int i = 0; i < 20; ++i)
            m[gen() % kDisplayBytes] = static_cast<uint8_t>(1 + gen() % 255);
          m[kDisplayBytes - 1] = 1;
          m[4096 * (1 + gen() % 127)] = 2;
          break;
        default:
          std::fill(m, m + kDisplayBytes, static_cast<uint8_t>(0xFF));
          break;
      }
      kept = d.memory();
    }
    Display next;
    EXPECT_TRUE(AllZero(next)) << "round " << round;
    EXPECT_EQ(next.memory(), kept) << "the block of the display that went is taken again";
  }
}

TEST(DisplayMemory, DisplaysAliveTogetherHaveTheirOwnMemory) {
  auto a = std::make_unique<Display>();
  Display b;
  ASSERT_NE(a->memory(), b.memory());
  std::fill(a->memory(), a->memory() + kDisplayBytes, static_cast<uint8_t>(5));
  EXPECT_TRUE(AllZero(b));
  a.reset();  // kept as the spare
  Display c;  // takes it, zeroed
  Display d;  // new memory: no spare is left
  EXPECT_TRUE(AllZero(c));
  EXPECT_TRUE(AllZero(d));
  EXPECT_NE(c.memory(), d.memory());
}

// A block not yet handed out writable is known to be zero and is cleared without being read;
// once any writable access was handed out, a write through it, whenever it comes, is cleared:
// by entering graphics, and for the next owner. Writes through a pointer taken before the mode
// was entered, after a clear, through operator[] alone.
TEST(DisplayMemory, AWriteThroughAnyWritableAccessIsClearedForTheNextOwner) {
  {
    Display d;
    uint8_t* m = d.memory();  // handed out before graphics
    d.EnterGraphicsMode();
    m[123] = 7;
    d.EnterGraphicsMode();
    EXPECT_EQ(d.pixel(123, 0), 0) << "entering graphics again clears what was written";
    d.EnterGraphicsMode();
    m[kDisplayBytes - 1] = 9;  // after a clear, through the same pointer
  }
  Display next;
  EXPECT_TRUE(AllZero(next));
  for (const size_t at : {size_t{0}, size_t{4096 * 3 + 1}, size_t{kDisplayBytes - 1}}) {
    {
      DisplayMemory block;
      block[at] = 1;  // operator[] alone
    }
    const DisplayMemory fresh;
    EXPECT_TRUE(std::all_of(fresh.data(), fresh.data() + DisplayMemory::size(),
                            [](uint8_t b) { return b == 0; }))
        << "byte " << at;
  }
}

// Spares not kept (the executable's one replay): a block that goes is freed unzeroed, and the
// next display, from calloc, is all zero whatever the one before it left.
TEST(DisplayMemory, WithoutSparesTheNextDisplayIsAllZeroToo) {
  KeepSpareBlocks(false);
  for (int round = 0; round < 3; ++round) {
    {
      Display d;
      d.EnterGraphicsMode();
      std::fill(d.memory(), d.memory() + kDisplayBytes, static_cast<uint8_t>(0xA0 + round));
      DataSegment segment;
      *segment.at(7) = 1;
    }
    Display next;
    EXPECT_TRUE(AllZero(next)) << "round " << round;
    const DataSegment segment;
    EXPECT_EQ(*segment.at(7), 0) << "round " << round;
  }
  KeepSpareBlocks(true);
}

TEST(DataSegmentMemory, EverySegmentStartsAllZeroWhateverTheOneBeforeItHeld) {
  for (int round = 0; round < 3; ++round) {
    {
      DataSegment used;
      const std::vector<uint8_t> bytes(70000, static_cast<uint8_t>(0xA5 + round));
      while (used.Define(bytes.data(), 1000) < DataSegment::kSize - 1000) {
      }
      *used.at(0) = 1;
      *used.at(DataSegment::kSize - 1) = 2;
    }
    DataSegment next;
    for (int i = 0; i < DataSegment::kSize; ++i)
      ASSERT_EQ(*next.at(static_cast<uint16_t>(i)), 0) << "round " << round << " byte " << i;
    EXPECT_EQ(next.Define("x", 1), 16) << "offsets start afresh";
  }
}

TEST(DisplayMemory, MemoryOfADisplayThatIsGoneCannotBeReadUnnoticed) {
#ifndef ZP_TEST_ASAN
  GTEST_SKIP() << "the spare is poisoned only under AddressSanitizer";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const volatile uint8_t* stale;
  {
    Display d;
    stale = d.memory();
  }
  EXPECT_DEATH({ [[maybe_unused]] const uint8_t b = stale[100]; }, "use-after-poison");
#endif
}

}  // namespace
}  // namespace zp
