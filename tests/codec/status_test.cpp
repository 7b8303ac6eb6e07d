// Result<T>: either a value or a failed Status. What callers rely on: a failure keeps its code and
// reason, an ok result gives its value (and can give it up by moving), a "failure" built from an ok
// Status does not pass for a success, and reading the value of a failure stops the program rather
// than handing out nothing.
#include "til/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

Result<std::vector<int>> Digits(int n) {
    if (n < 0) return Status::Failure("negative", StatusCode::Refused);
    std::vector<int> digits;
    do {
        digits.insert(digits.begin(), n % 10);
        n /= 10;
    } while (n > 0);
    return digits;
}

// A local that can only be moved is returned as it is: a reader's picture is never copied.
Result<std::unique_ptr<std::string>> Made(bool ok) {
    auto made = std::make_unique<std::string>("made");
    if (!ok) return Status::Failure("not made");
    return made;
}

TEST(Result, AValueIsOkAndGivesItBack) {
    Result<std::vector<int>> result = Digits(407);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(static_cast<bool>(result));
    EXPECT_EQ(result.code(), StatusCode::Ok);
    EXPECT_EQ(result.reason(), "");
    EXPECT_TRUE(result.status().ok());
    EXPECT_EQ(*result, (std::vector<int>{4, 0, 7}));
    EXPECT_EQ(result->size(), 3u);
    result.value().push_back(1);
    EXPECT_EQ(result.value(), (std::vector<int>{4, 0, 7, 1}));
}

TEST(Result, AFailureKeepsItsCodeAndReasonAndHoldsNoValue) {
    Result<std::vector<int>> result = Digits(-1);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(static_cast<bool>(result));
    EXPECT_EQ(result.code(), StatusCode::Refused);
    EXPECT_EQ(result.reason(), "negative");
    EXPECT_EQ(result.status().code(), StatusCode::Refused);
    Status taken = std::move(result).status();
    EXPECT_EQ(taken.reason(), "negative");
}

TEST(Result, AnOkStatusGivenAsAFailureIsAFailure) {
    Result<int> result = Status::Ok();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code(), StatusCode::Failed);
    EXPECT_FALSE(result.reason().empty());
}

TEST(Result, AFailureWithAnEmptyReasonIsStillAFailure) {
    Result<int> result = Status::Failure("", StatusCode::NoMemory);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code(), StatusCode::NoMemory);
}

TEST(Result, TheValueMovesOut) {
    Result<std::unique_ptr<std::string>> result = std::make_unique<std::string>("kept");
    ASSERT_TRUE(result.ok());
    std::unique_ptr<std::string> taken = result.Take();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, "kept");
    EXPECT_EQ(*result, nullptr);

    Result<std::unique_ptr<std::string>> again = std::make_unique<std::string>("moved");
    std::unique_ptr<std::string> moved = *std::move(again);
    EXPECT_EQ(*moved, "moved");
    Result<std::unique_ptr<std::string>> third = std::make_unique<std::string>("value");
    EXPECT_EQ(*std::move(third).value(), "value");
    EXPECT_EQ(*Made(true).Take(), "made");
    EXPECT_EQ(Made(false).reason(), "not made");
}

// A failure's error number, facts and hint travel with it: through a Result, a copy, a move and
// new words; an ok status takes none of them, so it never reads as a failure of the system's.
TEST(Status, AFailureKeepsItsErrorNumberFactsAndHint) {
    StatusFacts facts;
    facts.fileName = "pal9.spl";
    facts.pixels = 17;
    facts.first = StatusPosition{3, 4};
    const Status missing = Status::SystemFailure("no palette", ENOENT, StatusCode::NoPalette)
                               .WithFacts(facts)
                               .WithHint(StatusHint::GivePaletteFile);
    struct Case {
        const char* what;
        Status status;
    };
    const Case cases[] = {
        {"as made", missing},
        {"through a Result", Result<int>(missing).status()},
        {"moved out of a Result", Result<std::string>(Status(missing)).status()},
        {"in other words", missing.Reworded("the palette is missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.status.ok());
        EXPECT_EQ(c.status.code(), StatusCode::NoPalette);
        EXPECT_EQ(c.status.errorNumber(), ENOENT);
        EXPECT_EQ(c.status.hint(), StatusHint::GivePaletteFile);
        EXPECT_EQ(c.status.facts().fileName, "pal9.spl");
        EXPECT_EQ(c.status.facts().pixels, 17u);
        ASSERT_TRUE(c.status.facts().first.has_value());
        EXPECT_EQ(c.status.facts().first->x, 3u);
        EXPECT_EQ(c.status.facts().first->y, 4u);
    }
    EXPECT_EQ(missing.Reworded("the palette is missing").reason(), "the palette is missing");
    EXPECT_EQ(missing.reason(), "no palette");

    const Status fine =
        Status::Ok().WithErrorNumber(EIO).WithFacts(facts).WithHint(StatusHint::MapToNearest);
    EXPECT_TRUE(fine.ok());
    EXPECT_EQ(fine.errorNumber(), 0);
    EXPECT_EQ(fine.hint(), StatusHint::None);
    EXPECT_EQ(fine.facts().fileName, "");
    EXPECT_EQ(fine.Reworded("words").reason(), "");

    const Status plain = Status::Failure("plain");
    EXPECT_EQ(plain.errorNumber(), 0);
    EXPECT_EQ(plain.hint(), StatusHint::None);
    EXPECT_FALSE(plain.facts().first.has_value());
}

TEST(ResultDeathTest, ReadingTheValueOfAFailureStops) {
    EXPECT_DEATH(
        {
            Result<int> result = Status::Failure("no picture");
            (void)*result;
        },
        "no picture");
    EXPECT_DEATH(
        {
            Result<std::string> result = Status::Failure("none");
            std::string taken = result.Take();
            (void)taken;
        },
        "none");
}

}  // namespace
