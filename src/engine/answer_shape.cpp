/*
 * Looks up values by path string in a parsed answer to decide whether its state and trace list can
 * be read, and turns an unreadable answer into a plain failure. The two checks change nothing; one
 * bad trace rejects the whole list.
 */
#include "engine/answer_shape.h"

#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using Kind = JsonDocument::Kind;

bool Absent(Kind kind) { return kind == Kind::Nothing || kind == Kind::Null; }

}  // namespace

bool StateShapeUsable(const JsonDocument& doc, std::string_view path) {
    const Kind kind = doc.kind(path);
    return Absent(kind) || kind == Kind::String || kind == Kind::Number;
}

bool TraceListShapeUsable(const JsonDocument& doc, std::string_view path,
                          std::initializer_list<std::string_view> timeKeys,
                          std::string_view textKey, std::string_view stateKey) {
    const Kind list = doc.kind(path);
    if (Absent(list)) return true;
    if (list != Kind::Array) return false;
    const int count = doc.count(path);
    std::string at;
    // An empty array passes, as no element is there to fail.
    for (int i = 0; i < count; ++i) {
        // Rebuilt for each element: path "data" and i = 2 give "data[2]".
        at.assign(path);
        at += '[';
        at += std::to_string(i);
        at += ']';
        if (doc.kind(at) != Kind::Object) return false;
        bool timed = false;
        for (const std::string_view key : timeKeys) {
            const std::string member = at + '.' + std::string(key);
            const Kind kind = doc.kind(member);
            if (Absent(kind)) continue;
            // A wrong kind rejects the list even if a later key holds a usable time.
            if (kind != Kind::String && kind != Kind::Number) return false;
            // Empty text falls through to the next key; after the first non-empty one, later keys
            // go unchecked.
            if (!doc.getText(member).empty()) {
                timed = true;
                break;
            }
        }
        const std::string text = at + '.' + std::string(textKey);
        if (!timed || doc.kind(text) != Kind::String || doc.getText(text).empty()) return false;
        if (!stateKey.empty() && !StateShapeUsable(doc, at + '.' + std::string(stateKey))) {
            return false;
        }
    }
    return true;
}

void FailUnreadable(ServiceAnswer& answer, const char* utf8Service) {
    answer.failure = FailureOwner::Passing;
    answer.problem = NumberProblem::None;
    answer.reason = text::Gbk(utf8Service) + text::Gbk("返回的结果无法读取（格式不对），稍后再查");
    // Drops whatever was already read, so no partial result accompanies the failure.
    answer.traces.clear();
    answer.state.clear();
    answer.fallbackState.clear();
    answer.carrierCode.clear();
}

}  // namespace quillo::engine
