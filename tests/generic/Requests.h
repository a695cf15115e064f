/*
 * Gives the wrapper tests short forms for wrapping an entity, sending one request to a wrapper,
 * and running a table of requests that must be refused.
 */
#pragma once

#include "tests/support/Refusal.h"
#include "tests/support/Trees.h"

namespace Testing {

using Mox::argumentList;
using Mox::GenericIf;
using Mox::MoxType;
using Mox::wrap;
using Op = GenericIf::AttributeOp;
using Wrapped = Ptr<GenericIf>;

// An absent key or value is passed as a null wrapper.
inline Wrapped request(Wrapped const& subject, AttributeId id, Op::OpId op, Wrapped const& arg = {},
                       Wrapped const& val = {}) {
  return subject->attributeOp({id, op}, arg, val);
}

// Wrapping the same entity twice gives two wrappers on one entity, which may differ in constness.
inline Wrapped wrapEntity(Ptr<Mox::Entity> const& entity, bool isConst = false) {
  return MoxType::genericIf(entity, isConst);
}

// A request, and the message that refuses it.
struct Refused {
  Wrapped subject;
  AttributeId id;
  Op::OpId op;
  Wrapped arg;
  Wrapped val;
  char const* message;
};

// The whole message must match. A mismatch does not stop the table, so later rows still run.
inline void expectAllRefused(std::initializer_list<Refused> cases) {
  for (Refused const& test : cases) {
    EXPECT_EQ(REFUSAL(Exception, request(test.subject, test.id, test.op, test.arg, test.val)),
              test.message)
        << test.subject->type()->name() << ", attribute " << test.id << ", operation " << test.op;
  }
}

inline constexpr char const* constRefusal = "attempting to modify a const instance";

}  // namespace Testing
