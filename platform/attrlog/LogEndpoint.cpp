#include "platform/LogEndpoint.h"

#include <algorithm>
#include <map>

#include "framework/attrlog/Demuxer.h"
#include "framework/core/ScopeExit.h"
#include "framework/registry/MoxType.h"
#include "platform/attrlog/Frame.h"

namespace Mox {

using namespace NboAttrLog;

// Counted, so that it survives a reactor that destroys the endpoint in the middle of a message.
class __attribute__((visibility("hidden"))) LogEndpoint::Connection final : public Demuxer {
 public:
  Connection(Role role, Options const& options)
      : Demuxer(makePtr<Out>(options.bufferBytes, makePtr<In>(), options.peerName),
                role == Role::source ? Side::first : Side::second),
        role_(role) {
    flags_.set(role == Role::source ? Flag::readOnlyProxy : Flag::readOnly, options.readOnly);
    flags_.set(Flag::forceDefer, options.forceDefer);
    stateIs(State::established);  // an endpoint resynchronises by transaction markers alone
  }

  void close() {
    in()->isConnectedIs(false);
    reactorDelAll();
  }

  Ptr<Entity> root(Name const& name) const {
    auto const entry = roots_.find(name);
    return entry == roots_.end() ? nullptr : entry->second;
  }

  void rootIs(ValidPtr<Entity> const& entity) {
    Ptr<Entity> const known = root(entity->name());
    if (known == entity) return;
    if (known || overlapsRoot(*entity)) throwRootInUse(*entity);
    auto const entry = roots_.emplace(entity->name(), entity).first;
    if (role_ == Role::replica) return;
    try {
      auto const adapter = entity->moxNboAttrLogSaIs(flags_, rootDepth, out(), nullptr);
      adapter->moxOnInit();
      adapter->doSerializeOrphan();
    } catch (...) {
      entity->moxNboAttrLogSaDel(out());
      roots_.erase(entry);
      throw;
    }
  }

  // After std::bad_alloc the host gives the same bytes again, and those that were taken already
  // are passed over.
  void receive(std::span<std::byte const> bytes) {
    std::size_t taken = std::min(bytes.size(), takenOfRepeat_);
    takenOfRepeat_ -= taken;
    try {
      if (!in()->isConnected()) throw AttrLogFramingException("the endpoint takes no more input");
      in()->append(bytes.subspan(taken));  // all of them or, for a lack of memory, none
      taken = bytes.size();
      if (!isDispatching_) dispatchFrames();  // else the loop that called the reactor gets to them
    } catch (AttrLogFramingException const&) {
      in()->isConnectedIs(false);  // there is no telling where the next message starts
      noteFailure();
    } catch (...) {
      noteFailure();
    }
    try {
      raiseFailures();
    } catch (std::bad_alloc const&) {
      takenOfRepeat_ += taken;
      throw;
    }
  }

 private:
  static constexpr unsigned rootDepth = 0;

  Ptr<In> const& in() const { return out()->reverseLog(); }

  [[noreturn]] static void throwRootInUse(Entity const& entity) {
    throwNameInUseException("the endpoint has a root named " +
                            valueToStrep(clipped(entity.name())) +
                            " already, or carries that entity or a child of it");
  }

  static bool isBelow(Entity const& entity, Entity const& ancestor) {
    Ptr<Entity const> const parent = entity.parent();
    return parent && (parent == &ancestor || isBelow(*parent, ancestor));
  }

  bool overlapsRoot(Entity const& entity) const {
    return std::any_of(roots_.begin(), roots_.end(), [&](auto const& entry) {
      return isBelow(entity, *entry.second) || isBelow(*entry.second, entity);
    });
  }

  // An instance has no name, so where there is no parent in it, the full name has to agree too.
  static bool standsFor(Entity const& given, Entity const& announced) {
    return given.fwkType() == announced.fwkType() &&
           (given.parent() || given.fullName() == announced.fullName());
  }

  void dispatchFrames() {
    isDispatching_ = true;
    ScopeExit const done([this] { isDispatching_ = false; });
    while (in()->isConnected()) {
      std::optional<Frame> const frame = Frame::parse(in()->unread());
      if (!frame) break;
      std::size_t const start = in()->position();
      try {
        in()->positionIs(start + Frame::payloadAt);
        ConnectionInSizeAnchor const payloadOnly(in(), frame->payloadSize());
        dispatch(*frame);
      } catch (std::bad_alloc const&) {
        noteFailure();
        in()->positionIs(start);  // to be applied anew when the bytes are given again
        break;
      } catch (...) {
        noteFailure();
      }
      in()->positionIs(start + frame->size);
    }
    in()->discardRead();
  }

  void dispatch(Frame const& frame) {
    MsgHeader const& header = frame.header;
    if (header.entityId == EntityId::orphan() && header.attrId == AttrId::orphan) {
      return acceptRoot();
    }
    Ptr<StreamAdapter> const adapter = addressee(header.entityId);
    if (!adapter) return;  // it crossed the entity's removal
    if (adapter->entityId() != header.entityId) adapter->handleCrossedAnnouncements();
    // It would reach into every connection of the process, those of other threads included.
    if (header.attrId == AttrId::syncMode) throwInternalException("an endpoint takes no sync mode");
    if (header.kindCode == MsgHeader::transactionMarkerKind) {
      return acceptMarker(*adapter, header.attrId);
    }
    adapter->handleAttrDeserialization(header.attrId, {header.kindCode},
                                       static_cast<unsigned>(frame.payloadSize()), nullptr);
  }

  // Markers delete members, so a read-only source refuses them as it refuses any write-back.
  void acceptMarker(StreamAdapter& adapter, AttributeId id) const {
    adapter.checkWriteBack(id);
    std::uint32_t const type = in()->nextU32();
    std::uint32_t const serial = in()->nextU32();
    if (type > StreamAdapter::transactionEnd) throwRangeException("AttrTransactionType");
    adapter.handleAttrTransaction(id, StreamAdapter::AttrTransactionType{type}, serial);
  }

  void acceptRoot() {
    if (role_ == Role::source) throwInternalException("a source takes no roots from its peer");
    needSection(PayloadSection::type);
    Name const typeName = in()->nextString();
    MoxType const* const type = MoxType::typeNode(typeName);
    if (!type) throw TypeException("a root of the unknown type " + valueToStrep(clipped(typeName)));
    needSection(PayloadSection::keys);
    Ptr<Entity> const announced = type->newEntity(in(), flags_, rootDepth, nullptr);
    needSection(PayloadSection::entityId);
    EntityId const id = in()->nextEntityId();

    Ptr<Entity> const given = root(announced->name());
    if (given && !standsFor(*given, *announced)) throwRootInUse(*given);
    checkAnnouncedId(id, given.get());
    Ptr<Entity> const entity = roots_.try_emplace(announced->name(), announced).first->second;
    entity->moxNboAttrLogSaIs(flags_, rootDepth, out(), nullptr)->doEntityIdIs(id, this, true);
  }

  void needSection(PayloadSection section) const {
    if (PayloadSection{in()->nextU8()} != section) throwRangeException("PayloadSection");
  }

  Role role_;
  Mox_BitSet flags_;  // of the roots' adapters, which hand them down
  bool isDispatching_ = false;
  std::size_t takenOfRepeat_ = 0;  // of the bytes given next, those that were taken already
  std::map<Name, Ptr<Entity>> roots_;
};

LogEndpoint::LogEndpoint(Role role, Options const& options)
    : connection_(makePtr<Connection>(role, options)) {}

LogEndpoint::~LogEndpoint() { connection_->close(); }

void LogEndpoint::rootIs(Ptr<Entity> const& root) { connection_->rootIs(root); }

Ptr<Entity> LogEndpoint::root(Name const& name) const { return connection_->root(name); }

bool LogEndpoint::pump() {
  bool const workRemains = connection_->runFlowOuts();
  connection_->raiseFailures();
  return workRemains;
}

std::size_t LogEndpoint::takeOutput(std::span<std::byte> bytes) {
  return connection_->out()->take(bytes);
}

void LogEndpoint::giveInput(std::span<std::byte const> bytes) {
  Ptr<Connection> const connection = connection_;
  connection->receive(bytes);
}

}  // namespace Mox
