// The load as a host meets it: with dlopen, each time in a process of its own.
#include <dlfcn.h>

#include <fstream>
#include <map>
#include <sstream>

#include "framework/generic/GenericIf.h"
#include "framework/registry/IntrospectionReactor.h"
#include "model/entities/DescriptorCache.h"
#include "tests/support/Link.h"
#include "tests/support/Refusal.h"

namespace Testing {
namespace {

using namespace Mox;

// Writes what it is told in the form of expected-schema.txt.
class Recorder : public IntrospectionReactor::Handler {
 public:
  explicit Recorder(int refusals = 0) : refusals_(refusals) {}

  bool enabled() const override { return ++asked > refusals_ && Handler::enabled(); }

  void onNameSpace(char const* name) override { listing << "namespace " << name << '\n'; }

  void onType(MoxType const& type, MoxType const* base) override {
    listing << "type " << type.name() << (base ? " : " + base->name() : "") << '\n';
    open_ = &type;
  }

  void onAttr(MoxAttr const& attribute) override {
    MoxAttr::Description const& it = attribute.description();
    EXPECT_EQ(it.owner, open_);
    listing << "  " << it.id << ' ' << it.name << ' ' << it.type->name() << ' ' << categoryOf(it);
    if (!attribute.isCollection()) return;
    listing << " by " << it.keyName << ": " << it.keyType->name();
    listArguments(it.constructorArgNames, it.constructorArgTypes);
    listing << " kind " << it.containerKind;
    if (it.instantiationMode) listing << " mode " << *it.instantiationMode;
  }

  void onAttrContextExit() override { listing << '\n'; }

  void onScopeExit() override {
    MoxType const* const type = std::exchange(open_, nullptr);
    listing << (type ? "  end" : "end");
    if (type) {
      listing << (type->isValue() ? " isValue" : "") << (type->isEnumType() ? " isEnumType" : "")
              << (type->isEntity() ? " isEntity" : "")
              << (type->hasGenericIfSupport() ? " hasGenericIfSupport" : "");
      listArguments(type->constructorArgNameQ(), type->constructorArgTypeQ());
      listing << (type->valAttr() ? " valAttr" : "");
    }
    listing << '\n';
  }

  std::ostringstream listing;
  mutable int asked = 0;

 private:
  static char const* categoryOf(MoxAttr::Description const& it) {
    static std::map<std::array<unsigned, 3>, char const*> const categories{
        {{0x20001, 0x40200400, 0}, "enumerator"},
        {{0x220109, 0x40000400, 2}, "argument"},
        {{0x220107, 0x400, 2}, "field"},
        {{0x220001, 0x40000410, 0}, "constant"},
        {{0x220143, 0x1000400, 2}, "attribute"},
        {{0x1a20143, 0x1000400, 0}, "values"},
        {{0x9a20143, 0x11000400, 0}, "children"},
        {{0x200001, 0x400, 0}, "fwkKey"},
        {{0x2043, 0x1000000, 0}, "isNondestructing"},
        {{0x22001, 0x400, 8}, "moxHasAttrLogInterface"},
        {{0x1, 0, 0}, "inherited"}};
    auto const entry = categories.find({it.flags.first, it.flags.second, it.introspectionFlags});
    return entry == categories.end() ? "?" : entry->second;
  }

  void listArguments(std::vector<Name> const& names, std::vector<Name> const& types) {
    listing << " (";
    for (std::size_t i = 0; i < names.size(); ++i) {
      listing << (i ? ", " : "") << names[i] << ": " << types.at(i);
    }
    listing << ')';
  }

  int refusals_;
  MoxType const* open_ = nullptr;
};

std::string expectedSchema() {
  return (std::ostringstream() << std::ifstream(EXPECTED_SCHEMA).rdbuf()).str();
}

void* load(Ptr<IntrospectionReactor::Handler> const& handler) {
  IntrospectionReactor::global()->handlerIs(handler);
  void* const library = dlopen(MODEL_LIBRARY, RTLD_NOW);
  if (!library) throw std::runtime_error(dlerror());
  return library;
}

// Of IntfConfig, whose descriptors the library caches as it loads.
constexpr auto descriptors =
    static_cast<std::ptrdiff_t>(Routing::Isis::DescriptorCache<Routing::Isis::IntfConfig>::size);

// How many of the cached descriptors are filled.
auto cachedDescriptors(void* library) {
  auto const* const entries = static_cast<MoxAttr const* const*>(
      dlsym(library, "_ZN7Routing4Isis15DescriptorCacheINS0_10IntfConfigEE7entriesE"));
  return std::count_if(entries, entries + descriptors, [](auto entry) { return entry != nullptr; });
}

// Failures inside are printed where a death test shows them.
template <class Scenario>
void inItsOwnProcess(Scenario scenario) {
  auto const run = [&] {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    scenario();
    auto const& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result.total_part_count(); ++i) std::cerr << result.GetTestPartResult(i);
    std::_Exit(result.Failed() ? 1 : 0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST(LoadDeathTest, AnEnabledHandlerHearsTheWholeSchemaOnce) {
  inItsOwnProcess([] {
    auto const recorder = makePtr<Recorder>();
    void* const library = load(recorder);
    EXPECT_EQ(recorder->listing.str(), expectedSchema());
    EXPECT_EQ(cachedDescriptors(library), descriptors);

    dlclose(library);
    EXPECT_EQ(MoxType::typeNode("Routing::Isis::Metric")->genericIf("20", false)->strRep(), "20");
    load(recorder);
    EXPECT_EQ(recorder->listing.str(), expectedSchema());
    EXPECT_EQ(recorder->asked, 1);
  });
}

TEST(LoadDeathTest, AHandlerEnabledPartWayHearsItAllButMayBeTooLateForTheCache) {
  // The 25th attempt is made for IntfConfig, and the 29th after the last type.
  for (auto const& test : std::initializer_list<std::pair<int, std::ptrdiff_t>>{
           {5, descriptors}, {24, descriptors}, {25, 0}, {28, 0}}) {
    inItsOwnProcess([&] {
      auto const recorder = makePtr<Recorder>(test.first);
      EXPECT_EQ(cachedDescriptors(load(recorder)), test.second);
      EXPECT_EQ(recorder->listing.str(), expectedSchema());
      EXPECT_EQ(Entity::_fwkType()->derivedTypeQ().size(), 6U);
    });
  }
}

// The types exist, bound to their names and without attributes, and work by id.
void expectUnregisteredButUsable(void* library) {
  EXPECT_EQ(cachedDescriptors(library), 0);
  MoxType const* const type = MoxType::typeNode("Routing::Isis::IntfConfig");
  EXPECT_TRUE(type->attributeQ().empty());

  Link link({}, {.readOnly = true});
  auto const mirror =
      MoxType::genericIf(link.mirror(type->newEntity("Ethernet1", nullptr)).get(), false);
  mirror->attributeOp({272, GenericIf::AttributeOp::write}, nullptr, wrap(true));
  EXPECT_THAT(REFUSAL(ReadOnlyException, link.replica->pump()), HasSubstr("/Ethernet1"));
}

TEST(LoadDeathTest, WithoutAHandlerNothingIsRegistered) {
  inItsOwnProcess([] { expectUnregisteredButUsable(load(nullptr)); });
}

TEST(LoadDeathTest, ADisabledHandlerIsAskedAgainAndAgainAndHearsNothing) {
  inItsOwnProcess([] {
    auto const recorder = makePtr<Recorder>();
    recorder->enabledIs(false);
    expectUnregisteredButUsable(load(recorder));
    EXPECT_EQ(recorder->listing.str(), "");
    EXPECT_EQ(recorder->asked, 29);
  });
}

}  // namespace
}  // namespace Testing
