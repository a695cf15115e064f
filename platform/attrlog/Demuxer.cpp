#include "framework/attrlog/Demuxer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace Mox {
namespace NboAttrLog {
namespace {

// In the second word of an entity id, the bit that tells which end gave it out.
constexpr std::uint32_t secondSideBit = 1U << 31;

// Beyond this many different failures, a report only says that there are more.
constexpr std::size_t maxFailureTexts = 32;

// Connections on different threads share nothing but the manager's list.
constinit std::mutex managerMutex;

// The kinds of failure that raiseFailures() raises, the gravest first. What the first of them asks
// of the host comes before what the others do: broken framing ends the input, an internal failure
// is a request that an endpoint never takes, and a read-only refusal leaves the ends apart for
// good; the others refuse one message or change, and the last two are worth another try.
template <class Failure>
void raise(String8 message, Exception::IdBitArray ids) {
  throw Failure(std::move(message), ids);
}

struct Kind {
  Exception::Id id;
  void (*raise)(String8 message, Exception::IdBitArray ids);
};

constexpr Kind kindsByGravity[] = {
    {Exception::attrLogFramingId, raise<AttrLogFramingException>},
    {Exception::internalId, raise<InternalException>},
    {Exception::readOnlyId, raise<ReadOnlyException>},
    {Exception::nameInUseId, raise<NameInUseException>},
    {Exception::typeId, raise<TypeException>},
    {Exception::rangeId, raise<RangeException>},
    {Exception::unknownAttrId, raise<UnknownAttrException>},
    {Exception::unknownArgId, raise<UnknownArgException>},
    {Exception::badIndexAttrId, raise<BadIndexAttrException>},
    {Exception::opNotSupportedId, raise<OpNotSupportedException>},
    {Exception::constId, raise<ConstException>},
    {Exception::entityIdUnavailableId, raise<EntityIdUnavailableException>},
    {Exception::attrLogRecordId, raise<AttrLogRecordException>},
};

}  // namespace

Demuxer::Demuxer(Ptr<Out> out, Side side) : out_(std::move(out)), side_(side) {
  MOX_ASSERT(out_->reverseLog() && !out_->reverseLog()->demuxer());
  failureTexts_.reserve(maxFailureTexts + 1);  // noting a failure allocates nothing
  std::scoped_lock const lock(managerMutex);
  globalNboAttrLogDemuxerManager().demuxers_.push_back(this);
  out_->reverseLog()->demuxer_ = this;
}

Demuxer::~Demuxer() {
  reactorDelAll();
  out_->reverseLog()->demuxer_ = nullptr;
  std::scoped_lock const lock(managerMutex);
  std::erase(globalNboAttrLogDemuxerManager().demuxers_, this);
}

// Adapters and their ids

Ptr<StreamAdapter> Demuxer::reactorDel(EntityId const& id) {
  flowInDel(id);
  Ptr<StreamAdapter> adapter = adapters_.remove(id);
  if (!adapter) return nullptr;
  if (adapter.get() == lastAddressee_) lastAddressee_ = nullptr;
  adapter->installFlowOut(nullptr);
  formerIds_.erase(std::exchange(adapter->formerId_, {}));
  return adapter;
}

StreamAdapter* Demuxer::addressee(EntityId const& id) const {
  if (lastAddressee_ && lastAddressee_->entityId() == id) return lastAddressee_;
  if (StreamAdapter* const adapter = reactor(id)) return lastAddressee_ = adapter;
  auto const entry = formerIds_.find(id);
  return entry == formerIds_.end() ? nullptr : reactor(entry->second);
}

// The reactors that hear of a cleared pin may bring new adapters about.
void Demuxer::reactorDelAll() {
  while (!adapters_.empty()) {
    for (auto at = adapters_.begin(); at;) {
      Ptr<StreamAdapter> const adapter = *at++;  // before it gives up the id that the walk goes by
      adapter->StreamAdapter::doRemountSelf(nullptr);
    }
  }
}

// A counter of 62 bits, spread over the two words. It starts at 1, which avoids EntityId::orphan().
EntityId Demuxer::newEntityId() {
  std::uint64_t const odd = 2 * ++idsGiven_ + 1;
  auto const high = static_cast<std::uint32_t>(odd >> 32);
  return {static_cast<std::uint32_t>(odd), side_ == Side::second ? high | secondSideBit : high};
}

bool Demuxer::isOfThisSide(EntityId const& id) const {
  return ((id.second & secondSideBit) != 0) == (side_ == Side::second);
}

bool Demuxer::isRetired(EntityId const& id) const {
  if (!isOfThisSide(id)) return formerIds_.contains(id) && !reactor(id);
  std::uint64_t const count = (std::uint64_t{id.second & ~secondSideBit} << 32 | id.first) / 2;
  return id.isSet() && count >= 1 && count <= idsGiven_ && !reactor(id);
}

void Demuxer::retire(EntityId const& id) {
  if (!isOfThisSide(id) && !reactor(id)) formerIds_.try_emplace(id);
}

void Demuxer::checkAnnouncedId(EntityId const& id, Entity const* entity) const {
  StreamAdapter const* const holder = reactor(id);
  bool const isAllowed = holder ? entity && holder->moxNotifierEntity() == entity
                                : id.isSet() && id != EntityId::orphan() && !isOfThisSide(id);
  if (isAllowed) return;
  throwRangeException(format("the peer may not announce entity id (%u, %u)", id.first, id.second));
}

// Flows

void Demuxer::createFlowOut(Ptr<StreamAdapter> const& adapter, ConnectDesc const& connection,
                            bool isUrgent, AttributeId startId) {
  if (adapter->flowOut()) return;
  adapter->installFlowOut(adapter->flowOutIs(out_, connection, isUrgent, startId));
  enqueue(*adapter->flowOut());
}

void Demuxer::enqueue(FlowOut& flowOut) {
  flowOut.isUrgent_ ? ready_.pushFront(flowOut.ticket_) : ready_.pushBack(flowOut.ticket_);
}

// A stalled flow-out gets one more try with each call, and does not count as work that is left.
bool Demuxer::runFlowOuts() {
  if (hasLostChanges_) oweLostChanges();
  ready_.takeAllOf(stalled_);
  isStarved_ = !ready_.empty() && !out_->hasRoomForMaxMessage();
  while (!ready_.empty() && out_->hasRoomForMaxMessage()) {
    try {
      runPass(*ready_.front());
    } catch (...) {
      noteFailure();
    }
  }
  return !ready_.empty();
}

// What is left of it after another lack of memory waits for the next call.
void Demuxer::oweLostChanges() {
  try {
    for (auto at = adapters_.begin(); at; ++at) (*at)->oweLostChanges();
    hasLostChanges_ = false;
  } catch (...) {
    noteFailure();
  }
}

void Demuxer::runPass(StreamAdapter& adapter) {
  if (!adapter.moxNotifierEntity()) return adapter.installFlowOut(nullptr);
  Ptr<StreamAdapter> const keepAlive = &adapter;
  Ptr<FlowOut> const flowOut = adapter.flowOut();
  stalled_.pushBack(flowOut->ticket_);  // where it stays if the pass throws or gets nowhere

  AttributeId const start = flowOut->attrId();
  std::size_t const unsentBefore = out_->unsent().size();
  AttributeId const resume = adapter.handleAttrFlowOut(start);
  if (adapter.flowOut() != flowOut) return;
  if (resume == AttrId::none && !flowOut->hasDirtyAttributes()) {
    return adapter.installFlowOut(nullptr);
  }

  // After a pass that wrote nothing, only the attributes before its start can still be of use.
  bool const hasWritten = out_->unsent().size() != unsentBefore;
  if (flowOut->hasParked()) {
    if (hasWritten) ready_.pushBack(flowOut->ticket_);
  } else {
    flowOut->attrIdIs(hasWritten ? resume : AttrId::none);
    if (hasWritten || start != AttrId::none) ready_.pushBack(flowOut->ticket_);
  }
}

FlowIn* Demuxer::flowInIs(EntityId const& id) {
  if (!flowIns_[id]) flowIns_.insert(makePtr<FlowIn>(id));
  return flowIns_[id];
}

// Failures

// A lack of memory is kept apart, since it is raised first and the others wait for the next call.
void Demuxer::noteFailure() noexcept {
  std::exception_ptr const failure = std::current_exception();
  if (!failure) return;
  try {
    throw;
  } catch (std::bad_alloc const&) {
    outOfMemory_ = failure;
    return;
  } catch (Exception const& known) {
    failureIds_.add(known.ids());
    noteFailureText(known.what(), failure);
  } catch (std::exception const& other) {
    noteFailureText(other.what(), failure);
  } catch (...) {
    noteFailureText("an exception of unknown type", nullptr);
  }
  if (firstFailure_) {
    hasSeveralFailures_ = true;
  } else {
    firstFailure_ = failure;
  }
}

// The room is there already, and the failure keeps its text alive.
void Demuxer::noteFailureText(char const* text, std::exception_ptr const& failure) noexcept {
  if (failureTexts_.size() > maxFailureTexts) return;
  auto const isEqual = [text](auto const& noted) { return std::strcmp(noted.first, text) == 0; };
  if (std::any_of(failureTexts_.begin(), failureTexts_.end(), isEqual)) return;
  if (failureTexts_.size() < maxFailureTexts) {
    failureTexts_.emplace_back(text, failure);
  } else {
    failureTexts_.emplace_back("and more", nullptr);
  }
}

// If even that lacks memory, all that was noted stays for the next call.
void Demuxer::raiseFailures() {
  if (outOfMemory_) std::rethrow_exception(std::exchange(outOfMemory_, nullptr));
  if (!firstFailure_) return;
  try {
    raiseNoted();
  } catch (std::bad_alloc const&) {
    throw;
  } catch (...) {
    firstFailure_ = nullptr;
    hasSeveralFailures_ = false;
    failureTexts_.clear();
    failureIds_ = {};
    throw;
  }
}

void Demuxer::raiseNoted() const {
  if (!hasSeveralFailures_) std::rethrow_exception(firstFailure_);
  std::string lines;
  for (auto const& noted : failureTexts_) {
    lines.append(lines.empty() ? "" : "\n").append(noted.first);
  }
  for (Kind const& kind : kindsByGravity) {
    if (failureIds_.test(kind.id)) kind.raise(String8(lines), failureIds_);
  }
  throw Exception(String8(lines), failureIds_);
}

std::vector<Ptr<Demuxer>> DemuxerManager::nboDemuxerIterator() const {
  std::scoped_lock const lock(managerMutex);
  return {demuxers_.begin(), demuxers_.end()};
}

}  // namespace NboAttrLog

// Never destroyed, since an endpoint may be a static object too.
NboAttrLog::DemuxerManager& globalNboAttrLogDemuxerManager() {
  static auto* const manager = new NboAttrLog::DemuxerManager;
  return *manager;
}

}  // namespace Mox
