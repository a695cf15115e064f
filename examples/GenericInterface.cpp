#include <iostream>
#include <model/Isis>

using Mox::GenericIf;
using Op = GenericIf::AttributeOp;

Mox::Ptr<GenericIf> named(char const* name) { return Mox::wrap(Mox::Name(name)); }

// Hears the changes of one entity by attribute id. A key names the one member that changed.
struct Printer : GenericIf::Listener {
  void onAttribute(GenericIf& wrapper, Mox::AttributeId id,
                   Mox::Ptr<GenericIf const> const& key) override {
    std::cout << "heard " << wrapper.attributeString(id);
    if (key) {
      std::cout << ' ' << key->strRep();
    } else if (!wrapper.type()->attrWithId(id)->isCollection()) {
      std::cout << " = " << wrapper.attributeOp({id, Op::read}, nullptr, nullptr)->strRep();
    }
    std::cout << '\n';
  }
};

int main() {
  // A tree, as a host gets one from an endpoint, and two wrappers of its root.
  Mox::Ptr<Mox::Entity> const tree = Routing::Isis::configFactory("isis");
  auto const config = Mox::MoxType::genericIf(tree, false);
  auto const view = Mox::MoxType::genericIf(tree, true);  // refuses every change

  // A child is made by writing its constructor arguments to the collection.
  Mox::AttributeId const intfs = config->attributeId("intfConfig");
  auto const add = [&](char const* name) {
    return config->attributeOp({intfs, Op::write}, nullptr, Mox::argumentList({named(name)}));
  };
  auto const eth1 = add("Ethernet1");
  add("Ethernet2");
  auto const metric = eth1->type()->attr("metric");
  auto const metricIs = [&](GenericIf& intf, char const* text) {
    intf.attributeOp({metric->id(), Op::write}, nullptr, metric->type()->genericIf(text, true));
  };
  metricIs(*eth1, "20");

  for (auto member = view->attributeIteratorConst(intfs); member; ++member) {
    auto const value = member.obj()->attributeOp({metric->id(), Op::read}, nullptr, nullptr);
    std::cout << member.key()->strRep() << ": metric " << value->strRep() << '\n';
  }
  try {
    metricIs(*view->attributeOp({intfs, Op::read}, named("Ethernet1"), nullptr), "30");
  } catch (Mox::ConstException const& refusal) {
    std::cout << "refused: " << refusal.what() << '\n';
  }

  // With a dispatcher, changes wait for dispatch(), and are told together.
  auto const dispatcher = Mox::makePtr<Mox::ActivitySm>();
  auto const printer = Mox::makePtr<Printer>();
  for (auto const& wrapper : {config, eth1}) {
    wrapper->listenerIs(printer);
    wrapper->actsmIs(dispatcher);
  }
  metricIs(*eth1, "30");
  metricIs(*eth1, "40");
  add("Ethernet3");
  dispatcher->dispatch();  // prints "heard metric = 40", then "heard intfConfig 'Ethernet3'"
  for (char const* name : {"Ethernet3", "Ethernet2"}) {
    config->attributeOp({intfs, Op::remove}, named(name), nullptr);
  }
  dispatcher->dispatch();  // prints "heard intfConfig": which members changed is not told
}
