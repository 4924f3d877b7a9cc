#pragma once
#include "host/binding.h"
