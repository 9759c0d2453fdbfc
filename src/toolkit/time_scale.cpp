#include "toolkit/time_scale.h"

#include <QTimer>
#include <atomic>

namespace quillo::toolkit {
namespace {

// Read by the batch run's threads too (pumped waits), hence atomic.
std::atomic<int> g_divisor{1};

}  // namespace

int ScaledMilliseconds(int milliseconds) {
    if (milliseconds <= 0) return milliseconds;
    const int divisor = g_divisor.load(std::memory_order_relaxed);
    const int scaled = milliseconds / divisor;
    return scaled < 1 ? 1 : scaled;
}

void SetTimeScaleDivisorForTesting(int divisor) {
    g_divisor.store(divisor < 1 ? 1 : divisor, std::memory_order_relaxed);
}

int TimeScaleDivisor() { return g_divisor.load(std::memory_order_relaxed); }

void SetTimerPeriod(QTimer& timer, int milliseconds) {
    if (milliseconds <= 0) {
        timer.stop();
        return;
    }
    timer.start(ScaledMilliseconds(milliseconds));
}

}  // namespace quillo::toolkit
