#include "interop/sheet_read.h"

#include "text/gbk_text.h"

namespace quillo::interop {

std::string ReadFailure(const char* utf8Reason) {
    return text::Gbk(std::string("导入失败：") + utf8Reason);
}

}  // namespace quillo::interop
