#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QuilvoRestSDK.h"
#include "api/ErrorTable.h"

namespace {

// Every code macro of the public header, so a code added there without a
// text fails here.
std::vector<std::pair<std::string, int>> headerCodes() {
    std::ifstream in(QUILVO_PUBLIC_HEADER);
    const std::regex define(R"(^#define (QUILVO_(?:OK|ERR_[A-Z_]+)) (\d+))");
    std::vector<std::pair<std::string, int>> codes;
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, match, define)) {
            codes.emplace_back(match[1], std::stoi(match[2]));
        }
    }
    return codes;
}

TEST(ErrorText, EveryLibraryCodeHasItsOwnSentence) {
    auto codes = headerCodes();
    ASSERT_GE(codes.size(), 20u) << "the header's codes were not found";
    std::set<std::string> texts;
    for (const auto &[macro, code] : codes) {
        const ErrorEntry *entry = findLibraryError(code);
        ASSERT_NE(nullptr, entry) << macro;
        EXPECT_EQ(macro, entry->macro);
        EXPECT_EQ(entry->text, errorText(code)) << macro;
        std::string text = errorText(code);
        EXPECT_EQ('.', text.back()) << macro << ": a sentence";
        EXPECT_TRUE(texts.insert(text).second) << macro << " repeats another code's text";
    }
    EXPECT_EQ(codes.size(), libraryErrors().count) << "the table has codes the header lacks";
}

TEST(ErrorText, CategoriesOutsideTheLibrary) {
    struct Case {
        int code;
        std::string expected;
    };
    const Case cases[] = {
        {404, "HTTP status 404 (Not Found) from the server, where only 200 means success."},
        {501, "HTTP status 501 (Billing Failed) from the server, where only 200 means success."},
        {513,
         "HTTP status 513 (Exceed Max Billing Money this Period) from the server, where "
         "only 200 means success."},
        {100, "HTTP status 100 (Continue) from the server, where only 200 means success."},
        {418, kOtherHttpStatusText},
        {599, kOtherHttpStatusText},
        {600, kPlatformCodeText},
        {99, kPlatformCodeText},
        {111104, kPlatformCodeText},
        {172002, kPlatformCodeText},
        {-1, kUnknownCodeText},
        {-172004, kUnknownCodeText},
    };
    for (const Case &c : cases) EXPECT_EQ(c.expected, errorText(c.code)) << c.code;
}

TEST(ErrorText, SameStaticTextFromEveryThread) {
    const int codes[] = {0, 171302, 404, 418, 111104, -5};
    std::vector<const char *> seen[4];
    std::vector<std::thread> threads;
    for (auto &list : seen) {
        threads.emplace_back([&list, &codes] {
            for (int round = 0; round < 1000; ++round) {
                for (int code : codes) list.push_back(errorText(code));
            }
        });
    }
    for (auto &thread : threads) thread.join();
    for (auto &list : seen) EXPECT_EQ(seen[0], list);
}

}  // namespace

TEST(LibraryVersion, IsTheHeadersVersion) {
    const std::string header = std::to_string(QUILVO_VERSION_MAJOR) + "." +
                               std::to_string(QUILVO_VERSION_MINOR) + "." +
                               std::to_string(QUILVO_VERSION_PATCH);
    EXPECT_EQ(header, libraryVersion());
    EXPECT_EQ(libraryVersion(), libraryVersion()) << "one static text";
}
