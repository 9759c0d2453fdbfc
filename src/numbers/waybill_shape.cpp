#include "numbers/waybill_shape.h"

#include <initializer_list>
#include <vector>

#include "text/gbk_text.h"

namespace quillo::numbers {
namespace {

constexpr std::size_t kMaxNumber = 40;
constexpr std::size_t kMinLooksLike = 8;
constexpr std::size_t kMinDigits = 8;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsEdgeBlank(char c) { return c == '\t' || c == '\r' || c == '\n'; }

// `text` without the one-byte characters in `drop` (walked by GBK character,
// so the second byte of a character is never taken for one of them).
std::string DropChars(std::string_view text, std::string_view drop) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = text::CharLength(text, i);
        if (length != 1 || drop.find(text[i]) == std::string_view::npos) {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

// A title as compared: no spaces, no trailing ":", "：" or "*", ASCII letters
// in lower case (a GBK character's second byte is left as it is).
std::string NormalTitle(std::string_view title) {
    std::string out = DropChars(text::RemoveSpaces(title), "\t\r\n");
    static const std::string wideColon = text::Gbk("：");
    for (;;) {
        // ':' and '*' lie below 0x40 and are never the second byte of a
        // two-byte character.
        if (!out.empty() && (out.back() == ':' || out.back() == '*')) {
            out.pop_back();
            continue;
        }
        std::size_t last = 0;
        for (std::size_t at = 0; at < out.size(); at += text::CharLength(out, at)) last = at;
        if (!out.empty() && std::string_view(out).substr(last) == wideColon) {
            out.resize(last);
            continue;
        }
        break;
    }
    for (std::size_t i = 0; i < out.size(); i += text::CharLength(out, i)) {
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

using Names = std::vector<std::string>;

Names GbkNames(std::initializer_list<const char*> utf8) {
    Names names;
    for (const char* name : utf8) names.push_back(text::Gbk(name));
    return names;
}

bool EqualsAny(std::string_view text, const Names& names) {
    for (const std::string& name : names) {
        if (text == name) return true;
    }
    return false;
}

bool ContainsAny(std::string_view text, const Names& names) {
    for (const std::string& name : names) {
        if (text::Contains(text, name)) return true;
    }
    return false;
}

bool StartsWithAny(std::string_view text, const Names& names) {
    for (const std::string& name : names) {
        if (text.substr(0, name.size()) == name) return true;
    }
    return false;
}

}  // namespace

std::string CleanNumber(std::string_view cell) {
    std::string number = text::RemoveSpaces(cell);
    std::size_t begin = 0;
    while (begin < number.size() && IsEdgeBlank(number[begin])) ++begin;
    std::size_t end = number.size();
    while (end > begin && IsEdgeBlank(number[end - 1])) --end;
    return number.substr(begin, end - begin);
}

std::string CleanRemark(std::string_view cell) {
    return text::TrimSpaces(DropChars(cell, "&\r\n"));
}

NumberShape ShapeOf(std::string_view cleaned) {
    bool digit = false;
    bool ampersand = false;
    for (char c : cleaned) {
        const auto byte = static_cast<unsigned char>(c);
        // Not ASCII (Chinese, or bytes of another encoding), a space or a
        // control character, or the '?' a lost character became.
        if (byte >= 0x7F || byte <= 0x20 || c == '?') return NumberShape::kNotNumber;
        if (IsDigit(c)) digit = true;
        if (c == '&') ampersand = true;
    }
    if (!digit || cleaned.size() > kMaxNumber) return NumberShape::kNotNumber;
    return ampersand ? NumberShape::kHasAmpersand : NumberShape::kNumber;
}

bool LooksLikeWaybill(std::string_view cleaned) {
    if (cleaned.size() < kMinLooksLike || cleaned.size() > kMaxNumber) return false;
    std::size_t digits = 0;
    for (char c : cleaned) {
        if (IsDigit(c)) {
            ++digits;
        } else if (!IsLetter(c) && c != '-') {
            return false;
        }
    }
    return digits >= kMinDigits;
}

bool AllDigits(std::string_view cleaned) {
    if (cleaned.empty()) return false;
    for (char c : cleaned) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

bool LooksLikePhone(std::string_view cleaned) {
    return cleaned.size() == 11 && cleaned[0] == '1' && AllDigits(cleaned);
}

bool NamesNumberColumn(std::string_view title) {
    static const Names exact = [] {
        Names names = GbkNames({"单号", "快递单", "运单", "面单"});
        for (const char* name :
             {"trackingnumber", "trackingno", "trackingno.", "tracking#", "tracking", "waybill",
              "waybillno", "waybillno.", "waybillnumber", "awb", "awbno"}) {
            names.emplace_back(name);
        }
        return names;
    }();
    static const Names inside =
        GbkNames({"运单号", "快递单号", "物流单号", "面单号", "运单编号", "快递单编号"});
    const std::string normal = NormalTitle(title);
    return EqualsAny(normal, exact) || ContainsAny(normal, inside);
}

bool NamesRemarkColumn(std::string_view title) {
    // 备注, 商家备注, 卖家备注, 客服备注, 订单备注 …
    static const Names inside = GbkNames({"备注"});
    static const Names exact = {"remark", "remarks", "note", "notes", "memo", "sellerremark",
                                "sellernote", "sellermemo"};
    const std::string normal = NormalTitle(title);
    return ContainsAny(normal, inside) || EqualsAny(normal, exact);
}

bool NamesOtherNumberColumn(std::string_view title) {
    static const Names inside = GbkNames({"订单", "手机", "电话", "序号", "联系方式", "平台单号",
                                          "交易单号", "交易编号", "外部单号", "交易号"});
    static const Names exact = {"orderid", "orderno", "phone", "mobile", "tel", "no.", "#"};
    const std::string normal = NormalTitle(title);
    return ContainsAny(normal, inside) || EqualsAny(normal, exact);
}

bool NamesPhoneColumn(std::string_view title) {
    static const Names inside = GbkNames({"电话", "手机", "联系方式"});
    static const Names exact = {"phone", "mobile", "tel", "telephone", "phonenumber", "mobilephone"};
    const std::string normal = NormalTitle(title);
    return ContainsAny(normal, inside) || EqualsAny(normal, exact);
}

bool NamesCarrierColumn(std::string_view title) {
    static const Names exact = [] {
        Names names = GbkNames({"快递公司", "物流公司", "承运商", "承运公司", "快递", "快递名称",
                                "快递公司名称", "物流公司名称"});
        for (const char* name : {"carrier", "courier", "expresscompany"}) names.emplace_back(name);
        return names;
    }();
    return EqualsAny(NormalTitle(title), exact);
}

bool NamesRecipientColumn(std::string_view title) {
    static const Names inside = GbkNames({"收件人", "收货人", "姓名"});
    static const Names exact = {"recipient", "consignee", "name", "receiver"};
    if (NamesPhoneColumn(title)) return false;
    const std::string normal = NormalTitle(title);
    // "收件人地址" is no name.
    static const Names notName = GbkNames({"地址", "邮编", "省", "城市", "单号"});
    if (ContainsAny(normal, notName)) return false;
    return ContainsAny(normal, inside) || EqualsAny(normal, exact);
}

bool NamesOrderColumn(std::string_view title) {
    static const Names inside = GbkNames({"订单号", "订单编号", "平台单号", "交易单号", "交易编号",
                                          "外部单号", "交易号"});
    static const Names exact = [] {
        Names names = GbkNames({"订单", "订单id"});
        for (const char* name : {"orderid", "orderno", "orderno.", "ordernumber", "order"}) {
            names.emplace_back(name);
        }
        return names;
    }();
    const std::string normal = NormalTitle(title);
    return ContainsAny(normal, inside) || EqualsAny(normal, exact);
}

bool IsTotalsText(std::string_view cleaned) {
    static const Names start = GbkNames({"合计", "总计", "小计", "共计", "总数"});
    if (StartsWithAny(cleaned, start)) return true;
    // 共<digits><unit>
    static const std::string all = text::Gbk("共");
    static const Names units = GbkNames({"单", "件", "个", "票", "条", "行", "包"});
    if (cleaned.substr(0, all.size()) != all) return false;
    std::size_t at = all.size();
    const std::size_t digitsFrom = at;
    while (at < cleaned.size() && IsDigit(cleaned[at])) ++at;
    if (at == digitsFrom) return false;
    return EqualsAny(cleaned.substr(at), units);
}

}  // namespace quillo::numbers
