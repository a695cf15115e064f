/*
 * Enters entities by name, refusing one that has a parent or a taken name, and clears their parent
 * when the directory goes.
 */
#include "framework/entity/Dir.h"

namespace Mox {

Dir::~Dir() {
  for (Ptr<Entry> const& entry : entries_) entry->entity()->parentIs(nullptr);
}

Ptr<Dir::Entry> Dir::entryIs(Ptr<Entity> const& entity) {
  if (entity->parent() || entry(entity->name())) {
    throwNameInUseException(entity->fullName() + " cannot be entered in " + fullName());
  }
  auto added = makePtr<Entry>(entity);
  // Entered before the parent is set, so a failed insertion leaves the entity without one.
  entries_.insert(added);
  entity->parentIs(this);
  return added;
}

}  // namespace Mox
