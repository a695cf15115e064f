// Attribute requests, served once for values and entities alike. A wrapper keeps a table with one
// Server for each of its rows, so dispatch is one bounds test and one lookup.
//
// Every check comes before the one operation that changes anything.
#pragma once

#include <functional>

#include "framework/generic/List.h"
#include "model/entities/EntitySchema.h"

namespace Routing::Isis {

using Op = Mox::GenericIf::AttributeOp;
using Wrapped = Mox::Ptr<Mox::GenericIf>;
using WrappedConst = Mox::Ptr<Mox::GenericIf const>;

// The value in a wrapper that must be there. If it is not, the type error names `what`.
template <class T>
T unwrap(Mox::GenericIf const* wrapper, char const* what) {
  if (!wrapper) Mox::GenericIf::throwTypeException(what);
  return wrapper->as<T>();
}

template <class T>
class ValueWrapper;

// Wraps a copy of a value, or a live child, which may be null.
template <class T>
Wrapped wrapResult(T const& value, bool isConst) {
  if constexpr (SimpleValue<T>) {
    return ValueWrapper<T>::GenericIf_Is(value, isConst);  // spares the way through the type object
  } else {
    return Mox::wrap(value, isConst);
  }
}
template <EntityType Child>
Wrapped wrapResult(Mox::Ptr<Child> const& child, bool isConst) {
  return Mox::MoxType::genericIf(child.get(), isConst);
}

// The list in a List_. Anything else is a type error.
inline Mox::GenericIf::List const& listIn(Mox::GenericIf const* wrapper) {
  if (!dynamic_cast<Mox::GenericIf::List_ const*>(wrapper)) {
    Mox::GenericIf::throwTypeException("Mox::GenericIf::List_");
  }
  return *static_cast<Mox::GenericIf::List*>(wrapper->voidPtrIs(Mox::GenericIf::List::_fwkType()));
}

// Takes the arguments of T's constructor from a list. One too many is reported under `what`.
template <class T>
auto argumentsFrom(Mox::GenericIf::List const& list, char const* what) {
  auto next = list.begin();
  auto arguments = produceArguments<T>([&]<class Row>(Row row) {
    auto value = unwrap<typename Row::Type>(next ? (*next).get() : nullptr, row.name);
    ++next;
    return value;
  });
  if (next) Mox::GenericIf::throwUnknownArgException(what);
  return arguments;
}

struct Request {
  char const* name;  // of the attribute
  Op::OpId op;
  Mox::GenericIf const* arg;
  Mox::GenericIf const* val;
  Mox::GenericIf& wrapper;  // that serves it

  void refuseIndex() const {
    if (arg) Mox::GenericIf::throwBadIndexAttrException(name);
  }
  [[noreturn]] void refuseOperation() const {
    Mox::GenericIf::throwOpNotSupportedException(name, op, false);
  }
  template <class T>
  Wrapped result(T const& value) const {
    return wrapResult(value, wrapper.isConst());
  }
};

// Anything but a collection. The subject may be null if the row is a constant.
template <class Subject, class Row>
Wrapped serveSingle(Subject* subject, Request const& request) {
  using T = typename Row::Type;
  request.refuseIndex();
  if (request.op == Op::read) {
    if constexpr (Row::kind == RowKind::constant) {
      return request.result<T>(Row::get());
    } else {
      return request.result<T>(std::invoke(Row::get, *subject));
    }
  }
  if (request.op != Op::write) request.refuseOperation();
  if constexpr (Row::hasSetter) {
    (subject->*Row::set)(unwrap<T>(request.val, request.name));
  } else if constexpr (Row::kind == RowKind::field) {
    subject->*Row::get = unwrap<T>(request.val, request.name);
  } else if constexpr (StringValue<Subject>) {
    auto& wrapper = static_cast<ValueWrapper<Subject>&>(request.wrapper);
    wrapper.valIs(Subject(unwrap<T>(request.val, request.name)));
  } else {
    request.refuseOperation();
  }
  return nullptr;
}

template <class E, class Row>
Wrapped serveCollection(E* entity, Request const& request) {
  using Item = typename Row::Type;
  constexpr bool holdsChildren = Row::kind == RowKind::children;
  auto const& members = (entity->*Row::get)();
  auto const key = [&] { return unwrap<KeyOf<Item>>(request.arg, keyNameOf<Item>); };

  switch (request.op) {
    case Op::read:
      if constexpr (holdsChildren) {
        return request.result(Mox::Ptr<Item>(members[key()]));
      } else {
        auto const* const record = members[key()];
        return request.result(record ? record->value() : Item());
      }
    case Op::memberCount:
      return request.result<unsigned>(members.size());
    case Op::changeCounter:
      return request.result<unsigned>(members.version());
    case Op::contains:
      return request.result(members[key()] != nullptr);
    case Op::write:
      request.refuseIndex();
      if constexpr (holdsChildren) {
        return request.result(std::apply(
            Row::set, std::tuple_cat(std::tuple(entity),
                                     argumentsFrom<Item>(listIn(request.val), request.name))));
      } else {
        (entity->*Row::set)(unwrap<Item>(request.val, request.name));
        return nullptr;
      }
    case Op::remove:
      return request.result((entity->*Row::del)(key()));
    default:
      request.refuseOperation();
  }
}

template <class Subject>
struct Server {
  template <class Row>
  static constexpr Server of(Row row) {
    if constexpr (Row::isCollection) {
      return {row.name, &serveCollection<Subject, Row>, true};
    } else {
      return {row.name, &serveSingle<Subject, Row>, Row::kind != RowKind::constant};
    }
  }

  Wrapped operator()(Subject* subject, Mox::GenericIf& wrapper, Op const& op,
                     WrappedConst const& arg, Wrapped const& val) const {
    return serve(subject, {name, op.opId, arg.get(), val.get(), wrapper});
  }

  char const* name;
  Wrapped (*serve)(Subject* subject, Request const& request);
  bool needsSubject;
};

template <class Subject>
inline constexpr auto serversOf = tableOf<Subject>([](auto row) {
  return Server<Subject>::of(row);
});

}  // namespace Routing::Isis
