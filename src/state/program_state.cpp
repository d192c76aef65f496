/*
 * Holds the one function-local static ProgramState; the reset assigns a fresh default.
 */
#include "state/program_state.h"

namespace vantrel {

ProgramState& programState() {
  static ProgramState state;
  return state;
}

void resetProgramState() { programState() = ProgramState{}; }

}  // namespace vantrel
