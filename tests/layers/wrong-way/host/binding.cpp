#include "build/runner.h"
