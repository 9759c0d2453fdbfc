// libFuzzer harness for what 快递100 answers: the query's answer and the
// number recognition's, read from the same bytes. Any bytes read without a
// crash; what reads as a result has traces with a time and a text each.
#include <cstddef>
#include <cstdint>

#include "engine/services/kuaidi100/kuaidi100_service.h"
#include "service_answer_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quillo::engine::Kuaidi100Service service({});
    quillo::fuzz::CheckServiceAnswers(service, data, size);
    return 0;
}
