// The one instance of the host binding's state.
#include "host/module_state.h"

namespace zivrel {

HostBinding g_binding;

}  // namespace zivrel
