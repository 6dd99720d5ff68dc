/*
 * Turns any use of a moved-from Mu into a program error with a fixed message.
 */
#include "hs/error.hpp"
#include "morvet/mu.hpp"

namespace morvet::internal {

void movedFromMu() { hs::errorWithoutStackTrace("morvet::Mu: used after it was moved from"); }

}  // namespace morvet::internal
