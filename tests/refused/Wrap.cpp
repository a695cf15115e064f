// Each call must fail to compile, with a message that names what to wrap instead.
#include <model/Isis>

void wrapsATextAndASignedNumber() {
  Mox::wrap("Ethernet1");
  Mox::wrap(5);
}
