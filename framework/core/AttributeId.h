#pragma once

#include <cstdint>

namespace Mox {

// An attribute's number within its type. On the log, minus a collection's id deletes a member.
using AttributeId = std::int32_t;

// The ids that the framework keeps for itself.
namespace AttrId {

inline constexpr AttributeId none = 0;
inline constexpr AttributeId self = 0;  // a value as a whole: the subject of a comparison
inline constexpr AttributeId fwkKey = 0;
inline constexpr AttributeId enumValue = 1;
inline constexpr AttributeId name = 2;
inline constexpr AttributeId stringValue = 4;
inline constexpr AttributeId zeroReferences = 5;
inline constexpr AttributeId isNondestructing = 6;
inline constexpr AttributeId syncMode = 135;
inline constexpr AttributeId orphan = 136;  // also the parent attribute of an entity without parent
inline constexpr AttributeId collectionEnvelope = 144;
inline constexpr AttributeId moxNboAttrLogSaForMsgChannel = 153;
inline constexpr AttributeId moxHasAttrLogInterface = 154;
inline constexpr AttributeId builtinVal = 262;

// Where the numbering of a type's own attributes starts.
inline constexpr AttributeId firstOfValue = 2;
inline constexpr AttributeId firstOfEntity = 258;

}  // namespace AttrId
}  // namespace Mox
