// The shape an answer of the other services must have before any of it is
// read for meaning. A trace list that is not a list (an object counts its
// members, so `data[0]` would be nothing), a state that is neither a text
// nor a number, a trace without a time or a text: such an answer is not a
// parcel's result, whatever its state says, and must never read as signed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/json/json_document.h"
#include "engine/tracking_service.h"

namespace quillo::engine {

// A value that may stand for a state code: absent, null, a text or a number.
bool StateShapeUsable(const JsonDocument& doc, std::string_view path);

// The list at `path`: absent or null (no traces yet), or an array of objects,
// each with a non-empty text at one of `timeKeys` (tried in order) and at
// `textKey`. A member that is there must be a text (or a number, for a time);
// a trace's own state at `stateKey`, when given, must pass StateShapeUsable.
bool TraceListShapeUsable(const JsonDocument& doc, std::string_view path,
                          std::initializer_list<std::string_view> timeKeys,
                          std::string_view textKey, std::string_view stateKey = {});

// Marks `answer` as an unreadable answer: the service's passing trouble, not
// the account's nor the number's, so the run goes on and a stored result stays.
void FailUnreadable(ServiceAnswer& answer, const char* utf8Service);

}  // namespace quillo::engine
