// libFuzzer harness for what 快递鸟 answers: the query's answer (1002/8001)
// and the number recognition's (2002), read from the same bytes. Any bytes
// read without a crash; what reads as a result has traces with a time and a
// text each.
#include <cstddef>
#include <cstdint>

#include "engine/services/kdniao/kdniao_service.h"
#include "service_answer_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quillo::engine::KdniaoService service({});
    quillo::fuzz::CheckServiceAnswers(service, data, size);
    return 0;
}
