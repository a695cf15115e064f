#pragma once

namespace Routing::Isis {

// Describes the whole schema to the introspection reactor, once. While that has no enabled handler
// it does nothing, and may be called again. If it throws, the schema stays partial for good.
void moxInitIsis();

}  // namespace Routing::Isis
