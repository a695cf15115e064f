#pragma once

#include "framework/attrlog/MsgChannel.h"
#include "framework/collections/HashMap.h"
#include "framework/entity/Entity.h"

namespace Mox {

// A directory: an entity that holds root entities by name, and knows how far each is synchronised.
class MOX_EXPORT Dir final : public Entity {
 public:
  class Entry final : public HashMapMember {
   public:
    explicit Entry(Ptr<Entity> const& entity) : name_(entity->name()), entity_(entity) {}

    Name const& fwkKey() const { return name_; }
    Ptr<Entity> const& entity() const { return entity_; }
    MsgChannel::Mode mode() const { return mode_; }
    void modeIs(MsgChannel::Mode mode) { mode_ = mode; }

   private:
    Name name_;
    Ptr<Entity> entity_;
    MsgChannel::Mode mode_ = MsgChannel::Mode::idle;
  };

  explicit Dir(Name name) : Entity(std::move(name)) {}
  ~Dir() override;

  // Null if there is none.
  Ptr<Entry> entry(Name const& name) const { return entries_[name]; }
  // Becomes the entity's parent. NameInUseException if it has one, or if its name is taken.
  Ptr<Entry> entryIs(Ptr<Entity> const& entity);

 private:
  HashMap<Entry, Name, Entry> entries_;
};

}  // namespace Mox
