#pragma once

#include <functional>
#include <model/Isis>

namespace Testing {

enum class Hold { strong, weak };

template <class Reactor, class... Args>
Mox::Ptr<Reactor> attach(Mox::Ptr<Mox::Entity const> const& entity, Hold hold, Args&&... args) {
  auto reactor = Mox::makePtr<Reactor>(std::forward<Args>(args)...);
  reactor->isWeakReferenceIs(hold == Hold::weak);
  reactor->isRegisteredNotifieeIs(true);
  reactor->notifierIs(entity);
  return reactor;
}

// Each of these runs an action for one callback.

struct OnMetric : Routing::Isis::IntfConfig::Notifiee {
  explicit OnMetric(std::function<void()> act) : action(std::move(act)) {}
  void onMetric() override { action(); }
  std::function<void()> action;
};

struct OnAuthKey : Routing::Isis::IntfConfig::Notifiee {
  explicit OnAuthKey(std::function<void()> act) : action(std::move(act)) {}
  void onAuthKeyL1() override { action(); }
  std::function<void()> action;
};

struct OnIntfConfig : Routing::Isis::Config::Notifiee {
  explicit OnIntfConfig(std::function<void(Mox::Name const&)> act) : action(std::move(act)) {}
  using Notifiee::onIntfConfig;
  void onIntfConfig(Mox::Name key) override { action(key); }
  std::function<void(Mox::Name const&)> action;
};

struct OnInstanceConfig : Routing::Isis::Config::Notifiee {
  explicit OnInstanceConfig(std::function<void(Routing::Isis::InstanceName const&)> act)
      : action(std::move(act)) {}
  using Notifiee::onInstanceConfig;
  void onInstanceConfig(Routing::Isis::InstanceName key) override { action(key); }
  std::function<void(Routing::Isis::InstanceName const&)> action;
};

struct OnRedistribute : Routing::Isis::InstanceConfig::Notifiee {
  explicit OnRedistribute(std::function<void(int)> act) : action(std::move(act)) {}
  using Notifiee::onRedistributeConfig;
  void onRedistributeConfig(Routing::Rib::RouteProto key) override { action(key); }
  std::function<void(int)> action;
};

}  // namespace Testing
