// The other tracking services as pieces of the engine: their signatures
// against the documented worked examples, how their answers read into the
// normalised answer, the state table, the carriers table and the ledger.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include "engine/carrier_codes.h"
#include "engine/services/kdniao/kdniao_service.h"
#include "engine/services/kuaidi100/kuaidi100_service.h"
#include "engine/services/query_ledger.h"
#include "engine/request_signing.h"
#include "engine/service_state_rules.h"
#include "engine/tracking_service.h"
#include "engine/waybill_columns.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

TEST(RequestSigningTest, Md5AndBase64MatchKnownVectors) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
    // 55, 56 and 64 bytes: the padding takes one or two blocks.
    EXPECT_EQ(Md5Hex(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(Md5Hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(Md5Hex(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    EXPECT_EQ(FormEncode("a b=c&{'\"}/~"), "a%20b%3Dc%26%7B%27%22%7D%2F~");
}

// The worked example of the 快递100 query: its param, signed with the test
// account, and the form body exactly as it goes on the wire.
TEST(Kuaidi100ServiceTest, WorkedExampleSignsAndEncodesAsDocumented) {
    const std::string param =
        "{\"com\":\"ems\",\"num\":\"em263999513jp\",\"phone\":\"13868688888\",\"from\":"
        "\"广东省深圳市南山区\",\"to\":\"北京市朝阳区\",\"resultv2\":\"1\",\"show\":\"0\","
        "\"order\":\"desc\"}";
    EXPECT_EQ(Kuaidi100Service::Sign(param, "TESTKEY123", "TESTCUSTOMER0001"),
              "E0EF2EE3E7B6F3D4EA96A1055090820D");
    // The same text hashed as GBK is a different (wrong) signature.
    EXPECT_EQ(Md5Hex(Gbk(param) + "TESTKEY123TESTCUSTOMER0001", true),
              "8014C9B30CDA8033DE38142F54D792B1");
    const std::string body = "customer=TESTCUSTOMER0001&sign=" +
                             Kuaidi100Service::Sign(param, "TESTKEY123", "TESTCUSTOMER0001") +
                             "&param=" + FormEncode(param);
    EXPECT_EQ(body.size(), 419u);
    EXPECT_EQ(body,
              "customer=TESTCUSTOMER0001&sign=E0EF2EE3E7B6F3D4EA96A1055090820D&param=%7B%22com%22%"
              "3A%22ems%22%2C%22num%22%3A%22em263999513jp%22%2C%22phone%22%3A%2213868688888%22%2C%"
              "22from%22%3A%22%E5%B9%BF%E4%B8%9C%E7%9C%81%E6%B7%B1%E5%9C%B3%E5%B8%82%E5%8D%97%E5%"
              "B1%B1%E5%8C%BA%22%2C%22to%22%3A%22%E5%8C%97%E4%BA%AC%E5%B8%82%E6%9C%9D%E9%98%B3%E5%"
              "8C%BA%22%2C%22resultv2%22%3A%221%22%2C%22show%22%3A%220%22%2C%22order%22%3A%22desc%"
              "22%7D");
}

TEST(Kuaidi100ServiceTest, RequestCarriesCredentialsOnlyInTheBody) {
    ServiceSettings settings;
    settings.kind = ServiceKind::Kuaidi100;
    settings.k100Customer = "CUST";
    settings.k100Key = "SECRETKEY";
    const Kuaidi100Service service(settings);
    const ServiceRequest request = service.MakeRequest("SF1234567890", "shunfeng", "8888");
    EXPECT_EQ(request.url, kKuaidi100QueryUrl);
    EXPECT_EQ(request.method, 1);
    EXPECT_EQ(request.url.find("SECRETKEY"), std::string::npos);
    EXPECT_EQ(request.url.find("CUST"), std::string::npos);
    const std::string param =
        "{\"com\":\"shunfeng\",\"num\":\"SF1234567890\",\"phone\":\"8888\",\"resultv2\":\"4\","
        "\"show\":\"0\",\"order\":\"desc\"}";
    EXPECT_EQ(request.body, "customer=CUST&sign=" + Md5Hex(param + "SECRETKEYCUST", true) +
                                "&param=" + FormEncode(param));
    // The signature never reaches the body's clear text: only its hash does.
    EXPECT_EQ(request.body.find("SECRETKEY"), std::string::npos);

    settings.k100Url = "http://127.0.0.1:9/poll/query.do";
    EXPECT_EQ(Kuaidi100Service(settings).MakeRequest("1", "ems", "").url, settings.k100Url);
    const ServiceRequest auto_ = Kuaidi100Service(settings).MakeRecognitionRequest("YT123");
    EXPECT_EQ(auto_.url, kKuaidi100AutoUrl);
    EXPECT_EQ(auto_.body, "num=YT123&key=SECRETKEY");
}

TEST(KdniaoServiceTest, WorkedExamplesSignAsDocumented) {
    const std::string docData = "{'OrderCode':'','ShipperCode':'SF','LogisticCode':'118954907573'}";
    const std::string key = "56da2cf8-c8a2-44b2-b6fa-476cd7d1ba17";
    EXPECT_EQ(KdniaoService::DataSign(docData, key), "OWFhM2I5N2ViM2U2MGRkMjc4YzU2NmVlZWI3ZDk0MmE=");
    const std::string body = KdniaoService::FormBody(docData, "1237100", key, "1002");
    EXPECT_EQ(body.size(), 219u);
    EXPECT_EQ(body,
              "RequestData=%7B%27OrderCode%27%3A%27%27%2C%27ShipperCode%27%3A%27SF%27%2C%"
              "27LogisticCode%27%3A%27118954907573%27%7D&EBusinessID=1237100&RequestType=1002&"
              "DataSign=OWFhM2I5N2ViM2U2MGRkMjc4YzU2NmVlZWI3ZDk0MmE%3D&DataType=2");

    const std::string withPhone = KdniaoService::QueryData("118954907573", "SF", "8888");
    EXPECT_EQ(withPhone,
              "{\"OrderCode\":\"\",\"ShipperCode\":\"SF\",\"LogisticCode\":\"118954907573\","
              "\"CustomerName\":\"8888\"}");
    EXPECT_EQ(KdniaoService::DataSign(withPhone, key),
              "ZjRiNDkxNzRmNDY3OWMxOTIxNWI2YzQ2ZDBmYmQxNGQ=");
    EXPECT_EQ(KdniaoService::DataSign("{\"LogisticCode\":\"3967950525457\"}", key),
              "OGYxZWJiZjFiYzI5NmI5NGFlNzg2NjM2N2YwYTZlOWE=");
}

WebRequestOutcome Answered() { return {WebRequestOutcome::Kind::Answered, 200}; }

struct FailureCase {
    const char* body;
    FailureOwner owner;
    NumberProblem problem;
};

TEST(Kuaidi100ServiceTest, ErrorAnswersSayWhoseFailureItIs) {
    const Kuaidi100Service service({});
    const std::vector<FailureCase> cases = {
        {R"({"result":false,"returnCode":"503","message":"验证签名失败"})", FailureOwner::Account,
         NumberProblem::None},
        {R"({"result":false,"returnCode":"601","message":"key已过期"})", FailureOwner::Account,
         NumberProblem::None},
        {R"({"result":false,"returnCode":"400","message":"找不到对应公司"})", FailureOwner::Account,
         NumberProblem::None},
        {R"({"result":false,"returnCode":"408","message":"验证码错误"})", FailureOwner::Number,
         NumberProblem::PhoneNeeded},
        {R"({"result":false,"returnCode":"500","message":"查询无结果"})", FailureOwner::Number,
         NumberProblem::NoTraces},
        {R"({"result":false,"returnCode":"502","message":"服务器繁忙"})", FailureOwner::Passing,
         NumberProblem::None},
        {R"({"result":false,"returnCode":"777","message":"新的错误"})", FailureOwner::Passing,
         NumberProblem::None},
        {R"({"message":"ok","state":"0","data":[]})", FailureOwner::Number, NumberProblem::NoTraces},
        {"<html>maintenance</html>", FailureOwner::Passing, NumberProblem::None},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.body);
        const ServiceAnswer answer = service.ReadAnswer(Answered(), c.body);
        EXPECT_EQ(answer.failure, c.owner);
        EXPECT_EQ(answer.problem, c.problem);
        EXPECT_FALSE(answer.reason.empty());
    }
    EXPECT_TRUE(service.ReadAnswer(Answered(), R"({"returnCode":"502"})").backOff);
    EXPECT_EQ(service.ReadAnswer(Answered(), R"({"returnCode":"408"})").reason,
              Gbk("需要收件人手机后四位"));
}

TEST(KdniaoServiceTest, ErrorAnswersSayWhoseFailureItIs) {
    const KdniaoService service({});
    const std::vector<FailureCase> cases = {
        {R"({"Success":false,"Reason":"非法参数[请核实ID和key是否正确]"})", FailureOwner::Account,
         NumberProblem::None},
        {R"({"Success":false,"Reason":"业务错误[没有可用套餐]"})", FailureOwner::Account,
         NumberProblem::None},
        {R"({"Success":false,"Code":405,"Reason":"超出查询次数限制"})", FailureOwner::Account,
         NumberProblem::None},
        {R"({"Success":false,"Reason":"顺丰单号需要CustomerName（手机号后四位）"})",
         FailureOwner::Number, NumberProblem::PhoneNeeded},
        {R"({"Success":false,"Reason":"无效的输入[【ShipperCode】不正确]"})", FailureOwner::Number,
         NumberProblem::CarrierUnknown},
        {R"({"Success":true,"State":"0","Reason":"暂无轨迹信息","Traces":[]})",
         FailureOwner::Number, NumberProblem::NoTraces},
        {R"({"Success":false,"Reason":"奇怪的回答"})", FailureOwner::Passing, NumberProblem::None},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.body);
        const ServiceAnswer answer = service.ReadAnswer(Answered(), c.body);
        EXPECT_EQ(answer.failure, c.owner);
        EXPECT_EQ(answer.problem, c.problem);
    }
}

// An answer of the wrong shape is an unreadable answer whatever its state
// says: a trace list that is an object (it counts members, so traces came
// out empty and the state read as signed), a state that is a list, a trace
// without a time or text. Passing, so the run goes on and a stored result
// stays; never a result of its own.
TEST(TrackingServiceTest, AnswersOfTheWrongShapeAreUnreadableNotSigned) {
    struct ShapeCase {
        ServiceKind kind;
        const char* body;
    };
    const std::vector<ShapeCase> cases = {
        {ServiceKind::Kuaidi100,
         R"({"message":"ok","com":"ems","state":"3","data":{"a":{"ftime":"2024-04-28 10:12:05","context":"签收"}}})"},
        {ServiceKind::Kuaidi100, R"({"message":"ok","state":"3","data":"已签收"})"},
        {ServiceKind::Kuaidi100, R"({"message":"ok","state":"3","data":[["2024-04-28","签收"]]})"},
        {ServiceKind::Kuaidi100,
         R"({"message":"ok","state":["3"],"data":[{"ftime":"2024-04-28 10:12:05","context":"签收"}]})"},
        {ServiceKind::Kuaidi100,
         R"({"message":"ok","state":{"v":3},"data":[{"ftime":"2024-04-28 10:12:05","context":"签收"}]})"},
        {ServiceKind::Kuaidi100,
         R"({"message":"ok","state":"3","data":[{"context":"签收"}]})"},
        {ServiceKind::Kuaidi100,
         R"({"message":"ok","state":"3","data":[{"ftime":"2024-04-28 10:12:05"}]})"},
        {ServiceKind::Kuaidi100,
         R"({"message":"ok","state":"3","data":[{"ftime":"2024-04-28 10:12:05","context":{"t":"签收"}}]})"},
        {ServiceKind::Kuaidi100,
         R"({"message":"ok","state":"0","data":[{"ftime":"2024-04-28 10:12:05","context":"到达","statusCode":[301]}]})"},
        {ServiceKind::Kdniao,
         R"({"Success":true,"State":"3","Traces":{"0":{"AcceptTime":"2024-05-08 09:31:02","AcceptStation":"签收"}}})"},
        {ServiceKind::Kdniao, R"({"Success":true,"State":"3","Traces":true})"},
        {ServiceKind::Kdniao,
         R"({"Success":true,"State":{"code":"3"},"Traces":[{"AcceptTime":"2024-05-08 09:31:02","AcceptStation":"签收"}]})"},
        {ServiceKind::Kdniao,
         R"({"Success":true,"State":"2","StateEx":[3],"Traces":[{"AcceptTime":"2024-05-08 09:31:02","AcceptStation":"签收"}]})"},
        {ServiceKind::Kdniao,
         R"({"Success":true,"State":"3","Traces":[{"AcceptStation":"签收"}]})"},
        {ServiceKind::Kdniao,
         R"({"Success":true,"State":"3","Traces":[{"AcceptTime":"2024-05-08 09:31:02","AcceptStation":""}]})"},
        {ServiceKind::Kdniao, R"({"Success":true,"State":"3","Traces":[null]})"},
    };
    const Kuaidi100Service k100({});
    const KdniaoService kdn({});
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.body);
        const TrackingService& service =
            c.kind == ServiceKind::Kuaidi100 ? static_cast<const TrackingService&>(k100) : kdn;
        const ServiceAnswer answer = service.ReadAnswer(Answered(), c.body);
        EXPECT_EQ(answer.failure, FailureOwner::Passing);
        EXPECT_EQ(answer.problem, NumberProblem::None);
        EXPECT_TRUE(answer.reached);
        EXPECT_TRUE(answer.traces.empty());
        EXPECT_TRUE(answer.state.empty());
        EXPECT_NE(answer.reason.find(Gbk("无法读取")), std::string::npos);
    }
    // The shapes the wire does give stay readable: a state as a number, a
    // missing or null trace list (nothing yet), traces with extra members.
    EXPECT_EQ(k100.ReadAnswer(Answered(),
                              R"({"state":3,"data":[{"time":"2024-04-28 10:12:05","context":"签收","areaCode":null}]})")
                  .failure,
              FailureOwner::None);
    EXPECT_EQ(k100.ReadAnswer(Answered(), R"({"message":"ok","state":"0","data":null})").problem,
              NumberProblem::NoTraces);
    EXPECT_EQ(kdn.ReadAnswer(Answered(), R"({"Success":true,"State":0,"Reason":"暂无轨迹信息"})")
                  .problem,
              NumberProblem::NoTraces);
    const ServiceAnswer numeric = kdn.ReadAnswer(
        Answered(),
        R"({"Success":true,"State":3,"StateEx":301,"Traces":[{"AcceptTime":"2024-05-08 09:31:02","AcceptStation":"签收","Remark":null}]})");
    EXPECT_EQ(numeric.failure, FailureOwner::None);
    EXPECT_EQ(numeric.state, "301");
}

// 快递100 gives the newest trace first, 快递鸟 the oldest: both come out
// newest first, with the service's own state.
TEST(TrackingServiceTest, TracesComeOutNewestFirst) {
    const ServiceAnswer k100 = Kuaidi100Service({}).ReadAnswer(
        Answered(),
        R"({"message":"ok","com":"ems","state":"3","data":[)"
        R"({"ftime":"2024-04-28 10:12:05","context":"已签收","statusCode":"301"},)"
        R"({"ftime":"2024-04-26 21:35:28","context":"已收寄","statusCode":"1"}]})");
    ASSERT_EQ(k100.failure, FailureOwner::None);
    ASSERT_EQ(k100.traces.size(), 2u);
    EXPECT_EQ(k100.traces[0].time, "2024-04-28 10:12:05");
    EXPECT_EQ(k100.traces[0].text, Gbk("已签收"));
    EXPECT_EQ(k100.state, "301");
    EXPECT_EQ(k100.fallbackState, "3");
    EXPECT_EQ(k100.carrierCode, "ems");

    const ServiceAnswer kdn = KdniaoService({}).ReadAnswer(
        Answered(),
        R"({"Success":true,"ShipperCode":"SF","State":"3","Traces":[)"
        R"({"AcceptTime":"2024-05-06 18:20:11","AcceptStation":"已收取快件"},)"
        R"({"AcceptTime":"2024-05-07 02:15:40","AcceptStation":"到达中转场"},)"
        R"({"AcceptTime":"2024-05-08 09:31:02","AcceptStation":"已签收"}]})");
    ASSERT_EQ(kdn.failure, FailureOwner::None);
    ASSERT_EQ(kdn.traces.size(), 3u);
    EXPECT_EQ(kdn.traces.front().time, "2024-05-08 09:31:02");
    EXPECT_EQ(kdn.traces.back().time, "2024-05-06 18:20:11");
    EXPECT_EQ(kdn.state, "3");
    EXPECT_EQ(kdn.carrierCode, "SF");
}

TEST(ServiceStateRulesTest, StatesMapToColumnSeven) {
    struct Case {
        ServiceKind kind;
        const char* state;
        const char* status;
    };
    const std::vector<Case> cases = {
        {ServiceKind::Kuaidi100, "3", "已签收"},       {ServiceKind::Kuaidi100, "304", "已签收"},
        {ServiceKind::Kuaidi100, "5", "正在派件中"},   {ServiceKind::Kuaidi100, "501", "待取件"},
        {ServiceKind::Kuaidi100, "203", "拒绝签收"},   {ServiceKind::Kuaidi100, "204", "签收异常"},
        {ServiceKind::Kuaidi100, "201", "签收异常"},   {ServiceKind::Kuaidi100, "2", "疑难"},
        {ServiceKind::Kuaidi100, "6", "退回"},         {ServiceKind::Kuaidi100, "7", "转寄"},
        {ServiceKind::Kuaidi100, "8", "清关中"},       {ServiceKind::Kuaidi100, "11", "清关中"},
        {ServiceKind::Kuaidi100, "1002", "运输中"},    {ServiceKind::Kuaidi100, "0", "运输中"},
        {ServiceKind::Kuaidi100, "102", "待揽收"},     {ServiceKind::Kuaidi100, "103", "已揽收"},
        {ServiceKind::Kuaidi100, "14", "拒绝签收"},    {ServiceKind::Kdniao, "3", "已签收"},
        {ServiceKind::Kdniao, "202", "正在派件中"},    {ServiceKind::Kdniao, "211", "待取件"},
        {ServiceKind::Kdniao, "2", "运输中"},          {ServiceKind::Kdniao, "206", "运输中"},
        {ServiceKind::Kdniao, "404", "拒绝签收"},      {ServiceKind::Kdniao, "405", "签收异常"},
        {ServiceKind::Kdniao, "4", "问题件"},          {ServiceKind::Kdniao, "5", "转寄"},
        {ServiceKind::Kdniao, "6", "清关中"},          {ServiceKind::Kdniao, "602", "清关中"},
        {ServiceKind::Kdniao, "1", "已揽收"},          {ServiceKind::Kdniao, "10", "待揽收"},
        {ServiceKind::Kdniao, "406", "退回"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state));
        const StateStatus status = ServiceStateRules::Status(c.kind, c.state);
        ASSERT_NE(status.status, nullptr);
        EXPECT_EQ(*status.status, Gbk(c.status));
    }
    // Unknown, empty, garbage and the default service: no status, the text
    // rules decide.
    for (const char* state : {"", "999", "x", "-1", "3.5"}) {
        EXPECT_EQ(ServiceStateRules::Status(ServiceKind::Kuaidi100, state).status, nullptr)
            << state;
    }
    EXPECT_EQ(ServiceStateRules::Status(ServiceKind::Default, "3").status, nullptr);
    EXPECT_TRUE(ServiceStateRules::Status(ServiceKind::Kuaidi100, "301").final);
    EXPECT_FALSE(ServiceStateRules::Status(ServiceKind::Kuaidi100, "5").final);
    EXPECT_TRUE(ServiceStateRules::Status(ServiceKind::Kdniao, "311").final);
}

TEST(CarrierCodesTest, BuiltInTableAndAUserCopy) {
    const CarrierCodes builtIn = CarrierCodes::Parse(CarrierCodes::BuiltInText());
    const CarrierEntry* sf = builtIn.FindByName(Gbk("顺丰"));
    ASSERT_NE(sf, nullptr);
    EXPECT_EQ(sf->name, Gbk("顺丰速运"));
    EXPECT_EQ(CarrierCodes::CodeAt(*sf, ServiceKind::Kuaidi100), "shunfeng");
    EXPECT_EQ(CarrierCodes::CodeAt(*sf, ServiceKind::Kdniao), "SF");
    ASSERT_NE(builtIn.FindByCode(ServiceKind::Kdniao, "jtsd"), nullptr);
    EXPECT_EQ(builtIn.FindByCode(ServiceKind::Kdniao, "JTSD")->name, Gbk("极兔速递"));
    EXPECT_EQ(builtIn.FindByAnyCode("debang")->name, Gbk("德邦快递"));
    EXPECT_EQ(CarrierCodes::CodeAt(*builtIn.FindByName(Gbk(" 中通 快递 ")), ServiceKind::Kuaidi100),
              "zhongtong");
    // A carrier the service has no code for has none there.
    EXPECT_EQ(CarrierCodes::CodeAt(*builtIn.FindByName(Gbk("顺丰快运")), ServiceKind::Kdniao), "");

    // A user's copy in GBK with CR LF, comments and a broken line.
    const CarrierCodes user = CarrierCodes::Parse(
        Gbk("# 自己的表\r\n小鹿快递\txiaolu\tXL\t小鹿\r\n没有编码\t-\t-\r\n\r\n"));
    ASSERT_EQ(user.Entries().size(), 1u);
    EXPECT_EQ(CarrierCodes::CodeAt(*user.FindByName(Gbk("小鹿")), ServiceKind::Kdniao), "XL");
    EXPECT_EQ(user.FindByName(Gbk("顺丰")), nullptr);
    // An old file without a header has the 快递100 and 快递鸟 columns only:
    // the default service's column is missing and said so.
    EXPECT_TRUE(user.HasColumn("kuaidi100"));
    EXPECT_FALSE(user.HasColumn("default"));
    EXPECT_EQ(user.MissingServices(), std::vector<std::string>{Gbk("默认服务")});
    EXPECT_TRUE(builtIn.MissingServices().empty());
}

// One name per carrier whichever service answered; the default service's
// sixteen codes keep their own names (its column, "code=name").
TEST(CarrierCodesTest, OneNamePerCarrierAndTheDefaultServicesOwnNames) {
    const CarrierCodes table = CarrierCodes::Parse(CarrierCodes::BuiltInText());
    for (const auto& [k100, kdn, name] :
         std::vector<std::tuple<const char*, const char*, const char*>>{
             {"yunda", "YD", "韵达快递"}, {"zhongtong", "ZTO", "中通快递"},
             {"shentong", "STO", "申通快递"}, {"huitongkuaidi", "HTKY", "百世快递"}}) {
        ASSERT_NE(table.FindByCode(ServiceKind::Kuaidi100, k100), nullptr) << k100;
        EXPECT_EQ(table.FindByCode(ServiceKind::Kuaidi100, k100)->name, Gbk(name));
        EXPECT_EQ(table.FindByCode(ServiceKind::Kdniao, kdn)->name, Gbk(name));
    }
    EXPECT_EQ(table.DefaultServiceName("yunda"), Gbk("韵达快运"));
    EXPECT_EQ(table.DefaultServiceName(Gbk("快捷")), Gbk("百世汇通"));
    EXPECT_EQ(table.DefaultServiceName("Yunda"), "Yunda");
    // A file with a header names its columns in any order; a service it
    // leaves out reads as unknown there.
    const CarrierCodes user = CarrierCodes::Parse(
        Gbk("名称\tkdniao\t其他叫法\r\n小鹿快递\tXL\t小鹿|鹿\r\n"));
    ASSERT_EQ(user.Entries().size(), 1u);
    EXPECT_EQ(user.FindByName(Gbk("鹿"))->name, Gbk("小鹿快递"));
    EXPECT_EQ(CarrierCodes::CodeAt(user.Entries()[0], ServiceKind::Kdniao), "XL");
    EXPECT_EQ(CarrierCodes::CodeAt(user.Entries()[0], ServiceKind::Kuaidi100), "");
    EXPECT_EQ(user.MissingServices().size(), 2u);
}

// A long or hostile carriers.txt costs a bounded amount per line and per
// look-up: lines are cut, carriers capped, look-ups hashed; a name or code
// that folds to nothing (spaces alone, a lone lead byte) is no name or code.
TEST(CarrierCodesTest, ALongOrHostileTableStaysBounded) {
    std::string text = "\xA1\xA1\tspaces\tSP\n"      // a full-width space as the name
                       "Lone\t\xB8\t-\n"             // a lone GBK lead byte as the only code
                       "Dup\tfirst\t-\n"
                       "Dup\tsecond\t-\n"
                       "Long\tlong\t-\t" +
                       std::string(CarrierCodes::kMaxLineBytes, 'x') + "|hidden\n";
    for (int i = 0; i < 200000; ++i) {
        text += "C" + std::to_string(i) + "\tc" + std::to_string(i) + "\tK" + std::to_string(i) +
                "\tAlias" + std::to_string(i) + "\n";
    }
    const CarrierCodes table = CarrierCodes::Parse(text);
    EXPECT_EQ(table.Entries().size(), CarrierCodes::kMaxEntries);
    EXPECT_EQ(table.FindByName(Gbk("\xE3\x80\x80")), nullptr);
    EXPECT_EQ(table.FindByName("Lone"), nullptr);
    ASSERT_NE(table.FindByName("dup"), nullptr);
    EXPECT_EQ(CarrierCodes::CodeAt(*table.FindByName("dup"), ServiceKind::Kuaidi100), "first");
    EXPECT_EQ(table.FindByCode(ServiceKind::Kuaidi100, "SECOND")->name, "Dup");
    ASSERT_NE(table.FindByName("Long"), nullptr);
    EXPECT_EQ(table.FindByName("hidden"), nullptr);
    const std::string last = std::to_string(CarrierCodes::kMaxEntries - 4);
    ASSERT_NE(table.FindByName("alias" + last), nullptr);
    EXPECT_EQ(table.FindByName("Alias" + last)->name, "C" + last);
    EXPECT_EQ(table.FindByCode(ServiceKind::Kdniao, "k" + last)->name, "C" + last);
    EXPECT_EQ(table.FindByAnyCode("c" + last)->name, "C" + last);
    EXPECT_EQ(table.FindByName("C199999"), nullptr);
    EXPECT_EQ(table.FindByCode(ServiceKind::Default, "c1"), nullptr);
}

QueryLedger::Clock::time_point g_now;
QueryLedger::Clock::time_point FakeNow() { return g_now; }

class QueryLedgerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ledger_.ResetForTesting();
        // Ten in the morning, so the steps below stay within one local day.
        const std::time_t t = QueryLedger::Clock::to_time_t(QueryLedger::Clock::now());
        std::tm local{};
        localtime_r(&t, &local);
        local.tm_hour = 10;
        local.tm_min = local.tm_sec = 0;
        g_now = QueryLedger::Clock::from_time_t(std::mktime(&local));
        ledger_.SetClockForTesting(&FakeNow);
    }
    void TearDown() override {
        ledger_.SetClockForTesting(nullptr);
        ledger_.ResetForTesting();
    }
    // One query of `number` as a worker makes it: begun, asked, answered, ended.
    QueryLedger::Skip Query(ServiceKind kind, const QuotaRules& rules, const std::string& number,
                            bool final = false, const std::string& scan = "2024-05-08 09:31:02") {
        const QueryLedger::Skip skip = ledger_.Begin(kind, rules, number);
        if (skip != QueryLedger::Skip::None) return skip;
        ledger_.Asked(kind, number);
        ledger_.Answered(kind, number, final, scan);
        ledger_.End(kind, number);
        return skip;
    }
    static QuotaRules K100() { return QuotaRulesFor(Kind(ServiceKind::Kuaidi100)); }
    static QuotaRules Kdn() { return QuotaRulesFor(Kind(ServiceKind::Kdniao)); }
    static ServiceSettings Kind(ServiceKind kind) {
        ServiceSettings settings;
        settings.kind = kind;
        return settings;
    }
    QueryLedger& ledger_ = QueryLedger::Instance();
};

TEST_F(QueryLedgerTest, PerNumberIntervalsOfEachService) {
    using Skip = QueryLedger::Skip;
    EXPECT_EQ(Query(ServiceKind::Kuaidi100, K100(), "A"), Skip::None);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kuaidi100, K100(), "A"), Skip::TooSoon);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kuaidi100, K100(), "B"), Skip::None);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kdniao, Kdn(), "A"), Skip::None);
    EXPECT_EQ(Query(ServiceKind::Kdniao, Kdn(), "A"), Skip::None);
    g_now += std::chrono::minutes(30);
    // 快递鸟: half an hour by default; 快递100: an hour.
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kdniao, Kdn(), "A"), Skip::None);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kuaidi100, K100(), "A"), Skip::TooSoon);
    g_now += std::chrono::minutes(30);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kuaidi100, K100(), "A"), Skip::None);
    // The 快递鸟 interval is a setting.
    ServiceSettings tenMinutes = Kind(ServiceKind::Kdniao);
    tenMinutes.kdnIntervalMinutes = 10;
    EXPECT_EQ(QuotaRulesFor(tenMinutes).perNumberInterval, std::chrono::minutes(10));
    // The 1002 cap counts; 8001 has none.
    EXPECT_EQ(Kdn().dailyCap, 500);
    tenMinutes.kdnType = "8001";
    EXPECT_EQ(QuotaRulesFor(tenMinutes).dailyCap, 0);
}

TEST_F(QueryLedgerTest, InFlightNumbersAreNeverAskedTwice) {
    using Skip = QueryLedger::Skip;
    ASSERT_EQ(ledger_.Begin(ServiceKind::Kdniao, Kdn(), "DUP"), Skip::None);
    // The same number listed again, or asked by a new run while the first
    // answer is slow: not sent, even with no interval at all.
    EXPECT_EQ(ledger_.Begin(ServiceKind::Kdniao, QuotaRules{}, "DUP"), Skip::InFlight);
    ledger_.Lift("DUP");
    EXPECT_EQ(ledger_.Begin(ServiceKind::Kdniao, QuotaRules{}, "DUP"), Skip::InFlight);
    ledger_.End(ServiceKind::Kdniao, "DUP");  // never reached the service
    EXPECT_EQ(ledger_.Begin(ServiceKind::Kdniao, QuotaRules{}, "DUP"), Skip::None);
    ledger_.End(ServiceKind::Kdniao, "DUP");
}

TEST_F(QueryLedgerTest, TwentyFourHourLimitNoResultFinalAndTheOverride) {
    using Skip = QueryLedger::Skip;
    // 48 queries in 24 h (each an hour apart, or lifted): the 49th waits,
    // whatever the override says.
    for (int i = 0; i < 48; ++i) {
        ledger_.Lift("LOCK");
        ASSERT_EQ(Query(ServiceKind::Kuaidi100, K100(), "LOCK"), Skip::None) << i;
        g_now += std::chrono::minutes(20);
    }
    EXPECT_EQ(ledger_.AskedIn24Hours(ServiceKind::Kuaidi100, "LOCK"), 48);
    ledger_.Lift("LOCK");
    EXPECT_EQ(ledger_.Begin(ServiceKind::Kuaidi100, K100(), "LOCK"), Skip::DayLimit);
    g_now += std::chrono::hours(9);  // the first queries leave the 24 hours
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kuaidi100, K100(), "LOCK"), Skip::None);

    // Nothing yet: an hour's wait; the override (a fixed carrier) lifts it.
    ASSERT_EQ(ledger_.Begin(ServiceKind::Kdniao, Kdn(), "NONE"), Skip::None);
    ledger_.Asked(ServiceKind::Kdniao, "NONE");
    ledger_.NoResult(ServiceKind::Kdniao, "NONE");
    ledger_.End(ServiceKind::Kdniao, "NONE");
    g_now += std::chrono::minutes(40);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kdniao, Kdn(), "NONE"), Skip::NoResult);
    ledger_.Lift("NONE");
    EXPECT_EQ(ledger_.Begin(ServiceKind::Kdniao, Kdn(), "NONE"), Skip::None);
    ledger_.End(ServiceKind::Kdniao, "NONE");
    // The lift is spent by that one query.
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kdniao, Kdn(), "NONE"), Skip::NoResult);

    // Final states (signed, refused, returned) whose latest scan is a day
    // old are settled; a recent one, or one not final, is asked again.
    const auto scan = [](QueryLedger::Clock::time_point at) {
        const std::time_t t = QueryLedger::Clock::to_time_t(at);
        std::tm local{};
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        return std::string(text);
    };
    Query(ServiceKind::Kuaidi100, K100(), "OLD", true, scan(g_now - std::chrono::hours(30)));
    Query(ServiceKind::Kuaidi100, K100(), "NEW", true, scan(g_now - std::chrono::hours(2)));
    Query(ServiceKind::Kuaidi100, K100(), "MOVING", false, scan(g_now - std::chrono::hours(30)));
    g_now += std::chrono::minutes(61);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kuaidi100, K100(), "OLD"), Skip::Settled);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kuaidi100, K100(), "NEW"), Skip::None);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kuaidi100, K100(), "MOVING"), Skip::None);
}

TEST_F(QueryLedgerTest, DayCountsByLocalDateSpentOnlyWhenReached) {
    std::string day;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ledger_.TakeCall(ServiceKind::Kdniao, 3, day));
    std::string refused;
    EXPECT_FALSE(ledger_.TakeCall(ServiceKind::Kdniao, 3, refused));
    EXPECT_EQ(ledger_.Today(ServiceKind::Kdniao), 3);
    // A call that never reached the service is given back.
    ledger_.GiveBack(ServiceKind::Kdniao, day);
    EXPECT_EQ(ledger_.Today(ServiceKind::Kdniao), 2);
    EXPECT_TRUE(ledger_.TakeCall(ServiceKind::Kdniao, 3, day));
    // A new local day starts its own count; the old day keeps its own.
    const std::string yesterday = ledger_.DayKey();
    g_now += std::chrono::hours(24);
    EXPECT_EQ(ledger_.Today(ServiceKind::Kdniao), 0);
    EXPECT_TRUE(ledger_.TakeCall(ServiceKind::Kdniao, 3, day));
    // A count an older program saved in softset.ini is taken up.
    ledger_.LoadToday(ServiceKind::Kuaidi100, ledger_.DayKey(), 42);
    EXPECT_EQ(ledger_.Today(ServiceKind::Kuaidi100), 42);
    // Back on the day already counted (the clock set back): its calls are not given again.
    g_now -= std::chrono::hours(24);
    EXPECT_EQ(ledger_.DayKey(), yesterday);
    EXPECT_EQ(ledger_.Today(ServiceKind::Kdniao), 3);
    EXPECT_FALSE(ledger_.TakeCall(ServiceKind::Kdniao, 3, day));
}

// The cap is kept by local date whatever the clock does: set back past
// midnight and forward again, through a restart in between, neither day's
// calls are given again (a date string that merely changed once reset the
// count).
TEST_F(QueryLedgerTest, TheCapIsNeverGivenAgainForADateAlreadyCounted) {
    std::string day;
    g_now += std::chrono::hours(13) + std::chrono::minutes(59);  // 23:59
    const std::string first = ledger_.DayKey();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ledger_.TakeCall(ServiceKind::Kdniao, 3, day));
    EXPECT_FALSE(ledger_.TakeCall(ServiceKind::Kdniao, 3, day));
    g_now += std::chrono::minutes(2);  // 00:01 the next day
    const std::string second = ledger_.DayKey();
    ASSERT_NE(second, first);
    ASSERT_TRUE(ledger_.TakeCall(ServiceKind::Kdniao, 3, day));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        g_now -= std::chrono::minutes(2);  // back before midnight
        EXPECT_EQ(ledger_.DayKey(), first);
        EXPECT_FALSE(ledger_.TakeCall(ServiceKind::Kdniao, 3, day));
        EXPECT_EQ(ledger_.Today(ServiceKind::Kdniao), 3);
        if (round == 1) {  // the program ends and starts again on the old date
            const std::string saved = ledger_.Serialise();
            ledger_.ResetForTesting();
            ledger_.SetClockForTesting(&FakeNow);
            ledger_.Load(saved);
            EXPECT_FALSE(ledger_.TakeCall(ServiceKind::Kdniao, 3, day));
        }
        g_now += std::chrono::minutes(2);  // and forward again
        EXPECT_EQ(ledger_.DayKey(), second);
        EXPECT_EQ(ledger_.Today(ServiceKind::Kdniao), round + 1);
        EXPECT_TRUE(ledger_.TakeCall(ServiceKind::Kdniao, 3, day));
    }
    EXPECT_FALSE(ledger_.TakeCall(ServiceKind::Kdniao, 3, day));
    g_now -= std::chrono::minutes(2);
    EXPECT_FALSE(ledger_.TakeCall(ServiceKind::Kdniao, 3, day));
}

TEST_F(QueryLedgerTest, SavedAndLoadedAcrossARestart) {
    using Skip = QueryLedger::Skip;
    Query(ServiceKind::Kuaidi100, K100(), "A");
    Query(ServiceKind::Kdniao, Kdn(), Gbk("单号B"), true, "2001-01-01 00:00:00");
    std::string day;
    ledger_.TakeCall(ServiceKind::Kuaidi100, 0, day);
    ledger_.TakeCall(ServiceKind::Kuaidi100, 0, day);
    ASSERT_TRUE(ledger_.Changed());
    const std::string saved = ledger_.Serialise();
    EXPECT_FALSE(ledger_.Changed());

    ledger_.ResetForTesting();  // the program ends
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kuaidi100, K100(), "A"), Skip::None);
    ledger_.Load(saved);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kuaidi100, K100(), "A"), Skip::TooSoon);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kdniao, Kdn(), Gbk("单号B")), Skip::TooSoon);
    g_now += std::chrono::minutes(31);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kdniao, Kdn(), Gbk("单号B")), Skip::Settled);
    EXPECT_EQ(ledger_.Today(ServiceKind::Kuaidi100), 2);
    EXPECT_EQ(ledger_.AskedIn24Hours(ServiceKind::Kuaidi100, "A"), 1);
    // Loading the same file twice (or an older copy) never lowers a count.
    ledger_.Load(saved);
    EXPECT_EQ(ledger_.Today(ServiceKind::Kuaidi100), 2);
    EXPECT_EQ(ledger_.AskedIn24Hours(ServiceKind::Kuaidi100, "A"), 1);
    // Garbage, a foreign file and broken lines are skipped.
    ledger_.Load("not a ledger\nday\tkuaidi100\t2001-01-01\t5\n");
    ledger_.Load("quillo-ledger\t1\nday\tkuaidi100\tyesterday\t5\nn\tkdniao\tX\t1\t2\n"
                 "n\tkdniao\tY\tx\t0\t0\t0\t\n");
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kdniao, Kdn(), "X"), Skip::None);
    EXPECT_EQ(ledger_.Peek(ServiceKind::Kdniao, Kdn(), "Y"), Skip::None);
}

TEST(SettledRuleTest, SignedParcelsADayOldAreSettled) {
    const auto now = QueryLedger::Clock::now();
    const std::time_t t = QueryLedger::Clock::to_time_t(now - std::chrono::hours(25));
    std::tm local{};
    localtime_r(&t, &local);
    char old[32];
    std::strftime(old, sizeof old, "%Y-%m-%d %H:%M:%S", &local);
    const std::time_t r = QueryLedger::Clock::to_time_t(now - std::chrono::hours(2));
    localtime_r(&r, &local);
    char recent[32];
    std::strftime(recent, sizeof recent, "%Y-%m-%d %H:%M:%S", &local);
    const std::string& signedFor = TrackStatus().signedFor;
    EXPECT_TRUE(FinalAndSettled(signedFor, old, now));
    EXPECT_FALSE(FinalAndSettled(signedFor, recent, now));
    EXPECT_FALSE(FinalAndSettled(TrackStatus().inTransit, old, now));
    EXPECT_FALSE(FinalAndSettled(signedFor, Gbk("查询失败"), now));
    // A date that is not a real one is not settled (it was read as 1 March).
    EXPECT_FALSE(FinalAndSettled(signedFor, "2024-02-30 10:00:00", now));
}

}  // namespace
}  // namespace quillo::engine
