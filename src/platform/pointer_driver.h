// The pointing-device driver's functions as every machine answers them, over
// a MouseDriver fed with the machine's reports: 0 opens the driver, 1 closes
// it, 2 is accepted and does nothing, 3 reads the buttons and the position,
// 4 puts the pointer at a position. What only the machine can do is asked of
// a Machine. No I/O here.
//
// The game's pauses that hold input back (the computer's second, the two
// seconds after a result, the right button's second, the calibration) read
// nothing: what the pointer did during one is taken in and caught up with
// the moment the pause ends, whatever call ends it, so that a click made
// then is not acted on later, and one made as soon as the game goes on (as
// the end-of-game prompt appears) is kept for the next read.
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

  // Waits at least this long are pauses that hold input back. The game's
  // polling loops wait at most two tenths between reads; its pauses are a
  // second or more.
  static constexpr SleepingDelay::Nanoseconds kPauseNs = 500'000'000;

  // Watches the ends of the delay's waits.
  PointerDriver(MouseDriver& mouse, SleepingDelay& delay, Machine& machine);

  DriverRegisters Call(const DriverRegisters& in);

  // Waits until input arrives or the pointer's next waiting change falls due;
  // true when input is readable.
  bool WaitForNextChange();

  // Another call came between two reads: the next one is answered at once.
  void ForgetHeldReads() { heldReads_ = 0; }

  // Between functions 0 and 1.
  bool IsOpen() const { return open_; }

 private:
  void WaitEnded(SleepingDelay::Nanoseconds lasted);

  MouseDriver& mouse_;
  Machine& machine_;
  bool open_ = false;
  // Button reads in a row, with no other call between them, that answered
  // the same held buttons: reading again at once could only answer the same.
  int heldReads_ = 0;
  std::uint8_t heldButtons_ = 0;
};

}  // namespace ze
