// Run states as the tests start them, and the messages a run composes.
#pragma once

#include <string>

#include "diskregen/run_state.h"

// Fills the catalogue and names the program MKDISK, run as MKDISK.EXE from
// the fixed disk C:.
void prepare_program_state(RunState& rs);

// The message id of the catalogue composed with arg, as a run shows it.
std::string composed(const RunState& rs, MessageId id, const char* arg = nullptr);

// The program's own English text of a catalogue entry composed with arg, as
// diskpack shows it in a reason: without its line end.
std::string program_english(MessageId id, const char* arg = nullptr);
