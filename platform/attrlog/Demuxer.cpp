#include "framework/attrlog/Demuxer.h"

#include <algorithm>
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

void Demuxer::noteFailure() noexcept {
  std::exception_ptr const failure = std::current_exception();
  if (!failure || outOfMemory_) return;
  if (firstFailure_) {
    hasSeveralFailures_ = true;
  } else {
    firstFailure_ = failure;
  }
  try {
    throw;
  } catch (std::bad_alloc const&) {
    outOfMemory_ = failure;
  } catch (Exception const& known) {
    failureIds_.add(known.ids());
    noteFailureText(known.what());
  } catch (std::exception const& other) {
    noteFailureText(other.what());
  } catch (...) {
    noteFailureText("an exception of unknown type");
  }
}

void Demuxer::noteFailureText(char const* text) noexcept {
  if (failureTexts_.size() > maxFailureTexts) return;
  if (std::find(failureTexts_.begin(), failureTexts_.end(), text) != failureTexts_.end()) return;
  try {
    failureTexts_.emplace_back(failureTexts_.size() < maxFailureTexts ? text : "and more");
  } catch (std::bad_alloc const&) {
    outOfMemory_ = std::current_exception();
  }
}

void Demuxer::raiseFailures() {
  if (!firstFailure_) return;
  std::exception_ptr const first = std::exchange(firstFailure_, nullptr);
  bool const isOne = !std::exchange(hasSeveralFailures_, false);
  std::exception_ptr const outOfMemory = std::exchange(outOfMemory_, nullptr);
  std::vector<std::string> const texts = std::exchange(failureTexts_, {});
  Exception::IdBitArray const ids = std::exchange(failureIds_, {});
  if (outOfMemory) std::rethrow_exception(outOfMemory);
  if (isOne) std::rethrow_exception(first);

  std::string lines;
  for (std::string const& text : texts) lines.append(lines.empty() ? "" : "\n").append(text);
  for (Kind const& kind : kindsByGravity) {
    if (ids.test(kind.id)) kind.raise(String8(lines), ids);
  }
  throw Exception(String8(lines), ids);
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
