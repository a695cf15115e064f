// Message channels let a host follow the progress of replication. They are optional throughout.
#pragma once

#include "framework/attrlog/EntityId.h"
#include "framework/core/Ptr.h"

namespace Mox {

class Entity;

class MOX_EXPORT MsgChannel {
 public:
  enum class Mode { idle = 0, receiving = 1, syncModeKnown = 3 };

  // Tells the host's reactors on whose behalf a child is being created.
  class Constrainer : public PtrInterface {
   public:
    // The channel of one stream adapter and of the adapters of its children.
    class MoxEntry : public PtrInterface {
     public:
      Mode mode() const { return mode_; }
      void modeIs(Mode mode) { mode_ = mode; }

     private:
      Mode mode_ = Mode::idle;
    };

    EntityId deserializingEid() const { return deserializingEid_; }
    void deserializingEidIs(EntityId const& id) { deserializingEid_ = id; }
    Entity* deserializingInParent() const { return deserializingInParent_; }
    void deserializingInParentIs(Entity* parent) { deserializingInParent_ = parent; }

   private:
    EntityId deserializingEid_;
    Entity* deserializingInParent_ = nullptr;
  };

  // The calling thread's constrainer, which the host owns; null unless it has set one.
  static Constrainer* constrainer();
  static void constrainerIs(Constrainer* constrainer);

  // For its scope, names to the constrainer the child that a peer's announcement is creating.
  class DeserializingEidAnchor {
   public:
    DeserializingEidAnchor(EntityId const& id, Entity* parent);
    DeserializingEidAnchor(DeserializingEidAnchor const&) = delete;
    DeserializingEidAnchor& operator=(DeserializingEidAnchor const&) = delete;
    ~DeserializingEidAnchor();

   private:
    Ptr<Constrainer> constrainer_;
    EntityId outerId_;
    Entity* outerParent_ = nullptr;
  };
};

}  // namespace Mox
