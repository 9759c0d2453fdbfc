// The find box's search: numbers as before, and the customer behind each
// number (recipient, order id, phone tail), every match in turn.
#include "numbers/number_finder.h"

#include <gtest/gtest.h>

#include <vector>

#include "text/gbk_text.h"

namespace quillo::numbers {
namespace {

using text::Gbk;

struct List {
    std::vector<std::string> numbers;
    std::vector<NumberDetails> details;

    NumberFinder::NumberAt NumberAt() const {
        return [this](int row) -> const std::string& { return numbers[static_cast<size_t>(row)]; };
    }
    NumberFinder::DetailsAt DetailsAt() const {
        return [this](int row) -> const NumberDetails* {
            const NumberDetails& d = details[static_cast<size_t>(row)];
            return d.Empty() ? nullptr : &d;
        };
    }
    // The rows a repeated search selects, starting from a new text.
    std::vector<int> Turns(const std::string& wanted, int times, bool withDetails = true) const {
        NumberFinder finder;
        std::vector<int> rows;
        int selected = -1;
        for (int i = 0; i < times; ++i) {
            selected = finder.FindNext(static_cast<int>(numbers.size()), NumberAt(), wanted,
                                       selected, withDetails ? DetailsAt() : nullptr);
            rows.push_back(selected);
        }
        return rows;
    }
};

TEST(NumberFinderTest, FindsByNumberAndByTheCustomerBehindIt) {
    List list;
    list.numbers = {"YT1234567890", "SF5678000111", "JD0000000001", "YT9999999999",
                    "ZT0000000002"};
    list.details = {
        {"", "5678", Gbk("张伟"), "TB-2026-000123"},
        {},
        {"", "1111", Gbk("王伟"), "A-77"},
        {"", "5678", Gbk("李娜"), "TB-2026-000456"},
        {},
    };
    const struct {
        const char* what;
        std::string wanted;
        std::vector<int> turns;
    } cases[] = {
        // A whole number: found first, as ever, and again on the next search.
        {"a whole number", "JD0000000001", {2, 2}},
        {"letter case aside", "yt9999999999", {3, 3}},
        {"part of a recipient's name", Gbk("伟"), {0, 2, 0}},
        {"a whole recipient", Gbk("李娜"), {3, 3}},
        {"a whole order id", "A-77", {2, 2}},
        {"an order id's tail", "000456", {3, 3}},
        {"a phone tail, and a number holding it too", "5678", {0, 1, 3, 0}},
        {"a phone tail alone", "1111", {2, 2}},
        {"nothing", "nobody", {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list.Turns(c.wanted, static_cast<int>(c.turns.size())), c.turns);
    }
    // Without details the search is the number search alone.
    EXPECT_EQ(list.Turns(Gbk("伟"), 1, false), std::vector<int>{-1});
    EXPECT_EQ(list.Turns("5678", 3, false), (std::vector<int>{0, 1, 0}));
}

TEST(NumberFinderTest, WhatMatchesTheCustomer) {
    const NumberDetails d{"", "0012", Gbk("欧阳娜娜"), "ORDER-0001"};
    EXPECT_TRUE(NumberFinder::DetailsMatch(d, Gbk("阳娜")));
    EXPECT_TRUE(NumberFinder::DetailsMatch(d, "order-0001"));
    EXPECT_TRUE(NumberFinder::DetailsMatch(d, "0001"));
    EXPECT_FALSE(NumberFinder::DetailsMatch(d, "001"));  // a tail is 4 characters at least
    EXPECT_TRUE(NumberFinder::DetailsMatch(d, "0012"));
    EXPECT_FALSE(NumberFinder::DetailsMatch(d, "012"));  // a phone tail is 4 digits
    EXPECT_FALSE(NumberFinder::DetailsMatch(d, ""));
    EXPECT_FALSE(NumberFinder::DetailsMatch(NumberDetails{}, "0012"));
}

}  // namespace
}  // namespace quillo::numbers
