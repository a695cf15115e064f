#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "framework/attrlog/StreamAdapter.h"

namespace Mox {
namespace NboAttrLog {

// One end of one connection. It owns the stream adapters of its log, finds them by entity id, runs
// their flow-outs and keeps the failures that had no caller to reach.
class MOX_EXPORT Demuxer : public PtrInterface {
 public:
  using Adapters = HashMap<StreamAdapter, EntityId, StreamAdapter>;

  // The two ends of a connection give out different entity ids. The first is the source.
  enum class Side { first, second };
  // Until it is established, a change of sync mode opens or closes transactions.
  enum class State : unsigned { connecting = 0, resynchronising = 1, established = 2 };

  // The log must have a reverse input, and no demuxer yet.
  Demuxer(Ptr<Out> out, Side side);
  ~Demuxer() override;

  Ptr<Out> const& out() const { return out_; }
  Side side() const { return side_; }
  State state() const { return state_; }
  void stateIs(State state) { state_ = state; }

  // Its stream adapters, and the one under an id: null if the id is not in use, or no longer.
  Adapters const& reactors() const { return adapters_; }
  StreamAdapter* reactor(EntityId const& id) const { return adapters_[id]; }
  // Also knows the id that an adapter has given up for the peer's. If both ends announce a child at
  // the same moment, each takes the other's id, and goes on hearing from the other under its own.
  StreamAdapter* addressee(EntityId const& id) const;
  // Drops the adapter's flow state, and hands the adapter to the caller.
  Ptr<StreamAdapter> reactorDel(EntityId const& id);
  // Takes every adapter off the log.
  void reactorDelAll();

  // An id that was never used before.
  virtual EntityId newEntityId();
  // Raises RangeException unless the peer may announce this id for the entity, which is null if it
  // is yet to be made.
  void checkAnnouncedId(EntityId const& id, Entity const* entity) const;
  // Whether the id has been in use and no adapter has it now: one that this end gave out, or one of
  // the peer's whose announcement was passed over. An honest peer may not know that yet.
  bool isRetired(EntityId const& id) const;
  // For an announcement that is passed over.
  void retire(EntityId const& id);
  // An existing entity is announced under this id. No entity here is ephemeral, so none is deleted.
  virtual void checkEphemeralEntityDeletion(Entity* /*entity*/, EntityId const& /*id*/,
                                            bool /*isAnnounced*/) {}

  // The exceptions from read-only access. By default there are none.
  virtual bool mayBecomeWritable(StreamAdapter const& /*adapter*/) const { return false; }
  virtual bool acceptsFromReadOnlyPeer(AttributeId /*id*/) const { return false; }

  // Gives the adapter a flow-out and queues it, unless it has one. Never runs a pass.
  void createFlowOut(Ptr<StreamAdapter> const& adapter, ConnectDesc const& connection,
                     bool isUrgent, AttributeId startId);
  // Runs passes in turn while the log has room, once each adapter owes again what it lost since the
  // last call. Returns whether any that could run is left.
  bool runFlowOuts();
  // An adapter has lost a change for want of memory, and waits for runFlowOuts().
  void noteLostChange() { hasLostChanges_ = true; }
  // Whether the last call found no room for a single pass. Changes must then wait their turn too,
  // or they could go on taking the room as it comes free.
  bool isStarved() const { return isStarved_ && !ready_.empty(); }

  // Null if the entity is receiving nothing.
  FlowIn* flowIn(EntityId const& id) const { return flowIns_.empty() ? nullptr : flowIns_[id]; }
  FlowIn* flowInIs(EntityId const& id);
  void flowInDel(EntityId const& id) { flowIns_.remove(id); }

  // How many of the enumerator numbers received had no name.
  std::uint64_t unknownEnums() const { return unknownEnums_; }
  void unknownEnumsInc(unsigned count) { unknownEnums_ += count; }

  // Keeps the exception that is being handled for raiseFailures().
  void noteFailure() noexcept;
  // Raises what was noted since the last call, if anything, by the rule of "When things fail" in
  // docs/architecture.md.
  void raiseFailures();

 private:
  friend class Mox::StreamAdapter;

  bool isOfThisSide(EntityId const& id) const;
  void noteFailureText(char const* text, std::exception_ptr const& failure) noexcept;
  [[noreturn]] void raiseNoted() const;
  void enqueue(FlowOut& flowOut);
  void runPass(StreamAdapter& adapter);
  void oweLostChanges();

  Ptr<Out> out_;
  Side side_;
  State state_ = State::connecting;
  bool isStarved_ = false;
  bool hasLostChanges_ = false;
  std::uint64_t idsGiven_ = 0;
  std::uint64_t unknownEnums_ = 0;
  Adapters adapters_;
  // One of adapters_: an entity's messages come in runs, and each finds its adapter here.
  mutable StreamAdapter* lastAddressee_ = nullptr;
  std::map<EntityId, EntityId> formerIds_;  // to the present ones, if any
  HashMap<FlowIn, EntityId, FlowIn> flowIns_;
  WaitQueue<StreamAdapter> ready_;
  WaitQueue<StreamAdapter> stalled_;  // their last pass got nowhere
  std::exception_ptr firstFailure_;
  bool hasSeveralFailures_ = false;  // the texts cannot tell, since equal ones merge
  std::exception_ptr outOfMemory_;   // raised before anything
  Exception::IdBitArray failureIds_;
  std::vector<std::pair<char const*, std::exception_ptr>> failureTexts_;
};

// Knows every demuxer of the process.
class MOX_EXPORT DemuxerManager {
 public:
  // Those that exist now, the oldest first. Those of other threads are theirs alone to use, even
  // to count: this is for a process with one thread.
  std::vector<Ptr<Demuxer>> nboDemuxerIterator() const;

 private:
  friend class Demuxer;

  std::vector<Demuxer*> demuxers_;
};

}  // namespace NboAttrLog

MOX_EXPORT NboAttrLog::DemuxerManager& globalNboAttrLogDemuxerManager();

}  // namespace Mox
