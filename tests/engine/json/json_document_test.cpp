#include "engine/json/json_document.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

// The answer of a tracking query, as the worker hands it over (GBK).
const std::string& TrackingAnswer() {
    static const std::string answer = Gbk(
        R"({"result_code":0,"order":{"carrier_code":"zto","carrier_name":"中通快递"},)"
        R"("gtex_traces":[{"time":"2024-05-02 09:10","content":"已签收"},)"
        R"({"time":"2024-05-01 18:00","content":"正在派件中"}]})");
    return answer;
}

struct TextCase {
    const char* json;  // UTF-8, converted to GBK before parsing
    const char* path;
    bool asJson;
    const char* expected;  // UTF-8, converted to GBK before comparing
};

TEST(JsonDocumentTest, GetTextFollowsPathsAndWritesValues) {
    const std::vector<TextCase> cases = {
        // The result code reads the same whether the service sends a number or a string.
        {R"({"result_code":0})", "result_code", false, "0"},
        {R"({"result_code":"0"})", "result_code", false, "0"},
        {R"({"result_code":0})", "result_code", true, "0"},
        {R"({"result_code":"0"})", "result_code", true, R"("0")"},
        // Nothing: absent members, also further down a chain.
        {R"({"a":1})", "missing", false, ""},
        {R"({"a":1})", "missing", true, ""},
        {R"({"a":1})", "missing.inner", false, ""},
        {R"({"a":1})", "missing.inner", true, ""},
        {R"({"a":null})", "a.b", true, ""},
        {R"({"a":1})", "A", false, ""},
        // An empty path gives the empty text in both modes.
        {R"({"a":1})", "", false, ""},
        {R"([1])", "", true, ""},
        // Member chains and indexes.
        {R"({"order":{"carrier_code":"sf"}})", "order.carrier_code", false, "sf"},
        {R"({"t":[{"time":"a"},{"time":"b"}]})", "t[1].time", false, "b"},
        {R"({"t":[{"time":"a"}]})", "t[1].time", false, ""},
        {R"({"m":[[1],[2,3]]})", "m[1][0]", false, "2"},
        {R"({"m":[[1],[2,3]]})", "m[1]", true, "[2,3]"},
        {R"({"a_1":{"B2":true}})", "a_1.B2", false, "true"},
        // A leading index applies to the root itself.
        {R"([{"content":"a"},{"content":"b"},{"content":"c"}])", "[2].content", false, "c"},
        {R"([{"content":"a"}])", "[3].content", false, ""},
        {R"([[5,6]])", "[0][1]", false, "6"},
        // Steps that meet the wrong kind of value.
        {R"({"a":[1]})", "a.b", false, ""},
        {R"({"a":{"0":1}})", "a[0]", false, ""},
        {R"({"a":"text"})", "a[0]", false, ""},
        // Malformed paths lead nowhere.
        {R"({"a":{"b":1}})", "a.", false, ""},
        {R"({"a":{"b":1}})", ".a", false, ""},
        {R"({"a":{"b":1}})", "a..b", false, ""},
        {R"({"a":[1]})", "a[", false, ""},
        {R"({"a":[1]})", "a[]", false, ""},
        {R"({"a":[1]})", "a[x]", false, ""},
        {R"({"a":[1]})", "a[-1]", false, ""},
        {R"({"a":[1]})", "a[0]b", false, ""},
        {R"({"a b":1})", "a b", false, ""},
        {R"({"a":[1]})", "a[99999999999999999999999999]", false, ""},
        {R"([{"a":1}])", "[0]a", false, ""},
        // Numbers: whole numbers without a decimal point, others in shortest form.
        {R"({"n":-5})", "n", false, "-5"},
        {R"({"n":18446744073709551615})", "n", false, "18446744073709551615"},
        {R"({"n":-9223372036854775808})", "n", false, "-9223372036854775808"},
        {R"({"n":2.0})", "n", false, "2"},
        {R"({"n":1E2})", "n", false, "100"},
        {R"({"n":-0.0})", "n", false, "0"},
        {R"({"n":1.5})", "n", false, "1.5"},
        {R"({"n":0.1})", "n", false, "0.1"},
        {R"({"n":1e300})", "n", false, "1e+300"},
        {R"({"n":2.0})", "n", true, "2.0"},
        // Booleans, null, objects and arrays.
        {R"({"b":false})", "b", false, "false"},
        {R"({"b":false})", "b", true, "false"},
        {R"({"z":null})", "z", false, ""},
        {R"({"z":null})", "z", true, "null"},
        {R"({"o" : { "b" : 1 , "a" : [ 1 , {} ] } })", "o", true, R"({"b":1,"a":[1,{}]})"},
        {R"({"o":{"b":1,"a":[]}})", "o", false, R"({"b":1,"a":[]})"},
        // Strings lose quotes and escapes as text, keep them as JSON.
        {R"({"s":"a\"b\\c\/d\n"})", "s", false, "a\"b\\c/d\n"},
        {R"({"s":"a\"b\\c\/d\n"})", "s", true, R"("a\"b\\c/d\n")"},
        {R"({"s":"\u5df2\u7b7e\u6536"})", "s", false, "已签收"},
        {R"({"s":"已签收"})", "s", true, R"("已签收")"},
        {R"({"s":""})", "s", true, R"("")"},
        // A zero character ends the text, as every conversion to GBK does;
        // the JSON keeps it.
        {R"({"s":"a\u0000b"})", "s", false, "a"},
        {R"({"s":"a\u0000b"})", "s", true, R"("a\u0000b")"},
        // Characters GBK cannot hold: '?' per UTF-16 unit as text, escapes as JSON.
        {R"({"s":"x\ud83d\ude00"})", "s", false, "x??"},
        {R"({"s":"x\ud83d\ude00"})", "s", true, R"("x\ud83d\ude00")"},
        {R"({"s":"已\u2028签"})", "s", true, R"("已\u2028签")"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.json) + "  path=" + c.path + (c.asJson ? "  asJson" : ""));
        JsonDocument doc;
        ASSERT_TRUE(doc.parse(Gbk(c.json)));
        EXPECT_EQ(doc.getText(c.path, c.asJson), Gbk(c.expected));
    }
}

TEST(JsonDocumentTest, CountsArraysAndObjects) {
    struct CountCase {
        const char* json;
        const char* path;
        int expected;
    };
    const std::vector<CountCase> cases = {
        {R"([{"time":"a","content":"b"},{"time":"c","content":"d"}])", "", 2},
        {R"({"a":1,"b":2,"c":3})", "", 3},
        {"[]", "", 0},
        {"{}", "", 0},
        {R"({"t":[1,2,3]})", "t", 3},
        {R"({"o":{"t":[[1,2],[3]]}})", "o.t[0]", 2},
        {R"({"o":{"x":1,"y":2}})", "o", 2},
        // A non-empty path must begin with a member name.
        {"[[1,2]]", "[0]", 0},
        // Anything else counts below 1.
        {R"({"s":"abc","n":5,"b":true,"z":null})", "s", 0},
        {R"({"s":"abc","n":5,"b":true,"z":null})", "n", 0},
        {R"({"s":"abc","n":5,"b":true,"z":null})", "b", 0},
        {R"({"s":"abc","n":5,"b":true,"z":null})", "z", 0},
        {R"({"s":"abc"})", "missing", 0},
        {R"({"s":"abc"})", "s..", 0},
        {R"("bare")", "", 0},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(std::string(c.json) + "  path=" + c.path);
        JsonDocument doc;
        ASSERT_TRUE(doc.parse(c.json));
        EXPECT_EQ(doc.count(c.path), c.expected);
    }
}

TEST(JsonDocumentTest, KindTellsWhatAPathHolds) {
    using Kind = JsonDocument::Kind;
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(R"({"s":"3","n":3,"b":false,"z":null,"a":[{"t":1}],"o":{"0":1}})"));
    const std::vector<std::pair<const char*, Kind>> cases = {
        {"", Kind::Object},      {"s", Kind::String},   {"n", Kind::Number},
        {"b", Kind::Boolean},    {"z", Kind::Null},     {"a", Kind::Array},
        {"a[0]", Kind::Object},  {"a[0].t", Kind::Number}, {"a[1]", Kind::Nothing},
        {"o", Kind::Object},     {"o[0]", Kind::Nothing}, {"missing", Kind::Nothing},
        {"s..", Kind::Nothing},
    };
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(doc.kind(path), kind);
    }
    ASSERT_TRUE(doc.parse("[[1]]"));
    EXPECT_EQ(doc.kind("[0]"), Kind::Array);
    EXPECT_FALSE(doc.parse("nope"));
    EXPECT_EQ(doc.kind(), Kind::Null);
}

TEST(JsonDocumentTest, GetMemberTextTakesArrayElements) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(R"([{"a":1},2])"));
    EXPECT_EQ(doc.getMemberText(0, "", true), R"({"a":1})");
    EXPECT_EQ(doc.getMemberText(1), "2");
    EXPECT_EQ(doc.getMemberText(5, "", true), "");
    EXPECT_EQ(doc.getMemberText(2, "", true), "");
    EXPECT_EQ(doc.getMemberText(-1, "", true), "");

    ASSERT_TRUE(doc.parse(TrackingAnswer()));
    EXPECT_EQ(doc.getMemberText(1, "gtex_traces", true),
              Gbk(R"({"time":"2024-05-01 18:00","content":"正在派件中"})"));
    EXPECT_EQ(doc.getMemberText(0, "gtex_traces[0].time"), "");
    EXPECT_EQ(doc.getMemberText(0, "order", true), "");  // an object, not an array
    EXPECT_EQ(doc.getMemberText(0), "");                  // the root is an object
    EXPECT_EQ(doc.getMemberText(0, "[0]", true), "");    // must begin with a member name
}

TEST(JsonDocumentTest, ParseAcceptsStrictJsonOnly) {
    struct ParseCase {
        const char* text;
        bool expected;
    };
    const std::vector<ParseCase> cases = {
        {"{}", true},
        {" [ ] ", true},
        {R"({"a":[1,{"b":null}]})", true},
        {R"("bare string")", true},
        {"0", true},
        {"false", true},
        {"null", false},  // readable, but the value is null
        {"", false},
        {"   ", false},
        {"{", false},
        {"{} x", false},
        {"{}{}", false},
        {"{'a':1}", false},
        {"{a:1}", false},
        {"[1,]", false},
        {R"({"a":1,})", false},
        {"[1] // note", false},
        {"/* note */ [1]", false},
        {"[NaN]", false},
        {"[01]", false},
        {"[\"tab\there\"]", false},
        {"[\"\\x41\"]", false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        JsonDocument doc;
        EXPECT_EQ(doc.parse(c.text), c.expected);
    }
    JsonDocument doc;
    // The parser library would stop reading at a zero byte.
    EXPECT_FALSE(doc.parse(std::string("[1]\0", 4)));
    EXPECT_FALSE(doc.parse(std::string("[1]\0]]]", 6)));
    EXPECT_FALSE(doc.parse(std::string("[\"a\0\"]", 6)));
}

TEST(JsonDocumentTest, FailedParseLeavesNothing) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(TrackingAnswer()));
    for (const std::string text : {"", "{\"result_code\":", "null", "[1,2"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(doc.parse(TrackingAnswer()));
        EXPECT_FALSE(doc.parse(text));
        EXPECT_LT(doc.count(), 1);
        EXPECT_EQ(doc.getText("result_code"), "");
        EXPECT_EQ(doc.getText("order", true), "");
        EXPECT_EQ(doc.getText("[0]", true), "");
        EXPECT_EQ(doc.getMemberText(0, "", true), "");
    }
}

TEST(JsonDocumentTest, NewAndClearedDocumentsHoldAnEmptyObject) {
    JsonDocument doc;
    EXPECT_EQ(doc.count(), 0);
    EXPECT_EQ(doc.getText("a", true), "");
    ASSERT_TRUE(doc.parse("[1,2,3]"));
    doc.clear();
    EXPECT_EQ(doc.count(), 0);
    EXPECT_EQ(doc.getText("[0]"), "");
    EXPECT_EQ(doc.getMemberText(0), "");
}

TEST(JsonDocumentTest, WorkerReadsSubValuesThroughTheirJsonText) {
    JsonDocument answer;
    JsonDocument record;
    ASSERT_TRUE(answer.parse(TrackingAnswer()));
    EXPECT_EQ(answer.getText("result_code"), "0");

    const std::string order = answer.getText("order", true);
    record.clear();
    ASSERT_TRUE(record.parse(order));
    EXPECT_EQ(record.getText("carrier_code"), answer.getText("order.carrier_code"));
    EXPECT_EQ(record.getText("carrier_name"), Gbk("中通快递"));

    const std::string traces = answer.getText("gtex_traces", true);
    answer.clear();
    ASSERT_TRUE(answer.parse(traces));
    ASSERT_EQ(answer.count(), 2);
    std::vector<std::string> contents;
    for (int i = 0; i < answer.count(); ++i) {
        ASSERT_TRUE(record.parse(answer.getMemberText(i, "", true)));
        contents.push_back(record.getText("content"));
    }
    EXPECT_EQ(contents, (std::vector<std::string>{Gbk("已签收"), Gbk("正在派件中")}));
}

// GBK bytes are converted before parsing: a trail byte 0x5C is not a backslash.
TEST(JsonDocumentTest, GbkTextsSurviveTheRoundTrip) {
    const std::string received = "\xD2\xD1\xC7\xA9\xCA\xD5";  // 已签收
    const std::string jou = "\x81\x5C";                       // 乗, trail byte '\'
    ASSERT_EQ(Gbk("乗"), jou);

    JsonDocument doc;
    ASSERT_TRUE(doc.parse("{\"s\":\"" + received + "\",\"j\":\"" + jou + "\",\"e\":\"" + jou +
                          "\\\\" + jou + "\\\"\",\"u\":\"\\u4e57\",\"" + jou + "\":[\"" + jou +
                          "\"]}"));
    EXPECT_EQ(doc.getText("s"), received);
    EXPECT_EQ(doc.getText("j"), jou);
    EXPECT_EQ(doc.getText("e"), jou + "\\" + jou + "\"");
    EXPECT_EQ(doc.getText("u"), jou);
    EXPECT_EQ(doc.getText("j", true), "\"" + jou + "\"");
    EXPECT_EQ(doc.getText("e", true), "\"" + jou + "\\\\" + jou + "\\\"\"");

    ASSERT_TRUE(doc.parse("[" + doc.getText("e", true) + "]"));
    EXPECT_EQ(doc.getText("[0]"), jou + "\\" + jou + "\"");

    JsonDocument first;
    JsonDocument second;
    const std::string nested = "{\"o\":{\"" + jou + "\":\"" + received + "\",\"x\":\"" +
                               Gbk("€东乗") + "\\u2028\\ud83d\\ude00\\u0001\"}}";
    ASSERT_TRUE(first.parse(nested));
    const std::string json = first.getText("o", true);
    ASSERT_TRUE(second.parse("{\"o\":" + json + "}"));
    EXPECT_EQ(second.getText("o", true), json);
    EXPECT_EQ(second.getText("o.x"), Gbk("€东乗???\x01"));
}

// Bytes that are not GBK read as U+FFFD inside strings; outside strings the
// text is not JSON.
TEST(JsonDocumentTest, BytesThatAreNotGbk) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse("[\"a\xFF" "b\"]"));
    EXPECT_EQ(doc.getText("[0]"), "a?b");
    EXPECT_EQ(doc.getText("[0]", true), "\"a\\ufffdb\"");
    EXPECT_FALSE(doc.parse("[1\xFF]"));
    EXPECT_FALSE(doc.parse("\xFF"));
    // A lead byte without its trail byte does not swallow the closing quote.
    ASSERT_TRUE(doc.parse("[\"\x81\"]"));
    EXPECT_EQ(doc.getText("[0]"), "?");
}

TEST(JsonDocumentTest, DeepNestingIsRejectedWithoutRecursion) {
    const int depth = 100000;
    struct DeepCase {
        std::string text;
        bool expected;
    };
    const std::string limit(JsonDocument::kMaxDepth, '[');
    const std::string limitClose(JsonDocument::kMaxDepth, ']');
    std::string objects;
    for (int i = 0; i < depth; ++i) objects += "{\"a\":";
    const std::vector<DeepCase> cases = {
        {std::string(depth, '['), false},
        {std::string(depth, '[') + std::string(depth, ']'), false},
        {objects + "1" + std::string(depth, '}'), false},
        {limit + limitClose, true},
        {"[" + limit + limitClose + "]", false},
        // Brackets inside strings do not nest, escaped quotes do not end them.
        {"{\"s\":\"\\\"" + std::string(depth, '[') + "\"}", true},
        {"[\"\\\\\"" + std::string(depth, '[') + "]", false},
    };
    for (const DeepCase& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        JsonDocument doc;
        EXPECT_EQ(doc.parse(c.text), c.expected);
    }

    JsonDocument doc;
    ASSERT_TRUE(doc.parse(limit + "7" + limitClose));
    const std::string json = doc.getMemberText(0, "", true);
    EXPECT_EQ(json, limit.substr(1) + "7" + limitClose.substr(1));
    ASSERT_TRUE(doc.parse(json));
    EXPECT_EQ(doc.count(), 1);
}

TEST(JsonDocumentTest, MovedFromDocumentAnswersEmpty) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(R"({"a":"x"})"));
    JsonDocument other(std::move(doc));
    EXPECT_EQ(other.getText("a"), "x");
    EXPECT_EQ(doc.getText("a"), "");
    EXPECT_FALSE(doc.parse("{}"));
    EXPECT_EQ(doc.count(), 0);
    doc = std::move(other);
    EXPECT_EQ(doc.getText("a"), "x");
}

// Up to five workers hold two documents each at the same time.
TEST(JsonDocumentTest, DocumentsOnSeveralThreadsShareNothing) {
    std::vector<std::thread> threads;
    std::vector<int> failures(5, 0);
    for (int t = 0; t < 5; ++t) {
        threads.emplace_back([t, &failures] {
            JsonDocument answer;
            JsonDocument record;
            const std::string mine = std::to_string(t);
            for (int i = 0; i < 300; ++i) {
                const bool ok =
                    answer.parse(Gbk("[{\"t\":\"" + mine + "已签收\"}]")) &&
                    record.parse(answer.getMemberText(0, "", true)) &&
                    record.getText("t") == Gbk(mine + "已签收") && answer.count() == 1;
                if (!ok) ++failures[t];
                answer.clear();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(5, 0));
}

}  // namespace
}  // namespace quillo::engine
