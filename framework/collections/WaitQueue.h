#pragma once

#include <utility>

namespace Mox {

// A first-in, first-out queue of objects that it does not own. Nothing here allocates. A member
// leaves by itself when it is destroyed, and may outlive the queue.
template <class T>
class WaitQueue {
 public:
  // A member's place in one queue, or in none.
  class Ticket {
   public:
    explicit Ticket(T* holder) : holder_(holder) {}
    Ticket(Ticket const&) = delete;
    Ticket& operator=(Ticket const&) = delete;
    ~Ticket() { leave(); }

    bool isQueued() const { return next_ != this; }
    void leave() {
      previous_->next_ = next_;
      next_->previous_ = previous_;
      previous_ = next_ = this;
    }

   private:
    friend WaitQueue;

    void standBefore(Ticket& other) {
      previous_ = std::exchange(other.previous_, this);
      previous_->next_ = this;
      next_ = &other;
    }

    T* holder_;
    Ticket* previous_ = this;
    Ticket* next_ = this;
  };

  WaitQueue() = default;
  ~WaitQueue() {
    while (!empty()) ring_.next_->leave();
  }

  bool empty() const { return !ring_.isQueued(); }
  // Null if the queue is empty.
  T* front() const { return ring_.next_->holder_; }

  // Both take the ticket from wherever it stands.
  void pushBack(Ticket& ticket) {
    ticket.leave();
    ticket.standBefore(ring_);
  }
  void pushFront(Ticket& ticket) {
    ticket.leave();
    ticket.standBefore(*ring_.next_);
  }

  void takeAllOf(WaitQueue& other) {
    while (!other.empty()) pushBack(*other.ring_.next_);
  }

 private:
  Ticket ring_{nullptr};
};

}  // namespace Mox
