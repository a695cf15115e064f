/*
 * Supplies the fallback behaviour of wrappers: comparison of whole values, and exceptions for what
 * is not served. An operation on an entity wrapper is tried in GenericIfEntity first, which reads
 * a few attributes itself and passes the rest on to GenericIf::attributeOp. The list wrapper at
 * the end gives out its list by pointer and prints it element by element.
 */
#include "framework/generic/GenericIf.h"

#include "framework/generic/GenericIfEntity.h"
#include "framework/generic/List.h"

namespace Mox {

using Op = GenericIf::AttributeOp;

// Refusals

void GenericIf::throwTypeException(char const* text) {
  throw TypeException(format("type error: %s", text));
}

void GenericIf::throwUnknownAttrException(char const* text) {
  throw UnknownAttrException(format("unknown attribute: %s", text));
}

void GenericIf::throwConstException(char const* text) { throw ConstException(text); }

void GenericIf::throwUnknownArgException(char const* text) {
  throw UnknownArgException(format("too many arguments: %s", text));
}

void GenericIf::throwBadIndexAttrException(char const* text) {
  throw BadIndexAttrException(format("no index allowed: %s", text));
}

void GenericIf::throwOpNotSupportedException(char const* text, Op::OpId opId, bool isIndexed) {
  throw OpNotSupportedException(
      format("operation %d not supported%s: %s", opId, isIndexed ? " with an index" : "", text));
}

// What no derived class has served

String8 GenericIf::attributeString(AttributeId id) const {
  // The type object of an enum keeps its enumerators as attributes, with their numbers as ids.
  // Looking an id up there would give the name of an enumerator, so enum types are kept apart and
  // have one attribute to name.
  if (type()->isEnumType()) {
    if (id == AttrId::enumValue) return "value";
  } else if (Ptr<MoxAttr const> const attribute = type()->attrWithId(id)) {
    return attribute->name();
  }
  throwUnknownAttrException(format("%d of %s", id, type()->name().charPtr()).charPtr());
}

AttributeId GenericIf::attributeId(String8 const& name) const {
  throwUnknownAttrException((name + " of " + type()->name()).charPtr());
}

// Any two wrappers of one type can be told equal or not, since a text form reads back to its value.
Ptr<GenericIf> GenericIf::attributeOp(Op const& op, Ptr<GenericIf const> const& arg,
                                      Ptr<GenericIf> const& /*val*/) {
  refuseIfConst(op);
  if (op.attributeId != AttrId::self) {
    throwOpNotSupportedException(attributeString(op.attributeId).charPtr(), op.opId, false);
  }
  if (op.opId != Op::equal && op.opId != Op::notEqual) {
    throwOpNotSupportedException(type()->name().charPtr(), op.opId, false);
  }
  if (!arg) throwTypeException("moxOpArg");
  // The pointer is dropped: the call is made for the exception it raises if arg cannot be had as
  // this type, as in List_::voidPtrIs. Without it, values of two types with the same text would
  // count as equal.
  arg->voidPtrIs(type());
  // The outer comparison turns the result round for notEqual. With texts 1 and 2 the inner one is
  // false; for equal that gives false == true, so false, and for notEqual false == false, so true.
  return wrap((strRep() == arg->strRep()) == (op.opId == Op::equal), isConst_);
}

void GenericIf::throwNoCollection(AttributeId id) const {
  throwUnknownAttrException(
      format("no collection %d in %s", id, type()->name().charPtr()).charPtr());
}

GenericIf::AttributeIteratorConst GenericIf::attributeIteratorConst(AttributeId id) const {
  throwNoCollection(id);
}

GenericIf::AttributeIteratorConst GenericIf::attributeIteratorKeyConst(
    AttributeId id, Ptr<GenericIf const> const& /*key*/) const {
  throwNoCollection(id);
}

Ptr<GenericIf> GenericIf::attributeIterator_iterObj(AttributeIteratorConst const& it) {
  throwNoCollection(it.attributeId());
}

Ptr<GenericIf const> GenericIf::attributeIterator_iterObj(AttributeIteratorConst const& it) const {
  // Goes through the non-const overload, so that a class which serves that one has served both.
  return const_cast<GenericIf*>(this)->attributeIterator_iterObj(it);
}

Ptr<GenericIf> GenericIf::attributeIterator_iterInc(AttributeIteratorConst const& it) const {
  throwNoCollection(it.attributeId());
}

Ptr<GenericIf const> GenericIf::attributeIterator_iterKey(AttributeIteratorConst const& it) const {
  throwNoCollection(it.attributeId());
}

void* GenericIf::attributeIterator_iterClone(AttributeIteratorConst const& it) const {
  throwNoCollection(it.attributeId());
}

bool GenericIf::attributeIterator_nonNull(AttributeIteratorConst const& it) const {
  throwNoCollection(it.attributeId());
}

Ptr<GenericIf> GenericIf::attributeIterator_iterDel(AttributeIteratorConst const& it) const {
  throwNoCollection(it.attributeId());
}

// Entities

void GenericIfEntity::throwNoEntity() const {
  throwTypeException((type()->name() + " wrapper without an entity").charPtr());
}

Ptr<GenericIf> GenericIfEntity::attributeOp(Op const& op, Ptr<GenericIf const> const& arg,
                                            Ptr<GenericIf> const& val) {
  refuseIfConst(op);
  Entity* const entity = obj();
  // Comes before the operation is looked at, so a comparison needs an entity as much as a read
  // does.
  if (!entity) throwNoEntity();

  if (op.opId == Op::read && !arg) {
    switch (op.attributeId) {
      case AttrId::name:
        return wrap(entity->name(), isConst());
      case AttrId::moxHasAttrLogInterface:
        return wrap(entity->moxHasAttrLogInterface(), isConst());
      case AttrId::fwkKey:  // another name for the first constructor argument
        if (!type()->attr("fwkKey")) break;
        // Starts over with the id of that argument, so if it resolves to AttrId::name the first
        // case above answers. A type with an fwkKey attribute must therefore name at least one
        // constructor argument, and the first must not be fwkKey itself. A type without one ends
        // in the base class, which refuses the read.
        return attributeOp({attributeId(type()->constructorArgNameQ().front()), Op::read}, {}, {});
      default:
        break;
    }
  }
  return GenericIf::attributeOp(op, arg, val);
}

// Argument lists

void* GenericIf::List_::voidPtrIs(Ptr<MoxType const> const& type) const {
  // Type objects are compared by address, which works because List::_fwkType() returns the same
  // object each time. The pointer given out leads to the wrapper's own list and not to a copy, so
  // it is good only while the wrapper lives.
  if (type != List::_fwkType()) throwTypeException("List");
  return const_cast<List*>(&list_);
}

// An empty list gives [] and a null element prints as None, so an element with the text 1 followed
// by a null gives [1, None].
String8 GenericIf::List_::strRep() const {
  String8 text;
  for (Ptr<GenericIf> const& element : list_) {
    text += (text.empty() ? "" : ", ") + (element ? element->strRep() : "None");
  }
  return "[" + text + "]";
}

}  // namespace Mox
