// Windows keeps no per-thread slack: a wait ends at the system timer's next
// tick, which this does not change (the game leaves the system's timer
// resolution as the user has it).
#include "platform/precise_waits.h"

namespace platform {

void use_precise_waits() {}

}  // namespace platform
