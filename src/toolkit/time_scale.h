// The one place the program's timers and timed waits take their periods from.
// The shipped program runs every period as written (auto-query countdown,
// popup fade, route window countdown, the copy pause); a test may shorten all
// of them at once so it never waits minutes.
#pragma once

class QTimer;

namespace quillo::toolkit {

// The period to use for a nominal period in milliseconds: the nominal value
// itself, or that value shortened by the test divisor (never below 1 ms).
// 0 or less stays as it is.
int ScaledMilliseconds(int milliseconds);

// Tests: divides every period by `divisor` (1 restores the real periods;
// values below 1 count as 1). Call on the GUI thread before the timers start.
void SetTimeScaleDivisorForTesting(int divisor);
int TimeScaleDivisor();

// Sets a timer's period the way the window toolkit does: 0 or less stops the
// timer, any other nominal period (re)starts it with the scaled period.
void SetTimerPeriod(QTimer& timer, int milliseconds);

}  // namespace quillo::toolkit
