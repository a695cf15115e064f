// Uses no symbol of the model library, which must be loaded all the same.
#include <model/Isis>

int main() {
  Mox::MoxType const* const type = Mox::MoxType::typeNode("Routing::Isis::IntfConfig");
  return type && type->attr("metric")->id() == 264 ? 0 : 1;
}
