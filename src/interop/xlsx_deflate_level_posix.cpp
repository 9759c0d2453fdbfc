// On Linux libxlsxwriter calls the shared minizip through the dynamic
// linker, which lets a definition in the program come first.
#include <dlfcn.h>
#include <minizip/zip.h>

#include "interop/xlsx_deflate_level.h"

namespace quillo::interop {
// Referenced by WriteXlsx, so the definition below is linked in.
void UseFastestDeflateLevel() {}
}  // namespace quillo::interop

// libxlsxwriter packs the workbook with minizip at zlib's default level 6;
// deflating the sheet's XML is then about a third of an export's time. This
// definition comes before the shared minizip's and asks for the fastest
// level instead (the file grows by about a quarter). Where libxlsxwriter
// carries its own minizip, it is never called and nothing changes.
extern "C" int zipOpenNewFileInZip4_64(zipFile file, const char* filename, const zip_fileinfo* info,
                                       const void* localExtra, uInt localExtraSize,
                                       const void* globalExtra, uInt globalExtraSize,
                                       const char* comment, int method, int level, int raw,
                                       int windowBits, int memLevel, int strategy,
                                       const char* password, uLong crcForCrypting,
                                       uLong versionMadeBy, uLong flagBase, int zip64) {
    using Open = decltype(&zipOpenNewFileInZip4_64);
    static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    if (next == nullptr) return ZIP_INTERNALERROR;
    if (method == Z_DEFLATED && level == Z_DEFAULT_COMPRESSION) level = Z_BEST_SPEED;
    return next(file, filename, info, localExtra, localExtraSize, globalExtra, globalExtraSize,
                comment, method, level, raw, windowBits, memLevel, strategy, password,
                crcForCrypting, versionMadeBy, flagBase, zip64);
}
