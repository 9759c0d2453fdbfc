// OpenCC's dictionaries as text, generated at build time (script_tables.cpp.in).
#pragma once

#include <string_view>

namespace quillo::text::script_tables {

// Taiwan and Hong Kong variants to OpenCC's standard traditional forms.
extern const std::string_view kTwVariantPhrases;
extern const std::string_view kTwVariants;
extern const std::string_view kHkVariantPhrases;
extern const std::string_view kHkVariants;
// Traditional to simplified: phrases (also the segmentation's), characters.
extern const std::string_view kPhrases;
extern const std::string_view kCharacters;

}  // namespace quillo::text::script_tables
