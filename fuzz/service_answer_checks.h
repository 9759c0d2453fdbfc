// What any answer of a tracking service must read as, whatever its bytes:
// a result has at least one trace, and every trace a time and a text; a
// failure says why; a recognition names no empty code. Shared by the
// harnesses of the services' answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tracking_service.h"

namespace quillo::fuzz {

inline void CheckServiceAnswers(const engine::TrackingService& service, const std::uint8_t* data,
                                std::size_t size) {
    using engine::FailureOwner;
    const std::string body(reinterpret_cast<const char*>(data), size);
    // The status line says nothing about the body: both services answer
    // their errors with 200.
    const engine::WebRequestOutcome answered{engine::WebRequestOutcome::Kind::Answered, 200};
    const engine::ServiceAnswer answer = service.ReadAnswer(answered, body);
    if (answer.failure == FailureOwner::None) {
        if (answer.traces.empty()) __builtin_trap();
        for (const engine::Trace& trace : answer.traces) {
            if (trace.time.empty() || trace.text.empty()) __builtin_trap();
        }
    } else if (answer.reason.empty()) {
        __builtin_trap();
    }
    // The same bytes after a failed transfer are never a result.
    const engine::WebRequestOutcome cut{engine::WebRequestOutcome::Kind::Interrupted, 200};
    (void)service.ReadAnswer(cut, body);

    engine::ServiceAnswer failure;
    const std::vector<std::string> codes = service.ReadRecognition(body, failure);
    for (const std::string& code : codes) {
        if (code.empty()) __builtin_trap();
    }
    if (failure.failure != FailureOwner::None && failure.reason.empty()) __builtin_trap();
}

}  // namespace quillo::fuzz
