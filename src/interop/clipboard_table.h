// What "复制查询结果" and "复制客户回复" put on the clipboard.
//
// Results go as two flavours of the same table: tab-separated text (one row
// per line, a TAB between cells) for editors and chats, and an HTML table for
// spreadsheets. A spreadsheet that reads the plain text turns
// "0061358492263" into 61358492263 and a 19-digit number into 9.9E+18, so
// every cell of the HTML table is marked as text, both in LibreOffice's own
// way (sdnum with the text format "@") and in the way Excel and WPS read
// (mso-number-format "\@"): pasted there, every digit stays.
//
// A customer reply is one sentence per row, ready to send to the person who
// waits for the parcel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillo::interop {

// The columns of a copied result, in this order.
enum class ResultColumn { Waybill, Carrier, LastTime, LastContent, Status, Remark };
inline constexpr int kResultColumnCount = 6;

// "运单号", "快递公司", "最后扫描时间", "最后记录", "最后状态", "备注" (UTF-8).
const std::vector<std::string>& ResultColumnTitles();

struct ClipboardTable {
    std::string text;  // UTF-8, TAB between cells, LF between rows
    std::string html;  // UTF-8, a whole HTML document holding one table
};

// `rows` hold kResultColumnCount GBK cells each, in ResultColumn order. A TAB,
// CR or LF inside a cell becomes a space, so each row stays one line.
ClipboardTable FormatResultTable(const std::vector<std::vector<std::string>>& rows);

// What one row says to a customer (GBK in, UTF-8 out), for example
//   您的包裹（顺丰 SF1234567890）目前：正在派件中，
//   最新：【深圳】快递员正在派件，时间 2024-03-10 08:00:00。
// as one line. Without a carrier the brackets hold the number alone; a row not queried yet
// or whose query failed says that nothing is known yet; without a latest
// record the sentence ends after the status. A courier the route names is
// added: "，派件员张三，电话 13800138000".
struct CustomerReplyRow {
    std::string_view waybill;
    std::string_view carrier;
    std::string_view status;
    std::string_view lastTime;
    std::string_view lastContent;
    // The courier the route names (engine/courier_contact.h), when it does:
    // the reply names them unless the latest record already does.
    std::string_view courierRole{};
    std::string_view courierName{};
    std::string_view courierPhone{};
};
std::string CustomerReply(const CustomerReplyRow& row);

}  // namespace quillo::interop
