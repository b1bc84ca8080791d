// The shared module's program-wide variables: the register records and the pointer position.
#include "shared/pointer.h"

RegisterRecord InRegs;
RegisterRecord OutRegs;
int16_t MouseX = 0;
int16_t MouseY = 0;

void ResetSharedVariables() {
  InRegs = RegisterRecord{};
  OutRegs = RegisterRecord{};
  MouseX = MouseY = 0;
}
