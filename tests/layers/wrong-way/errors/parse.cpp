#include "errors/parse.h"
#include "errors/scan.h"
#include "text/t.h"
#include <string>
