// Composing the path of the file an error line names from make's current directory.
#include "errors/source_path.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zivrel {
namespace {

struct AbsoluteRow {
    const char* name;
    std::string path;
    bool absolute;
};

void PrintTo(const AbsoluteRow& row, std::ostream* os) {
    *os << '\'' << row.path << '\'';
}

class IsAbsolutePathTest : public testing::TestWithParam<AbsoluteRow> {};

TEST_P(IsAbsolutePathTest, Classifies) {
    EXPECT_EQ(IsAbsolutePath(GetParam().path), GetParam().absolute);
}

INSTANTIATE_TEST_SUITE_P(Names, IsAbsolutePathTest, testing::Values(
    AbsoluteRow{"Empty", "", false},
    AbsoluteRow{"Plain", "main.c", false},
    AbsoluteRow{"Parent", R"(..\inc\a.h)", false},
    AbsoluteRow{"RootOfDrive", R"(\x.c)", false},
    AbsoluteRow{"SlashRoot", "/x.c", false},
    AbsoluteRow{"DriveRelative", "C:x.c", false},
    AbsoluteRow{"DriveOnly", "C:", false},
    AbsoluteRow{"DigitDrive", R"(1:\x.c)", false},
    AbsoluteRow{"HighByteDrive", "\xC4:\\x.c", false},
    AbsoluteRow{"Drive", R"(C:\x\main.c)", true},
    AbsoluteRow{"LowerDriveSlash", "c:/x/main.c", true},
    AbsoluteRow{"DriveRoot", R"(Z:\)", true},
    AbsoluteRow{"Share", R"(\\server\share\a.c)", true},
    AbsoluteRow{"SlashShare", "//server/share/a.c", true}),
    [](const testing::TestParamInfo<AbsoluteRow>& info) { return std::string(info.param.name); });

struct ComposeRow {
    const char* name;
    std::string current;
    std::string file;
    std::string expected;
};

void PrintTo(const ComposeRow& row, std::ostream* os) {
    *os << '\'' << row.current << "' + '" << row.file << '\'';
}

class ComposeSourcePathTest : public testing::TestWithParam<ComposeRow> {};

TEST_P(ComposeSourcePathTest, Composes) {
    EXPECT_EQ(ComposeSourcePath(GetParam().current, GetParam().file), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, ComposeSourcePathTest, testing::Values(
    ComposeRow{"AbsoluteAsItStands", R"(C:\p)", R"(C:\x\main.c)", R"(C:\x\main.c)"},
    ComposeRow{"ShareAsItStands", R"(C:\p)", R"(\\srv\s\a.c)", R"(\\srv\s\a.c)"},
    ComposeRow{"Relative", R"(C:\p\src)", "a.c", R"(C:\p\src\a.c)"},
    ComposeRow{"Subdirectory", "Z:/home/user/demo", "src/a.c", R"(Z:/home/user/demo\src/a.c)"},
    ComposeRow{"DriveRootDoubled", R"(C:\)", "a.c", R"(C:\\a.c)"},
    ComposeRow{"Parent", R"(C:\p\src)", R"(..\inc\a.h)", R"(C:\p\inc\a.h)"},
    ComposeRow{"ParentForwardSlashes", "Z:/w/src", "../inc/a.h", R"(Z:/w\inc/a.h)"},
    ComposeRow{"OnlyOneParentStep", R"(C:\p\src)", R"(..\..\x.h)", R"(C:\p\..\x.h)"},
    ComposeRow{"BareParent", R"(C:\p\src)", "..", R"(C:\p\)"},
    ComposeRow{"ParentWithoutSeparatorInDirectory", "src", R"(..\a.c)", R"(src\a.c)"},
    ComposeRow{"CurrentDirectoryDotKept", R"(C:\p)", R"(.\a.c)", R"(C:\p\.\a.c)"}),
    [](const testing::TestParamInfo<ComposeRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zivrel
