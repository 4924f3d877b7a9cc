// The one instance of the add-in's state.
#include "host/module_state.h"

namespace zivrel {

AddinState g_addin;

}  // namespace zivrel
