// The pointing-device driver's functions as every machine answers them, over
// a MouseDriver fed with the machine's reports: 0 opens the driver, 1 closes
// it, 2 is accepted and does nothing, 3 reads the buttons and the position,
// 4 puts the pointer at a position. What only the machine can do is asked of
// a Machine. No I/O here.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/sleeping_delay.h"
#include "platform/terminal_mouse.h"

namespace ze {

class PointerDriver {
 public:
  class Machine {
   public:
    virtual ~Machine() = default;
    // Every call first sleeps off what a wait still owes.
    virtual void EndWait() = 0;
    // Whether the machine can report the pointer at all.
    virtual bool CanReport() = 0;
    virtual void SetReporting(bool on) = 0;
    // The program reads: what it drew is shown first.
    virtual void EndScreenChange() = 0;
    // Waits until input can be read, at most timeoutMs (-1: no limit); true
    // when it can.
    virtual bool WaitForInput(int timeoutMs) = 0;
    // Nothing more can come from the input side.
    virtual bool InputEnded() = 0;
    // Takes in what has arrived, without waiting.
    virtual void PumpInput() = 0;
    // Ends the program once nothing more can come and nothing is left.
    virtual void EndIfInputOver() = 0;
    // A monotonic clock in milliseconds.
    virtual std::int64_t NowMs() = 0;
  };

  PointerDriver(MouseDriver& mouse, SleepingDelay& delay, Machine& machine)
      : mouse_(mouse), delay_(delay), machine_(machine) {}

  DriverRegisters Call(const DriverRegisters& in);

  // Waits until input arrives or the pointer's next waiting change falls due;
  // true when input is readable.
  bool WaitForNextChange();

  // Another call came between two reads: the next one is answered at once.
  void ForgetHeldReads() { heldReads_ = 0; }

  // Between functions 0 and 1.
  bool IsOpen() const { return open_; }

 private:
  MouseDriver& mouse_;
  SleepingDelay& delay_;
  Machine& machine_;
  bool open_ = false;
  // Button reads in a row, with no other call between them, that answered
  // the same held buttons: reading again at once could only answer the same.
  int heldReads_ = 0;
  std::uint8_t heldButtons_ = 0;
};

}  // namespace ze
