// Synchronous events: every listener attached when a raise begins hears it, in order of
// attachment, and listeners may detach, attach or destroy the event from inside a handler.

#include "platform/event.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tqm {
namespace {

using ::testing::ElementsAre;

TEST(Event, EveryListenerHearsEachRaiseInOrderOfAttachment) {
  Event<int> event;
  std::vector<std::string> heard;
  event.Connect([&](int v) { heard.push_back("a" + std::to_string(v)); });
  event.Connect([&](int v) { heard.push_back("b" + std::to_string(v)); });
  event.Raise(1);
  event.Raise(2);
  EXPECT_THAT(heard, ElementsAre("a1", "b1", "a2", "b2"));
}

TEST(Event, ReferenceArgumentReachesListenersAsTheCallersOwnObject) {
  Event<const std::vector<int>&> event;
  const std::vector<int>* seen = nullptr;
  event.Connect([&](const std::vector<int>& v) { seen = &v; });
  const std::vector<int> mine = {1, 2};
  event.Raise(mine);
  EXPECT_EQ(seen, &mine);
}

TEST(Event, ListenerThatDetachesItselfDuringARaiseLeavesTheOthersHearingIt) {
  Event<> event;
  std::vector<std::string> heard;
  Event<>::Id self = 0;
  event.Connect([&] { heard.push_back("first"); });
  self = event.Connect([&] {
    heard.push_back("once");
    event.Disconnect(self);
  });
  event.Connect([&] { heard.push_back("last"); });
  event.Raise();
  event.Raise();
  EXPECT_THAT(heard, ElementsAre("first", "once", "last", "first", "last"));
  EXPECT_EQ(event.ListenerCount(), 2u);
}

// A listener attached during a raise was not attached when it began: it hears the next one.
TEST(Event, ListenerAttachedDuringARaiseHearsOnlyLaterRaises) {
  Event<> event;
  std::vector<std::string> heard;
  bool attached = false;
  event.Connect([&] {
    heard.push_back("adder");
    if (!attached) {
      attached = true;
      event.Connect([&] { heard.push_back("added"); });
    }
  });
  event.Raise();
  event.Raise();
  EXPECT_THAT(heard, ElementsAre("adder", "adder", "added"));
}

// Detaching means no more calls, at once: a later listener detached by an earlier one in
// the same raise is skipped.
TEST(Event, ListenerDetachedByAnEarlierOneIsSkippedInTheSameRaise) {
  Event<> event;
  std::vector<std::string> heard;
  Event<>::Id victim = 0;
  event.Connect([&] {
    heard.push_back("first");
    event.Disconnect(victim);
  });
  victim = event.Connect([&] { heard.push_back("victim"); });
  event.Raise();
  EXPECT_THAT(heard, ElementsAre("first"));
}

// The owner of an event may be released from inside one of its handlers (a window that
// lets go of an object on its last event); the raise ends without touching it again.
TEST(Event, EventDestroyedByAHandlerEndsTheRaiseSafely) {
  auto event = std::make_unique<Event<>>();
  std::vector<std::string> heard;
  event->Connect([&] {
    heard.push_back("releaser");
    event.reset();
  });
  event->Connect([&] { heard.push_back("after"); });
  event->Raise();
  EXPECT_THAT(heard, ElementsAre("releaser"));
}

TEST(ScopedConnection, DetachesWhenReleasedAndMovesWithoutDoubleDetach) {
  Event<> event;
  int calls = 0;
  {
    ScopedConnection outer;
    {
      ScopedConnection inner(event, [&] { ++calls; });
      EXPECT_EQ(event.ListenerCount(), 1u);
      outer = std::move(inner);
    }
    EXPECT_EQ(event.ListenerCount(), 1u);  // the moved-from connection detached nothing
    event.Raise();
    EXPECT_EQ(calls, 1);
  }
  EXPECT_EQ(event.ListenerCount(), 0u);
  event.Raise();
  EXPECT_EQ(calls, 1);
}

TEST(ScopedConnection, ReassigningDetachesTheEarlierListener) {
  Event<> event;
  std::vector<int> heard;
  ScopedConnection c(event, [&] { heard.push_back(1); });
  c = ScopedConnection(event, [&] { heard.push_back(2); });
  event.Raise();
  c.Reset();
  event.Raise();
  EXPECT_THAT(heard, ElementsAre(2));
  EXPECT_EQ(event.ListenerCount(), 0u);
}

}  // namespace
}  // namespace tqm
