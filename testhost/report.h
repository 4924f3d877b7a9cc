// The report of a run: a JSON picture of the host's windows and blocks and of every call the add-in
// made, for the integration tests to check. Keys are listed in README.md.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "testhost/run_state.h"

namespace testhost {

class BoxWatcher;

// live: the host's windows may be asked (with a time limit: the host's thread may be stuck).
// Without it, only what the stand-in keeps itself is read.
nlohmann::json CollectReport(const RunState& state, const BoxWatcher* boxes, bool live);

// Writes the report through a temporary file, so that a reader never sees half of one.
bool WriteReport(const std::string& path, const nlohmann::json& report);

}  // namespace testhost
