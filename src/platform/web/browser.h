// The page around the program: the few things the browser's platform asks of
// it, each a small function of the page's script (web/page.js). The page keeps
// the input that its terminal, its mouse and its touch screen gave until the
// program takes it, and wakes a program that waits for it; nothing here polls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ze::browser {

// Terminal bytes for the page's terminal.
void Write(std::string_view bytes);

// The console bytes of one operation, as the game wrote them, for a test
// that asked the page to keep them; false when none did.
bool Recording();
void Record(std::string_view bytes);

// Moves what the page took in (terminal bytes) into out; gives the count.
std::size_t TakeInput(char* out, std::size_t capacity);

// Waits until the page has input, at most timeoutMs (negative: no limit);
// true when input is there. The program is suspended meanwhile and the
// browser runs on.
bool WaitForInput(int timeoutMs);

// Sleeps for the milliseconds given, the browser running on meanwhile.
void Sleep(double ms);

// Tells the page what a pass of the empty loop is charged, in nanoseconds.
void NotePassCost(double ns);

// Milliseconds of a monotonic clock.
double Now();

// Seconds since local midnight, with their fraction, as the page's clock
// shows them aheadMs from now.
double LocalSecondsOfDay(double aheadMs);

// The address's query as the command line, UTF-8, a "+" standing for a blank.
std::string CommandLine();

// Whether touches on the terminal are sent as mouse reports: while the
// program has asked for them.
void SetTouchReports(bool on);

// The program has ended: waits for a key or a click on the page, which is
// consumed.
void WaitForRestart(int exitCode);

}  // namespace ze::browser
