// Guest contexts on host fibers: contexts take turns in the order they
// switch, a switch never moves a context's frames (so a million of them leave
// every host stack where it was), a context dropped mid-way gives its fiber
// back for the next one, a context rewound to a mark goes on from there with
// its frames and registers as they were (however its stack was used
// meanwhile, as often as it is rewound), and misuse ends the game with one
// line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <ggfq/recomp_hooks.h>

#include "platform/fiber.h"
#include "runtime/src/cpu/guest_contexts.h"

namespace {

using ggfq::ContextId;
using ggfq::GuestContexts;
using ggfq::kHostFlow;

constexpr std::size_t kStack = 256 * 1024;

// The address of a local one frame below the caller: the same at every
// visit only while the caller's frame stays where it is.
[[gnu::noinline]] uintptr_t frame_below() {
  volatile char here = 0;
  return reinterpret_cast<uintptr_t>(&here);
}

// Contexts that pass the turn round a ring; each one's last turn ends it and
// passes on to the next one alive (the host flow after the last one).
struct Ring {
  GuestContexts* contexts = nullptr;
  std::vector<ContextId> ids;
  uint64_t rounds = 0;
  bool log_turns = false;
  std::string log;
  std::vector<uintptr_t> first_frame;
  uint64_t moved = 0;  // turns whose frame was not where the first one was
};
struct Member {
  Ring* ring;
  std::size_t index;
};

void ring_member(void* arg) {
  auto* member = static_cast<Member*>(arg);
  Ring& ring = *member->ring;
  bool last_member = member->index + 1 == ring.ids.size();
  ContextId next = last_member ? ring.ids[0] : ring.ids[member->index + 1];
  for (uint64_t round = 0;; ++round) {
    if (ring.log_turns) {
      ring.log += static_cast<char>('A' + member->index);
    }
    uintptr_t frame = frame_below();
    if (round == 0) {
      ring.first_frame[member->index] = frame;
    } else if (frame != ring.first_frame[member->index]) {
      ring.moved++;
    }
    if (round + 1 == ring.rounds) {
      ring.contexts->leave_for(last_member ? kHostFlow : next);
    }
    ring.contexts->switch_to(next);
  }
}

// Runs `members` contexts round the ring `rounds` times from the host flow.
void run_ring(GuestContexts& contexts, Ring& ring, std::size_t members) {
  ring.contexts = &contexts;
  ring.first_frame.assign(members, 0);
  std::vector<Member> data;
  for (std::size_t i = 0; i < members; ++i) data.push_back(Member{&ring, i});
  for (std::size_t i = 0; i < members; ++i) ring.ids.push_back(contexts.start(ring_member, &data[i]));
  uintptr_t host_frame = frame_below();
  contexts.switch_to(ring.ids[0]);
  EXPECT_EQ(frame_below(), host_frame);
  EXPECT_EQ(contexts.current(), kHostFlow);
  EXPECT_EQ(contexts.alive(), 0u);
  EXPECT_EQ(contexts.fibers(), members);
}

TEST(GuestContexts, ThreeContextsTakeTurnsInTheOrderTheySwitch) {
  GuestContexts contexts(8, kStack);
  Ring ring;
  ring.rounds = 4;
  ring.log_turns = true;
  run_ring(contexts, ring, 3);
  EXPECT_EQ(ring.log, "ABCABCABCABC");
  EXPECT_EQ(ring.moved, 0u);
  for (ContextId id : ring.ids) EXPECT_FALSE(contexts.is_alive(id));
}

TEST(GuestContexts, AMillionSwitchesLeaveEveryStackWhereItWas) {
  GuestContexts contexts(8, kStack);
  Ring ring;
  ring.rounds = 1000000 / 3 + 1;
  run_ring(contexts, ring, 3);
  EXPECT_EQ(ring.moved, 0u) << "a switch moved a context's frames: the host stack grows with switches";
}

// A context that goes a few frames deep and is dropped there: it leaves for
// the host flow itself (as a handler's rfi does) or waits to be abandoned.
struct Diver {
  GuestContexts* contexts = nullptr;
  bool leave = false;
  uintptr_t deepest = 0;
  bool ran_on = false;
};

[[gnu::noinline]] void dive(Diver& diver, int depth) {
  if (depth > 0) {
    dive(diver, depth - 1);
    diver.ran_on = true;
    return;
  }
  diver.deepest = frame_below();
  if (diver.leave) diver.contexts->leave_for(kHostFlow);
  diver.contexts->switch_to(kHostFlow);
  diver.ran_on = true;
}

void diver_entry(void* arg) {
  auto* diver = static_cast<Diver*>(arg);
  dive(*diver, 8);
  diver->contexts->leave_for(kHostFlow);
}

TEST(GuestContexts, AContextDroppedMidWayGivesItsFiberToTheNextAMillionTimes) {
  GuestContexts contexts(4, kStack);
  // Another context stays suspended the whole time: recycling leaves it be.
  Ring bystander_ring;
  bystander_ring.contexts = &contexts;
  bystander_ring.rounds = 2;
  bystander_ring.first_frame.assign(1, 0);
  Member bystander{&bystander_ring, 0};
  bystander_ring.ids.push_back(contexts.start(ring_member, &bystander));
  bystander_ring.ids.push_back(kHostFlow);  // its next turn goes to the host flow
  contexts.switch_to(bystander_ring.ids[0]);

  Diver diver;
  diver.contexts = &contexts;
  uintptr_t first_deepest = 0;
  uint64_t moved = 0;
  uint64_t reused_ids = 0;
  ContextId previous = kHostFlow;
  for (int i = 0; i < 1000000; ++i) {
    diver.leave = i % 2 == 0;
    ContextId id = contexts.start(diver_entry, &diver);
    if (id == previous) reused_ids++;
    previous = id;
    contexts.switch_to(id);
    if (!diver.leave) contexts.abandon(id);
    ASSERT_FALSE(contexts.is_alive(id));
    if (i == 0) {
      first_deepest = diver.deepest;
    } else if (diver.deepest != first_deepest) {
      moved++;
    }
  }
  EXPECT_FALSE(diver.ran_on) << "a dropped context ran on";
  EXPECT_EQ(moved, 0u) << "a recycled fiber did not start at the top of its stack";
  EXPECT_EQ(reused_ids, 0u) << "a new context got the id of the one it replaced";
  EXPECT_EQ(contexts.fibers(), 2u);
  EXPECT_EQ(contexts.alive(), 1u);
  // The bystander goes on from where it waited, its frame where it was.
  EXPECT_TRUE(contexts.is_alive(bystander_ring.ids[0]));
  contexts.switch_to(bystander_ring.ids[0]);
  EXPECT_EQ(bystander_ring.moved, 0u);
  EXPECT_EQ(contexts.alive(), 0u);
}

// ---- Marks and rewinds ----

// The test programs are built without optimisation, which keeps every value
// in its frame. The frames under a mark are built as the product's are, so
// that values their callers keep in registers across the mark are tested too.
#if defined(__GNUC__) && !defined(__clang__)
#define AS_PRODUCT gnu::noinline, gnu::optimize("O2")
#else
#define AS_PRODUCT gnu::noinline
#endif

constexpr int kDepth = 24;

// Where a marked context waits for its rewind.
enum class Wait {
  kAbove,  // returned from the marked frames, which deeper calls then overwrote
  kAtMark,
  kBelow,  // in calls deeper than the mark
};

struct Deep {
  GuestContexts* contexts = nullptr;
  platform::FiberMark mark;
  bool marking = true;  // false: the reference run, on the host flow
  Wait wait = Wait::kAbove;
  uint64_t salt = 0;  // each frame takes it and leaves another for the next
  double scale = 0;
  uint64_t bottom_value = 0;  // what the deepest frame returns
  uint64_t marks_back = 0;
  uint64_t bad_locals = 0;  // frames whose locals were not as they were made
  std::vector<uintptr_t> at_mark;
  uintptr_t lowest = 0;  // the lowest local of the last deep calls
  std::vector<uint64_t> results;
};

uint64_t known(int depth, int i) { return (static_cast<uint64_t>(depth) << 8 | i) * 0x9E3779B97F4A7C15ull; }

// Deep calls with locals full of junk, which overwrite the stack below the
// caller; the deepest one waits there when given the contexts. Returns the
// address of the lowest local.
[[gnu::noinline]] uintptr_t scribble(int depth, GuestContexts* wait_in) {
  volatile unsigned char junk[512];
  for (auto& byte : junk) byte = 0xA5;
  if (depth > 0) return scribble(depth - 1, wait_in);
  if (wait_in != nullptr) wait_in->switch_to(kHostFlow);
  return reinterpret_cast<uintptr_t>(&junk[0]);
}

[[AS_PRODUCT]] uint64_t deepest(Deep& deep) {
  if (deep.marking) {
    bool back = platform::fiber_mark(deep.mark);
    deep.at_mark.push_back(frame_below());
    if (back) {
      deep.marks_back++;
    } else if (deep.wait == Wait::kAtMark) {
      deep.contexts->switch_to(kHostFlow);
    } else if (deep.wait == Wait::kBelow) {
      scribble(kDepth, deep.contexts);
    }
  }
  return deep.bottom_value;
}

// Each frame holds locals of known values in memory and, across the call
// below it, values taken from `deep` before the call changes them (kept in
// registers or in the frame, as the compiler chooses); the result depends on
// all of them.
[[AS_PRODUCT]] uint64_t climb(Deep& deep, int depth) {
  volatile uint64_t local[4];
  for (int i = 0; i < 4; ++i) local[i] = known(depth, i);
  uint64_t kept = deep.salt * 3 + static_cast<uint64_t>(depth);
  deep.salt = kept ^ 0x5555;
  double kept_scale = deep.scale + depth;
  deep.scale = kept_scale * 0.5;
  uint64_t below = depth == 0 ? deepest(deep) : climb(deep, depth - 1);
  for (int i = 0; i < 4; ++i) {
    if (local[i] != known(depth, i)) deep.bad_locals++;
  }
  return below * 31 + kept + static_cast<uint64_t>(kept_scale * 1024.0);
}

constexpr uint64_t kSalt = 0x0123456789ABCDEFull;
constexpr double kScale = 0.75;

void deep_entry(void* arg) {
  auto& deep = *static_cast<Deep*>(arg);
  deep.salt = kSalt;
  deep.scale = kScale;
  deep.results.push_back(climb(deep, kDepth));
  deep.lowest = scribble(2 * kDepth, nullptr);
  for (;;) deep.contexts->switch_to(kHostFlow);
}

// What the climb returns when its deepest frame returns `value`, without marks.
uint64_t climb_without_marks(Deep& deep, uint64_t value) {
  deep.marking = false;
  deep.salt = kSalt;
  deep.scale = kScale;
  deep.bottom_value = value;
  uint64_t result = climb(deep, kDepth);
  deep.marking = true;
  return result;
}

// Another context that rewinds a context to a mark and runs it, each time it
// is switched to.
struct Rewinder {
  GuestContexts* contexts = nullptr;
  ContextId target = kHostFlow;
  platform::FiberMark* mark = nullptr;
};

void rewinder_entry(void* arg) {
  auto& rewinder = *static_cast<Rewinder*>(arg);
  for (;;) {
    rewinder.contexts->rewind(rewinder.target, *rewinder.mark);
    rewinder.contexts->switch_to(rewinder.target);
  }
}

TEST(GuestContexts, ARewoundContextGoesOnFromItsMarkWithItsFramesAsTheyWere) {
  struct Case {
    const char* name;
    Wait wait;
  };
  const Case cases[] = {
      {"waiting above the mark, the marked frames reused by deeper calls", Wait::kAbove},
      {"waiting at the mark", Wait::kAtMark},
      {"waiting below the mark", Wait::kBelow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuestContexts contexts(4, kStack);
    Deep deep;
    deep.contexts = &contexts;
    deep.wait = c.wait;
    const uint64_t values[] = {11, 2222, 333333};
    std::vector<uint64_t> expected;
    for (uint64_t value : values) expected.push_back(climb_without_marks(deep, value));
    ASSERT_EQ(deep.bad_locals, 0u);
    ASSERT_NE(expected[1], expected[2]);

    ContextId diver = contexts.start(deep_entry, &deep);
    Rewinder rewinder{&contexts, diver, &deep.mark};
    ContextId rewinding = contexts.start(rewinder_entry, &rewinder);
    deep.bottom_value = values[0];
    contexts.switch_to(diver);
    std::vector<uint64_t> want;
    if (c.wait == Wait::kAbove) {
      want.push_back(expected[0]);
      EXPECT_LT(deep.lowest, reinterpret_cast<uintptr_t>(deep.mark.low)) << "the deeper calls missed the marked frames";
    }
    EXPECT_EQ(deep.results, want);
    // The same mark, twice; the marked frames reused in between.
    for (int rewind = 1; rewind <= 2; ++rewind) {
      SCOPED_TRACE("rewind " + std::to_string(rewind));
      deep.bottom_value = values[rewind];
      deep.salt = ~uint64_t{0};  // what the frames took from here must come back from them
      deep.scale = -1e9;
      contexts.switch_to(rewinding);
      want.push_back(expected[rewind]);
      EXPECT_EQ(deep.marks_back, static_cast<uint64_t>(rewind));
      EXPECT_EQ(deep.results, want) << "the marked frames returned other values than they did without marks";
      EXPECT_EQ(deep.bad_locals, 0u) << "a marked frame's locals changed";
      EXPECT_LT(deep.lowest, reinterpret_cast<uintptr_t>(deep.mark.low)) << "the deeper calls missed the marked frames";
      ASSERT_EQ(deep.at_mark.size(), static_cast<std::size_t>(rewind + 1));
      EXPECT_EQ(deep.at_mark.back(), deep.at_mark.front()) << "the mark came back at another stack depth";
    }
    EXPECT_TRUE(contexts.is_alive(diver));
    EXPECT_EQ(contexts.current(), kHostFlow);
  }
}

// Three contexts pass the turn round a ring, each one marking a few frames
// deep and rewinding the next one to its mark: every turn comes back at the
// same place of its stack with the same bytes kept.
struct Relay {
  GuestContexts* contexts = nullptr;
  std::vector<ContextId> ids;
  platform::FiberMark marks[3];
  bool marked[3] = {};
  uint64_t turns = 0;
  uint64_t limit = 0;
  uint64_t returns = 0;  // marks that came back
  uint64_t ran_on = 0;   // switches away that came back without a rewind
  uintptr_t at_mark[3] = {};
  std::size_t kept[3] = {};
  uint64_t moved = 0;  // marks or returns elsewhere than the member's first, or keeping more
};
struct RelayMember {
  Relay* relay;
  int index;
};

[[gnu::noinline]] void relay_turns(Relay& relay, int index, int depth) {
  if (depth > 0) {
    relay_turns(relay, index, depth - 1);
    return;
  }
  for (;;) {
    bool back = platform::fiber_mark(relay.marks[index]);
    uintptr_t here = frame_below();
    std::size_t kept = relay.marks[index].bytes.size();
    if (relay.at_mark[index] == 0) {
      relay.at_mark[index] = here;
      relay.kept[index] = kept;
    } else if (here != relay.at_mark[index] || kept != relay.kept[index]) {
      relay.moved++;
    }
    if (back) {
      relay.returns++;
      continue;
    }
    relay.marked[index] = true;
    int next = (index + 1) % 3;
    if (++relay.turns == relay.limit) relay.contexts->switch_to(kHostFlow);
    if (relay.marked[next]) relay.contexts->rewind(relay.ids[next], relay.marks[next]);
    relay.contexts->switch_to(relay.ids[next]);
    relay.ran_on++;
    return;
  }
}

void relay_entry(void* arg) {
  auto* member = static_cast<RelayMember*>(arg);
  relay_turns(*member->relay, member->index, 3 + member->index);
  for (;;) member->relay->contexts->switch_to(kHostFlow);
}

TEST(GuestContexts, AMillionRewindsLeaveEveryStackWhereItWas) {
  GuestContexts contexts(4, kStack);
  Relay relay;
  relay.contexts = &contexts;
  relay.limit = 1000000;
  RelayMember members[3] = {{&relay, 0}, {&relay, 1}, {&relay, 2}};
  for (auto& member : members) relay.ids.push_back(contexts.start(relay_entry, &member));
  uintptr_t host_frame = frame_below();
  contexts.switch_to(relay.ids[0]);
  EXPECT_EQ(frame_below(), host_frame);
  EXPECT_EQ(relay.turns, relay.limit);
  // The first two turns had no mark to rewind the next one to; the last one
  // ended the relay.
  EXPECT_EQ(relay.returns, relay.limit - 3);
  EXPECT_EQ(relay.ran_on, 0u);
  EXPECT_EQ(relay.moved, 0u) << "a mark or a rewind moved a context's frames or kept more of its stack";
  EXPECT_EQ(contexts.fibers(), 3u);
}

void returns_at_once(void*) {}

// For the misuse cases: a context that marks and waits.
struct Marker {
  GuestContexts* contexts = nullptr;
  platform::FiberMark mark;
};

void marks_and_rewinds_itself(void* arg) {
  auto* marker = static_cast<Marker*>(arg);
  platform::fiber_mark(marker->mark);
  marker->contexts->rewind(marker->contexts->current(), marker->mark);
}

void marks_and_waits(void* arg) {
  auto* marker = static_cast<Marker*>(arg);
  platform::fiber_mark(marker->mark);
  for (;;) marker->contexts->switch_to(kHostFlow);
}

struct Misuse {
  const char* name;
  void (*run)();
  const char* line;
};

TEST(GuestContexts, MisuseStopsTheGameWithOneLine) {
  const Misuse cases[] = {
      {"one context more than the limit",
       [] {
         GuestContexts contexts(2, kStack);
         for (int i = 0; i < 3; ++i) contexts.start(returns_at_once, nullptr);
       },
       "ggfq: more than 2 guest contexts alive at once (threads and interrupt handlers' runs)\n"},
      {"a switch to an abandoned context",
       [] {
         GuestContexts contexts(2, kStack);
         ContextId id = contexts.start(returns_at_once, nullptr);
         contexts.abandon(id);
         contexts.switch_to(id);
       },
       "ggfq: switch to guest context 0x0000000100000001, which is not alive\n"},
      {"a switch to the ended context whose fiber went to another",
       [] {
         GuestContexts contexts(2, kStack);
         ContextId id = contexts.start(returns_at_once, nullptr);
         contexts.abandon(id);
         contexts.start(returns_at_once, nullptr);
         contexts.switch_to(id);
       },
       "ggfq: switch to guest context 0x0000000100000001, which is not alive\n"},
      {"an entry that returns",
       [] {
         GuestContexts contexts(2, kStack);
         contexts.switch_to(contexts.start(returns_at_once, nullptr));
       },
       "ggfq: guest context 0x0000000100000001 returned from its entry without naming the context to run next\n"},
      {"the host flow leaving",
       [] {
         GuestContexts contexts(2, kStack);
         contexts.leave_for(contexts.start(returns_at_once, nullptr));
       },
       "ggfq: the host flow cannot leave for guest context 0x0000000100000001\n"},
      {"a context rewinding itself",
       [] {
         GuestContexts contexts(2, kStack);
         Marker marker{&contexts, {}};
         contexts.switch_to(contexts.start(marks_and_rewinds_itself, &marker));
       },
       "ggfq: guest context 0x0000000100000001 cannot rewind itself while it runs\n"},
      {"a rewind to a mark taken on another context",
       [] {
         GuestContexts contexts(2, kStack);
         Marker marker{&contexts, {}};
         contexts.switch_to(contexts.start(marks_and_waits, &marker));
         contexts.rewind(contexts.start(returns_at_once, nullptr), marker.mark);
       },
       "ggfq: guest context 0x0000000100000002 rewound to a mark taken on another\n"},
  };
  for (const Misuse& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(GGFQ_STOP_STATUS),
                ::testing::Matcher<const std::string&>(std::string(c.line)));
  }
}

}  // namespace
