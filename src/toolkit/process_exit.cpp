#include "toolkit/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace quillo::toolkit {

void EndProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace quillo::toolkit
