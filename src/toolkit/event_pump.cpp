#include "toolkit/event_pump.h"

#include <QEventLoop>
#include <QTimer>
#include <thread>

#include "engine/pumped_wait.h"

namespace quillo::toolkit {

void InstallEventPump() {
    engine::SetEventPump(std::this_thread::get_id(), [](int maxMilliseconds) {
        // Serves events as they come and returns when the time is up; a plain
        // processEvents would return at once and turn the wait into a spin.
        QEventLoop loop;
        QTimer::singleShot(maxMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    });
}

}  // namespace quillo::toolkit
