#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/entity/Entity.h"

namespace Mox {

// One end of one connection; destroying it disconnects and leaves the trees as they are.
//
// The source publishes trees and the replica mirrors them: first in full, then change by change.
// Changes made on the replica are written back. The host carries the bytes between the two, intact
// and in order. After a lost connection, make two new endpoints and give each its old trees.
//
// While each attribute and each key has one writer, all ends are equal once the links are idle,
// whenever the changes were made, along a chain of endpoints too. A change that a replica makes to
// an entity after its announcement has arrived is kept. One made before may be overwritten by the
// source's state, but then at every end, so the writer of a tree is best its source. Two changes of
// one attribute or key that cross on the way are not arbitrated, and may leave the ends different
// until they connect anew.
//
// A peer that takes no output costs about 100 bytes for each key ever changed, deleted ones too.
// Drop a peer that stays stalled, and connect it anew.
//
// A setter cannot report that its change was refused or could not be sent, so pump() and
// giveInput() do: each first does its work, and then raises whatever has failed since either was
// last called, by the rule of "When things fail" in docs/architecture.md: one failure as it was
// thrown, several as one exception, and a lack of memory as std::bad_alloc before the others, which
// the next call raises. Short of broken framing, the endpoint stays usable. A lack of memory loses
// nothing: a host that goes on as the calls below say, with no new connection, ends with equal
// trees. A message or change that is refused leaves the two ends different until they connect
// anew, as two changes that cross do.
class MOX_EXPORT LogEndpoint {
 public:
  enum class Role { source, replica };

  struct Options {
    std::uint32_t bufferBytes = 256 * 1024;  // unsent bytes beyond which the log reports no room
    // Changes of values and collections wait for the next pump(), and are coalesced. A string goes
    // as it would without: its first piece at once, if there is room and its entity owes nothing.
    bool forceDefer = false;
    bool readOnly = false;  // source: refuse write-backs; replica: refuse local changes
    Name peerName = {};     // for error messages
  };

  explicit LogEndpoint(Role role) : LogEndpoint(role, Options()) {}
  LogEndpoint(Role role, Options const& options);
  LogEndpoint(LogEndpoint const&) = delete;
  LogEndpoint& operator=(LogEndpoint const&) = delete;
  ~LogEndpoint();

  // Source: publishes this tree. Replica: brings this tree in line when a root of its type and
  // name is announced. The endpoint holds it. NameInUseException if another root has its name.
  // After std::bad_alloc nothing of the root is published: call it again.
  void rootIs(Ptr<Entity> const& root);
  // The root of that name, given or made from the log; null if there is none.
  Ptr<Entity> root(Name const& name) const;

  // Writes what is owed while there is room. True while work remains: take output and call again.
  // After std::bad_alloc, call it again. A change that a setter or a reactor made, and that could
  // be neither sent nor noted as owed for want of memory, is owed from the next call on, which
  // raises std::bad_alloc. Of a collection, a source repeats the entity's first state on that link;
  // a replica sends the whole collection again, as a change of each of its keys, and the source
  // then repeats its first state all the same.
  bool pump();
  // Moves bytes for the peer into `bytes`, and returns their number.
  std::size_t takeOutput(std::span<std::byte> bytes);
  // Takes bytes from the peer, split anywhere, and applies every message that is complete. One that
  // is refused changes nothing, and those after it still apply. After broken framing, which raises
  // AttrLogFramingException, no more input is taken. After std::bad_alloc, some of the bytes may
  // have been taken and some of their messages applied: give the same bytes again, split anywhere
  // and with more after them if need be. What was taken of them is passed over, and the rest is
  // applied.
  void giveInput(std::span<std::byte const> bytes);

 private:
  class Connection;

  Ptr<Connection> connection_;
};

}  // namespace Mox
