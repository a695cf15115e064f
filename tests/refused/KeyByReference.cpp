// A key that is passed by value, taken by reference as docs/reactors.md warns: it must not compile.
#include <model/Isis>

struct IntfWatcher : Routing::Isis::Config::Notifiee {
  using Notifiee::onIntfConfig;
  void onIntfConfig(Mox::Name const& name) override;
};
