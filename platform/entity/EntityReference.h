#pragma once

namespace Mox {

class Entity;

// From now on the entity's text form, if it was ever given one, reads back as null.
void forgetReferenceTo(Entity const* entity) noexcept;

}  // namespace Mox
