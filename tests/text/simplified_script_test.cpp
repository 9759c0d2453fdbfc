#include "text/simplified_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "text/gbk_text.h"
#include "text/script_tables.h"

namespace quillo::text {
namespace {

struct Case {
    const char* traditional;  // UTF-8
    const char* simplified;
};

// Words of Taiwan and Hong Kong scan texts, through both converters.
const std::vector<Case> kWords = {
    {"已簽收", "已签收"},
    {"貨件已送達", "货件已送达"},
    {"到店取貨", "到店取货"},
    {"門市", "门市"},
    {"招領", "招领"},
    {"轉寄", "转寄"},
    {"退貨完成", "退货完成"},
    {"i郵箱", "i邮箱"},
    {"配達完成", "配达完成"},
    {"拒收退回寄件人", "拒收退回寄件人"},
    {"無法聯繫收件人", "无法联系收件人"},
    {"包裹遺失", "包裹遗失"},
    {"海關查驗", "海关查验"},
    // A Taiwan form (裡) and a Hong Kong form (衞) of the same traditional
    // characters as the mainland's.
    {"郵局裡", "邮局里"},
    {"衞生", "卫生"},
    {"已簽收，簽收人：本人", "已签收，签收人：本人"},
    // Simplified text and ASCII stay as they are.
    {"快件已签收 ABC-123", "快件已签收 ABC-123"},
    {"", ""},
};

TEST(SimplifiedScriptTest, BothConvertersReadTraditionalWordsAsSimplified) {
    for (const Case& c : kWords) {
        EXPECT_EQ(ToSimplifiedScript(c.traditional), c.simplified) << c.traditional;
        EXPECT_EQ(TableToSimplifiedScript(c.traditional), c.simplified) << c.traditional;
    }
}

TEST(SimplifiedScriptTest, GbkTextIsConvertedAsUtf8) {
    EXPECT_EQ(ToSimplifiedScriptGbk(Gbk("貨件已簽收")), Gbk("货件已签收"));
    EXPECT_EQ(ToSimplifiedScriptGbk(Gbk("已签收")), Gbk("已签收"));
    EXPECT_EQ(ToSimplifiedScriptGbk(""), "");
}

std::vector<std::string> CorpusTexts() {
    std::vector<std::string> texts;
    for (const char* path : {QUILLO_SCAN_CORPORA}) {
        std::ifstream in(path);
        EXPECT_TRUE(in.good()) << path;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const std::size_t tab = line.rfind('\t');
            texts.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
        }
    }
    return texts;
}

// Every key of the tables, alone and run together with its neighbours, so
// the two converters meet every entry and the places where phrases overlap.
std::vector<std::string> TableKeys() {
    std::vector<std::string> keys;
    for (const std::string_view table :
         {script_tables::kTwVariantPhrases, script_tables::kTwVariants,
          script_tables::kHkVariantPhrases, script_tables::kHkVariants, script_tables::kPhrases,
          script_tables::kCharacters}) {
        std::size_t start = 0;
        while (start < table.size()) {
            std::size_t end = table.find('\n', start);
            if (end == std::string_view::npos) end = table.size();
            const std::string_view line = table.substr(start, end - start);
            if (const std::size_t tab = line.find('\t'); tab != std::string_view::npos) {
                keys.emplace_back(line.substr(0, tab));
            }
            start = end + 1;
        }
    }
    return keys;
}

// The cross build's converter and the library give the same text for every
// corpus text and every table entry.
TEST(SimplifiedScriptTest, TableConverterAgreesWithTheLibrary) {
    const std::vector<std::string> texts = CorpusTexts();
    ASSERT_GT(texts.size(), 500u);
    int differ = 0;
    for (const std::string& text : texts) {
        const std::string library = ToSimplifiedScript(text);
        differ += library != text;
        EXPECT_EQ(TableToSimplifiedScript(text), library) << text;
    }
    EXPECT_GT(differ, 0) << "no corpus text has traditional characters";

    const std::vector<std::string> keys = TableKeys();
    ASSERT_GT(keys.size(), 4000u);
    std::string run;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(TableToSimplifiedScript(keys[i]), ToSimplifiedScript(keys[i])) << keys[i];
        run += keys[i];
        if (i % 7 == 6) {
            EXPECT_EQ(TableToSimplifiedScript(run), ToSimplifiedScript(run)) << run;
            run.clear();
        }
    }
}

// Workers read scan texts at the same time.
TEST(SimplifiedScriptTest, ConvertsFromSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                for (const Case& c : kWords) {
                    wrong[t] += ToSimplifiedScript(c.traditional) != c.simplified;
                    wrong[t] += TableToSimplifiedScript(c.traditional) != c.simplified;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace
}  // namespace quillo::text
