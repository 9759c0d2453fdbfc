#include <memory>
#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>

#include "text/gbk_text.h"
#include "text/simplified_script.h"

namespace quillo::text {
namespace {

// Taiwan, then Hong Kong variants to OpenCC's standard traditional forms,
// then traditional to simplified; one phrase segmentation for the whole
// chain, as OpenCC's tw2s and hk2s do.
constexpr char kChain[] = R"({
  "name": "Traditional (Taiwan and Hong Kong forms) to Simplified",
  "segmentation": {"type": "mmseg", "dict": {"type": "ocd2", "file": "TSPhrases.ocd2"}},
  "conversion_chain": [
    {"dict": {"type": "group", "dicts": [
      {"type": "ocd2", "file": "TWVariantsRevPhrases.ocd2"},
      {"type": "ocd2", "file": "TWVariantsRev.ocd2"}]}},
    {"dict": {"type": "group", "dicts": [
      {"type": "ocd2", "file": "HKVariantsRevPhrases.ocd2"},
      {"type": "ocd2", "file": "HKVariantsRev.ocd2"}]}},
    {"dict": {"type": "group", "dicts": [
      {"type": "ocd2", "file": "TSPhrases.ocd2"},
      {"type": "ocd2", "file": "TSCharacters.ocd2"}]}}
  ]
})";

// Loaded once; a Converter is immutable after loading and converts from
// several threads at once. Without OpenCC's data files the text is read as
// it is.
const opencc::Converter* TheConverter() {
    static const opencc::ConverterPtr converter = []() -> opencc::ConverterPtr {
        try {
            opencc::Config config;
            return config.NewFromString(kChain, QUILLO_OPENCC_DATA_DIR);
        } catch (...) {
            return nullptr;
        }
    }();
    return converter.get();
}

}  // namespace

std::string ToSimplifiedScript(std::string_view utf8) {
    const opencc::Converter* converter = TheConverter();
    if (converter == nullptr || utf8.empty()) return std::string(utf8);
    try {
        return converter->Convert(std::string(utf8));
    } catch (...) {
        return std::string(utf8);
    }
}

std::string ToSimplifiedScriptGbk(std::string_view gbk) {
    return Utf8ToGbk(ToSimplifiedScript(GbkToUtf8(gbk)));
}

}  // namespace quillo::text
