#include <windows.h>
#include "text/t.h"
