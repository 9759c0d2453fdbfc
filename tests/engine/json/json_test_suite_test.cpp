// The JSONTestSuite parsing files run through JsonDocument::parse: every y_
// file is accepted, every n_ file rejected, every i_ file read without a
// crash or a hang.
//
// The suite's files are UTF-8 and the document reads GBK, so each file is
// first turned into the GBK text that says the same thing:
// - a file that is valid UTF-8 goes through Utf8ToGbk, the conversion the
//   tracking worker applies to every answer. A character GBK cannot hold
//   becomes '?' (inside a string that keeps the text valid, outside one it
//   keeps it invalid). Zero bytes are kept: the conversion would end the text
//   there, which is how the worker treats an answer, but here the suite's
//   point is what the parser makes of that byte.
// - a file that is not valid UTF-8 is handed over as it is, so the parser
//   meets raw bytes that are not UTF-8 and may not be GBK either.
#include "engine/json/json_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

namespace fs = std::filesystem;

std::string SuiteFileAsGbk(const std::string& bytes) {
    if (!text::IsValidUtf8(bytes)) return bytes;
    std::string gbk;
    std::size_t start = 0;
    for (;;) {
        const std::size_t zero = bytes.find('\0', start);
        gbk += text::Utf8ToGbk(std::string_view(bytes).substr(start, zero - start));
        if (zero == std::string::npos) return gbk;
        gbk.push_back('\0');
        start = zero + 1;
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// parse answers false for a text that denotes null, exactly as for one it
// cannot read; the same text as the element of an array tells the two apart.
bool DenotesNull(const std::string& text) {
    JsonDocument doc;
    return doc.parse("[" + text + "]") && doc.count() == 1 && doc.getText("[0]", true) == "null";
}

// The JSON text of the whole value, taken through an enclosing array.
std::string RootJson(const std::string& text) {
    JsonDocument doc;
    return doc.parse("[" + text + "]") ? doc.getMemberText(0, "", true) : std::string();
}

TEST(JsonTestSuiteTest, ParsingFiles) {
    const fs::path dir = QUILLO_JSON_TEST_SUITE_DIR;
    if (!fs::is_directory(dir)) GTEST_SKIP() << "JSONTestSuite not found at " << dir;

    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());

    int yes = 0, yesAccepted = 0, no = 0, noRejected = 0, open = 0, openAccepted = 0;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        const std::string text = SuiteFileAsGbk(ReadFile(file));
        JsonDocument doc;
        const bool accepted = doc.parse(text) || DenotesNull(text);
        switch (name[0]) {
        case 'y': {
            ++yes;
            EXPECT_TRUE(accepted);
            if (!accepted) break;
            ++yesAccepted;
            // Its JSON text reads back as the same value.
            const std::string json = RootJson(text);
            EXPECT_FALSE(json.empty());
            EXPECT_EQ(RootJson(json), json);
            break;
        }
        case 'n':
            ++no;
            EXPECT_FALSE(accepted);
            if (!accepted) ++noRejected;
            break;
        case 'i':
            ++open;
            if (accepted) {
                ++openAccepted;
                (void)RootJson(text);
            }
            break;
        default:
            ADD_FAILURE() << "unexpected file";
        }
        // Whatever was read, the queries answer.
        (void)doc.getText("[0]", true);
        (void)doc.count();
        (void)doc.getMemberText(0, "", true);
    }
    std::printf("JSONTestSuite: y %d/%d accepted, n %d/%d rejected, i %d accepted, %d rejected\n",
                yesAccepted, yes, noRejected, no, openAccepted, open - openAccepted);
    EXPECT_GT(yes, 0);
    EXPECT_GT(no, 0);
}

}  // namespace
}  // namespace quillo::engine
