// Two processes keep one IS-IS configuration in step over a socket.
//
// The source builds the tree with the model's own types. The replica knows none of them: it prints,
// hears and writes through the generic interface alone.
//
//   demo                 forks, and runs the replica in the child
//   demo COMMAND...      runs `COMMAND... --replica` instead: this program, built for any target
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <platform/LogEndpoint.h>
#include <array>
#include <iostream>
#include <model/Isis>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Mox::GenericIf;
using Mox::LogEndpoint;
using Mox::Ptr;
using Op = GenericIf::AttributeOp;

// Step 1: the transport. The library opens nothing and has no loop; the host carries the bytes.
class Connection {
 public:
  Connection(LogEndpoint::Role role, int socket) : endpoint(role), socket_(socket) {}

  // Everything that was changed so far goes out, and then a line of the demo's own, so that the
  // peer knows when it has heard it all. That line is how the two ends take turns.
  void endTurn(std::string const& remark = "") {
    for (bool workRemains = true; workRemains;) {
      workRemains = endpoint.pump();
      while (std::size_t const size = endpoint.takeOutput(chunk_)) send('L', chunk_.data(), size);
    }
    send('R', remark.data(), remark.size());
  }

  // Applies what the peer sends until its turn ends, and returns its remark.
  std::string awaitTurn() {
    for (;;) {
      pollfd readable{socket_, POLLIN, 0};
      if (poll(&readable, 1, 30'000) != 1) throw std::runtime_error("the peer is silent");
      ssize_t const size = recv(socket_, packet_.data(), packet_.size(), 0);
      if (size <= 0) throw std::runtime_error("the peer has gone");
      std::span const body = std::span(packet_).subspan(1, static_cast<std::size_t>(size) - 1);
      if (packet_[0] == 'R') return {body.begin(), body.end()};
      endpoint.giveInput(std::as_bytes(body));
    }
  }

  LogEndpoint endpoint;

 private:
  void send(char tag, void const* body, std::size_t size) const {
    std::string const packet = tag + std::string(static_cast<char const*>(body), size);
    if (::send(socket_, packet.data(), packet.size(), MSG_NOSIGNAL) < 0) {
      throw std::runtime_error("cannot send");
    }
  }

  int socket_;
  std::array<std::byte, 4096> chunk_{};
  std::array<char, 65536> packet_{};
};

// Step 2: reflection. A type object lists the attributes, and a wrapper reads them by id. In brief,
// the text has the entities and the keys of the collections, but no values.
std::string describe(GenericIf& entity, bool isBrief = false, std::string const& indent = "  ") {
  std::string text;
  for (Ptr<Mox::MoxAttr> const& attribute : entity.type()->attributeQ()) {
    if (attribute->id() < Mox::AttrId::firstOfEntity || attribute->isConstant()) continue;
    std::string const name = attribute->name().charPtr();
    if (name.starts_with("authKey")) continue;  // never print a secret

    if (!attribute->isCollection()) {
      if (isBrief) continue;
      auto value = entity.attributeOp({attribute->id(), Op::read}, nullptr, nullptr);
      text += indent + name + " = " + value->strRep().charPtr() + '\n';
      continue;
    }
    for (auto member = entity.attributeIteratorConst(attribute->id()); member; ++member) {
      bool const isEntity = attribute->type()->isEntity();
      text += indent + name + '[' + member.key()->strRep().charPtr() + ']';
      if (!isEntity && !isBrief) text += std::string(" = ") + member.obj()->strRep().charPtr();
      text += '\n';
      if (isEntity) text += describe(*member.obj(), isBrief, indent + "  ");
    }
  }
  return text;
}

// Step 3: the source, written against the model's types.
int runSource(int socket) {
  using namespace Routing::Isis;

  auto config = configFactory("isis");
  auto core = config->instanceConfigIs(InstanceName("core"), L3::VrfName("default"));
  core->systemIdIs(SystemId("1921.6800.1001"));
  core->areaIdIs(AreaId("49.0001"));
  core->authModeL2Is(md5);
  core->authKeyL2Is(Mox::format("made up by process %d", getpid()));
  core->srPrefixSegmentsIs(PrefixSegment(Loris::IpGenPrefix("192.0.2.1/32"), 1));
  core->srPrefixSegmentsIs(PrefixSegment(Loris::IpGenPrefix("2001:db8::1/128"), 101));
  auto eth1 = config->intfConfigIs("Ethernet1");
  eth1->instanceNameIs(core->instanceName());
  auto eth2 = config->intfConfigIs("Ethernet2");
  eth2->instanceNameIs(core->instanceName());
  eth2->interfaceTypeIs(interfaceTypeP2P);

  Connection replica(LogEndpoint::Role::source, socket);
  replica.endpoint.rootIs(config);
  std::cout << "source:  publishing " << config->fullName() << std::endl;
  replica.endTurn();
  replica.awaitTurn();

  try {
    eth1->metricIs(Metric(0));
  } catch (Mox::RangeException const& refusal) {
    std::cout << "source:  a metric of 0 is refused: " << refusal.what() << '\n';
  }
  std::cout << "source:  setting the metric of Ethernet1 to 20" << std::endl;
  eth1->metricIs(Metric(20));
  replica.endTurn();

  std::string const replicasTree = replica.awaitTurn();
  std::cout << "source:  the priority of Ethernet1 is now " << eth1->priority() << '\n';
  bool const agree = eth1->priority() == Priority(100) &&
                     replicasTree == describe(*Mox::MoxType::genericIf(config.get(), true));
  std::cout << "source:  the two ends " << (agree ? "agree" : "DIFFER") << " on the whole tree"
            << std::endl;
  return agree ? 0 : 1;
}

// Step 4: the replica, which names no type of the model.
struct Announcer : GenericIf::Listener {
  void onAttribute(GenericIf& wrapper, Mox::AttributeId id, Ptr<GenericIf const> const&) override {
    std::cout << "replica: heard " << wrapper.attributeString(id) << " = "
              << wrapper.attributeOp({id, Op::read}, nullptr, nullptr)->strRep() << std::endl;
    ++changesHeard;
  }
  int changesHeard = 0;
};

int runReplica(int socket) {
  Connection source(LogEndpoint::Role::replica, socket);
  source.awaitTurn();
  auto config = Mox::MoxType::genericIf(source.endpoint.root("isis").get(), false);
  if (!config) throw std::runtime_error("no root was announced");
  std::cout << "replica: a " << 8 * sizeof(void*) << "-bit process mirrors a "
            << config->type()->fullName() << ", in brief:\n"
            << describe(*config, true) << std::flush;

  auto eth1 = config->attributeOp({config->attributeId("intfConfig"), Op::read},
                                  Mox::wrap(Mox::Name("Ethernet1")), nullptr);
  auto announcer = Mox::makePtr<Announcer>();
  eth1->listenerIs(announcer);
  source.endTurn();
  source.awaitTurn();

  std::cout << "replica: writing a priority of 100 back" << std::endl;
  auto priority = eth1->type()->attr("priority");
  eth1->attributeOp({priority->id(), Op::write}, nullptr, priority->type()->genericIf("100", true));
  source.endTurn(describe(*config));
  return announcer->changesHeard == 2 ? 0 : 1;
}

// Step 5: two processes. The replica finds its socket as its standard input.
int run(std::vector<char*> command) {
  std::string option = "--replica";
  if (!command.empty() && command.back() == option) return runReplica(STDIN_FILENO);

  std::array<int, 2> sockets{};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets.data()) != 0) {
    throw std::runtime_error("cannot make a socket pair");
  }
  pid_t const child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    close(sockets[0]);
    dup2(sockets[1], STDIN_FILENO);
    if (command.empty()) return runReplica(STDIN_FILENO);
    command.insert(command.end(), {option.data(), nullptr});
    execvp(command[0], command.data());
    throw std::runtime_error("cannot start the replica");
  }
  close(sockets[1]);
  int const result = runSource(sockets[0]);
  int status = 0;
  return waitpid(child, &status, 0) == child && status == 0 ? result : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run({argv + 1, argv + argc});
  } catch (std::exception const& failure) {
    std::cerr << "demo: " << failure.what() << '\n';
    return 1;
  }
}
