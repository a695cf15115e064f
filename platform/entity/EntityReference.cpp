// Names do not identify an entity: two roots may share one. So an entity is given a serial number
// when its text form is first asked for. The number finds the entity when the text is read, and the
// name must still be its own: a text from another process never yields an entity it does not name.
#include "platform/entity/EntityReference.h"

#include <cxxabi.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "framework/core/ScopeExit.h"
#include "framework/entity/Entity.h"

namespace Mox {
namespace {

using Serial = unsigned long long;

// It has a lock because unrelated trees on different threads meet here.
class ReferenceTable {
 public:
  Serial serialOf(Entity const* entity) {
    std::scoped_lock const lock(mutex_);
    auto const [entry, isNew] = serials_.try_emplace(entity, lastSerial_ + 1);
    lastSerial_ += isNew ? 1 : 0;
    entities_.try_emplace(entry->second, entity);
    return entry->second;
  }

  Ptr<Entity> entityOf(Serial serial) {
    std::scoped_lock const lock(mutex_);
    auto const entry = entities_.find(serial);
    return entry == entities_.end() ? nullptr : const_cast<Entity*>(entry->second);
  }

  void forget(Entity const* entity) {
    std::scoped_lock const lock(mutex_);
    if (auto const entry = serials_.extract(entity)) entities_.erase(entry.mapped());
  }

 private:
  std::mutex mutex_;
  Serial lastSerial_ = 0;
  std::unordered_map<Entity const*, Serial> serials_;
  std::unordered_map<Serial, Entity const*> entities_;
};

// Null until the first use, so that most processes never take the lock. Never destroyed, since
// entities may outlive the static objects.
constinit std::atomic<ReferenceTable*> tableInUse = nullptr;

ReferenceTable& referenceTable() {
  static ReferenceTable* const table = tableInUse = new ReferenceTable;
  return *table;
}

}  // namespace

void forgetReferenceTo(Entity const* entity) noexcept {
  if (ReferenceTable* const table = tableInUse) table->forget(entity);
}

String8 valueToStrepOfRawPtr(Entity const* entity) {
  if (!entity) return "None";
  return valueToStrep(entity->fullName() + format("#%llu", referenceTable().serialOf(entity)));
}

Ptr<Entity> sequenceToValueOfPtr(TextPosition& at, TextPosition const& end, Entity*) {
  needString(at, end, " ");
  if (at.rest().starts_with('N')) {
    needString(at, end, "None");
    return nullptr;
  }
  auto const reference = readStrep<String8>(at, end);
  std::string_view const text = reference.view();
  if (std::size_t const mark = text.rfind('#'); mark != std::string_view::npos) {
    Serial serial = 0;
    auto const [stop, error] = std::from_chars(text.data() + mark + 1, text.end(), serial);
    if (error == std::errc() && stop == text.end()) {
      Ptr<Entity> const entity = referenceTable().entityOf(serial);
      return entity && entity->fullName().view() == text.substr(0, mark) ? entity : nullptr;
    }
  }
  throwRangeException(format("expected an entity reference before column %d", at.position()));
}

void cannotConvert(TextPosition const& at, TextPosition const& /*end*/,
                   std::type_info const& wanted) {
  char* const name = abi::__cxa_demangle(wanted.name(), nullptr, nullptr, nullptr);
  ScopeExit const freeName([name] { std::free(name); });
  throw TypeException(format("cannot convert the entity before column %d to %s", at.position(),
                             name ? name : wanted.name()));
}

}  // namespace Mox
