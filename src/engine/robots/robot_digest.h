// The markdown of one digest for a group robot: sections (one per kind of
// problem) of parcel lines, cut to what one message may hold. GBK in and out;
// the byte limit is counted in UTF-8, as the robots count it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/robots/group_robot.h"

namespace quillo::engine {

struct DigestLine {
    std::string number;
    std::string customer;  // may be empty
    std::string carrier;
    std::string latest;    // the latest scan's time and text
    std::string age;       // how long, e.g. "30小时"
};

struct DigestSection {
    std::string title;  // e.g. "揽收超时"
    std::vector<DigestLine> lines;
};

// "### heading" and each non-empty section as "**title N单**" with its lines;
// when everything does not fit in `limitBytes` of UTF-8, the lines that do
// not fit are left out and a last line counts them. Empty when no section
// has a line.
std::string DigestMarkdown(std::string_view heading, const std::vector<DigestSection>& sections,
                           std::size_t limitBytes = kRobotMessageBytes);

}  // namespace quillo::engine
