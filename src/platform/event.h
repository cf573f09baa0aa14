#pragma once
// A synchronous event with several listeners, in the manner of the objects of this tool:
// Raise() calls, in order of attachment, every listener attached when Raise() began.
//
// Listeners may detach themselves or others, and may even destroy the object that owns
// the event, from inside a handler: Raise() works on its own snapshot of shared slots and
// never touches the event after the snapshot is taken. A listener detached (or whose event
// was destroyed) during a Raise() is skipped for the rest of that Raise().

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tqm {

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  using Id = uint64_t;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() {
    for (auto& slot : slots_) slot->attached = false;
  }

  Id Connect(Handler handler) {
    auto slot = std::make_shared<Slot>(Slot{++last_id_, std::move(handler), true});
    slots_.push_back(slot);
    return slot->id;
  }

  void Disconnect(Id id) {
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
      if ((*it)->id == id) {
        (*it)->attached = false;
        slots_.erase(it);
        return;
      }
    }
  }

  std::size_t ListenerCount() const { return slots_.size(); }

  // Arguments are forwarded as given, so a handler may receive a reference to the
  // caller's own object (OnSend carries the very array that was written).
  template <typename... CallArgs>
  void Raise(CallArgs&&... args) const {
    const auto snapshot = slots_;  // `this` may be gone after the first call below
    for (const auto& slot : snapshot) {
      if (slot->attached) slot->handler(args...);
    }
  }

 private:
  struct Slot {
    Id id;
    Handler handler;
    bool attached;
  };
  std::vector<std::shared_ptr<Slot>> slots_;
  Id last_id_ = 0;
};

// Detaches from an event when it goes out of scope: an object that listens to a borrowed
// object's events holds one of these per event, so releasing it stops the events at once.
// The event must outlive the connection or be the owner's member released after it.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  template <typename... Args>
  ScopedConnection(Event<Args...>& event, typename Event<Args...>::Handler handler) {
    const auto id = event.Connect(std::move(handler));
    disconnect_ = [&event, id] { event.Disconnect(id); };
  }
  ScopedConnection(ScopedConnection&& other) noexcept
      : disconnect_(std::exchange(other.disconnect_, {})) {}
  ScopedConnection& operator=(ScopedConnection&& other) noexcept {
    if (this != &other) {
      Reset();
      disconnect_ = std::exchange(other.disconnect_, {});
    }
    return *this;
  }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ~ScopedConnection() { Reset(); }

  void Reset() {
    if (disconnect_) std::exchange(disconnect_, {})();
  }

 private:
  std::function<void()> disconnect_;
};

}  // namespace tqm
