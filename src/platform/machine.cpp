/*
 * Keeps a pointer, never freed here, that UseMachine must set before Machine dereferences it.
 */
#include "platform/machine.h"

namespace vx {

namespace {
Platform* current_machine = nullptr;
}

Platform& Machine() { return *current_machine; }
void UseMachine(Platform* platform) { current_machine = platform; }

}  // namespace vx
