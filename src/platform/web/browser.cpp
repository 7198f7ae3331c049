/*
 * Carries bytes, waits and clock reads between the program and the page's script. The plain calls
 * finish in the page before the program goes on; the two that await, and Sleep, suspend the
 * program until the page's promise or the timer is done. Outgoing bytes are copied out of the
 * program's memory, so the caller may reuse its buffer at once.
 */
#include "platform/web/browser.h"

#include <emscripten.h>

#include <cmath>

// The page's side of each function is zePage's method of the same name.

// clang-format off
EM_JS(void, ze_write, (const char* bytes, std::size_t length), {
  zePage.write(HEAPU8.slice(bytes, bytes + length));
});
EM_JS(int, ze_recording, (), {
  return zePage.recording() ? 1 : 0;
});
EM_JS(void, ze_record, (const char* bytes, std::size_t length), {
  zePage.record(HEAPU8.slice(bytes, bytes + length));
});
EM_JS(std::size_t, ze_take_input, (char* out, std::size_t capacity), {
  var bytes = zePage.takeInput(capacity);
  HEAPU8.set(bytes, out);
  return bytes.length;
});
EM_ASYNC_JS(int, ze_wait_for_input, (int timeoutMs), {
  return await zePage.waitForInput(timeoutMs) ? 1 : 0;
});
// The getters of Date give local time: 01:02:03.250 comes out as 3723.25.
EM_JS(double, ze_local_seconds_of_day, (double aheadMs), {
  var at = new Date(Date.now() + aheadMs);
  return at.getHours() * 3600 + at.getMinutes() * 60 + at.getSeconds() + at.getMilliseconds() / 1000;
});
EM_JS(void, ze_note_pass_cost, (double ns), {
  zePage.notePassCost(ns);
});
EM_JS(std::size_t, ze_command_line, (char* out, std::size_t capacity), {
  return stringToUTF8(zePage.commandLine(), out, capacity);
});
EM_JS(std::size_t, ze_command_line_length, (), {
  return lengthBytesUTF8(zePage.commandLine());
});
EM_JS(void, ze_set_touch_reports, (int on), {
  zePage.setTouchReports(on != 0);
});
EM_ASYNC_JS(void, ze_wait_for_restart, (int code), {
  await zePage.waitForRestart(code);
});
// clang-format on

namespace ze::browser {

void Write(std::string_view bytes) {
  if (!bytes.empty()) ze_write(bytes.data(), bytes.size());
}

bool Recording() {
  return ze_recording() != 0;
}

void Record(std::string_view bytes) {
  ze_record(bytes.data(), bytes.size());
}

std::size_t TakeInput(char* out, std::size_t capacity) {
  return ze_take_input(out, capacity);
}

bool WaitForInput(int timeoutMs) {
  return ze_wait_for_input(timeoutMs) != 0;
}

// The time asked for may already be past, and converting a negative double to unsigned would be
// undefined. Rounding up, 0.2 to 1, keeps the fraction from being cut to no sleep.
void Sleep(double ms) {
  if (ms > 0) emscripten_sleep(static_cast<unsigned>(std::ceil(ms)));
}

void NotePassCost(double ns) {
  ze_note_pass_cost(ns);
}

double Now() {
  return emscripten_get_now();
}

double LocalSecondsOfDay(double aheadMs) {
  return ze_local_seconds_of_day(aheadMs);
}

std::string CommandLine() {
  // The length counts UTF-8 bytes without the NUL, the capacity includes it: 2 and 3 for "é".
  // Without the + 1 the last character would be lost.
  std::string text(ze_command_line_length(), '\0');
  // The terminating NUL goes into the string's own.
  text.resize(ze_command_line(text.data(), text.size() + 1));
  return text;
}

void SetTouchReports(bool on) {
  ze_set_touch_reports(on ? 1 : 0);
}

void WaitForRestart(int exitCode) {
  ze_wait_for_restart(exitCode);
}

}  // namespace ze::browser
