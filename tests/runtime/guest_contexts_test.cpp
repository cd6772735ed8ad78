// Guest contexts on host fibers: contexts take turns in the order they
// switch, a switch never moves a context's frames (so a million of them leave
// every host stack where it was), a context dropped mid-way gives its fiber
// back for the next one, and misuse ends the game with one line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <ggfq/recomp_hooks.h>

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

void returns_at_once(void*) {}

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
  };
  for (const Misuse& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(GGFQ_STOP_STATUS),
                ::testing::Matcher<const std::string&>(std::string(c.line)));
  }
}

}  // namespace
