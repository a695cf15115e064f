#pragma once

#include "framework/registry/MoxType.h"

namespace Mox {

// Receives the schema of a library while that library is loaded. There is one for the process.
class MOX_EXPORT IntrospectionReactor final : public PtrInterface {
 public:
  // Decides whether libraries register at all, and follows the registration step by step. The
  // reactor starts with one that is enabled. Change it before the library in question is loaded.
  class Handler : public PtrInterface {
   public:
    virtual bool enabled() const { return enabled_; }
    void enabledIs(bool enabled) { enabled_ = enabled; }

    virtual void onNameSpace(char const* /*name*/) {}
    virtual void onType(MoxType const& /*type*/, MoxType const* /*base*/) {}
    virtual void onAttr(MoxAttr const& /*attribute*/) {}
    virtual void onAttrContextExit() {}
    virtual void onScopeExit() {}  // of the innermost namespace or type

   private:
    bool enabled_ = true;
  };

  static Ptr<IntrospectionReactor> global();

  Ptr<Handler> const& handler() const { return handler_; }
  void handlerIs(Ptr<Handler> const& handler) { handler_ = handler; }

  void handleNameSpace(char const* name);
  void handleType(Ptr<MoxType const> const& type, Ptr<MoxType const> const& base);
  void handleAttr(Ptr<MoxAttr> const& attribute);
  void handleAttrContextExit();
  void handleScopeExit();

  // Makes an attribute, enters it in its owner and announces it.
  Ptr<MoxAttr> defNoninstantiatingAttr(Ptr<MoxType> const& owner, Name const& name,
                                       Ptr<MoxType> const& type, Ptr<MoxType> const& keyType,
                                       MoxAttr::AttrFlags const& flags,
                                       MoxAttr::MoxAttrIntrospectionFlags introspectionFlags,
                                       AttributeId id);

 private:
  Ptr<Handler> handler_ = makePtr<Handler>();
};

}  // namespace Mox
