// Composing the path of the file an error line names from make's current directory.
#include "errors/source_path.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace zivrel {
namespace {

// The suite's name generator turns name into the last part of the test's name, so it must be
// unique within the table and hold only letters, digits or underscores. Googletest rejects the
// suite otherwise.
struct AbsoluteRow {
    const char* name;
    std::string path;
    bool absolute;
};

// Googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the row type. The quotes make an empty path visible in a failure message.
void PrintTo(const AbsoluteRow& row, std::ostream* os) { *os << '\'' << row.path << '\''; }

class IsAbsolutePathTest : public testing::TestWithParam<AbsoluteRow> {};

// A path counts as absolute with a letter, a colon and a separator, or with two leading
// separators; either slash will do. "C:x.c" fails for want of the separator, since it still
// depends on the drive's own current directory, and "\x.c" fails because it names no drive.
TEST_P(IsAbsolutePathTest, Classifies) { EXPECT_EQ(IsAbsolutePath(GetParam().path), GetParam().absolute); }

// clang-format off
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
// clang-format on

struct ComposeRow {
    const char* name;
    // Not necessarily absolute: some rows pass plain "src".
    std::string current;
    std::string file;
    // Slashes within the two inputs keep their direction; only the joint is a backslash.
    // "Z:/home/user/demo" with "src/a.c" therefore gives mixed separators, and "C:\", which
    // already ends in one, gives a doubled one.
    std::string expected;
};

void PrintTo(const ComposeRow& row, std::ostream* os) { *os << '\'' << row.current << "' + '" << row.file << '\''; }

class ComposeSourcePathTest : public testing::TestWithParam<ComposeRow> {};

TEST_P(ComposeSourcePathTest, Composes) {
    // One leading parent step is resolved in the text, and a second is left in the path. For
    // "C:\p\src" and "..\..\x.h", the first step removes "src" and the remaining "..\x.h" is
    // joined to "C:\p", giving "C:\p\..\x.h". A leading ".\" is not resolved at all.
    EXPECT_EQ(ComposeSourcePath(GetParam().current, GetParam().file), GetParam().expected);
}

// clang-format off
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
    ComposeRow{"CurrentDirectoryDotKept", R"(C:\p)", R"(.\a.c)", R"(C:\p\.\a.c)"},
    // One leading separator: the root of the current directory's drive, not a folder below it.
    ComposeRow{"RootRelative", R"(C:\p\src)", R"(\proj\six.c)", R"(C:\proj\six.c)"},
    ComposeRow{"RootRelativeSlash", "Z:/home/user", "/proj/six.c", "Z:/proj/six.c"},
    ComposeRow{"RootRelativeOnShare", R"(\\srv\s\p\src)", R"(\x.c)", R"(\\srv\s\x.c)"},
    ComposeRow{"RootRelativeOnShareRoot", R"(\\srv\s)", R"(\x.c)", R"(\\srv\s\x.c)"},
    ComposeRow{"RootRelativeWithoutDrive", "src", R"(\x.c)", R"(\x.c)"},
    ComposeRow{"BareSeparator", R"(C:\p)", R"(\)", R"(C:\)"}),
    [](const testing::TestParamInfo<ComposeRow>& info) { return std::string(info.param.name); });
// clang-format on

struct MapRow {
    const char* name;
    std::string path;
    // One bit for each drive letter, with A in bit 0. A set bit lets a "/x/..." path be read as
    // that drive.
    std::uint32_t drives;
    std::string expected;
};

// The mask prints in decimal, so drive C alone shows as 4.
void PrintTo(const MapRow& row, std::ostream* os) { *os << '\'' << row.path << "' drives " << row.drives; }

class MapPosixDrivePathTest : public testing::TestWithParam<MapRow> {};

TEST_P(MapPosixDrivePathTest, Maps) {
    // The short form "/c/work" is mapped only if its drive's bit is set, because "/c" could also
    // be an ordinary directory. The "/cygdrive/c" form states its meaning and is mapped even with
    // a mask of 0. A mapped path gets an upper-case letter and backslashes, and a bare drive gets
    // its root separator. Anything else comes back unchanged, slashes included.
    EXPECT_EQ(MapPosixDrivePath(GetParam().path, GetParam().drives), GetParam().expected);
}

// The shift is the letter's distance from A: C - A = 2, Z - A = 25.
constexpr std::uint32_t kDriveC = 1u << 2;
constexpr std::uint32_t kDriveZ = 1u << 25;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, MapPosixDrivePathTest, testing::Values(
    MapRow{"Msys", "/c/work/app/sub", kDriveC, R"(C:\work\app\sub)"},
    MapRow{"MsysUpperLetter", "/C/work", kDriveC, R"(C:\work)"},
    MapRow{"MsysFile", "/c/work/main.c", kDriveC | kDriveZ, R"(C:\work\main.c)"},
    MapRow{"MsysDriveRoot", "/c", kDriveC, R"(C:\)"},
    MapRow{"MsysDriveRootSlash", "/c/", kDriveC, R"(C:\)"},
    MapRow{"MsysDriveMissing", "/c/work", kDriveZ, "/c/work"},
    MapRow{"MsysLastDrive", "/z/tmp", kDriveZ, R"(Z:\tmp)"},
    MapRow{"MsysTwoLetters", "/cd/work", kDriveC, "/cd/work"},
    MapRow{"MsysDigit", "/1/work", 0xFFFFFFFFu, "/1/work"},
    MapRow{"Cygwin", "/cygdrive/c/work/app", 0, R"(C:\work\app)"},
    MapRow{"CygwinRoot", "/cygdrive/d", 0, R"(D:\)"},
    MapRow{"CygwinUpperCase", "/CYGDRIVE/c/x", 0, R"(C:\x)"},
    MapRow{"CygwinNoLetter", "/cygdrive/", kDriveC, "/cygdrive/"},
    MapRow{"CygwinTwoLetters", "/cygdrive/cc/x", kDriveC, "/cygdrive/cc/x"},
    MapRow{"Share", "//c/work", kDriveC, "//c/work"},
    MapRow{"Backslash", R"(\c\work)", kDriveC, R"(\c\work)"},
    MapRow{"WindowsPath", "C:/work", kDriveC, "C:/work"},
    MapRow{"Relative", "c/work", kDriveC, "c/work"},
    MapRow{"LinuxPath", "/home/user", 0xFFFFFFFFu, "/home/user"},
    MapRow{"Empty", "", kDriveC, ""},
    MapRow{"Slash", "/", kDriveC, "/"}),
    [](const testing::TestParamInfo<MapRow>& info) { return std::string(info.param.name); });
// clang-format on

struct PrefixRow {
    const char* name;
    std::string path;
    std::string expected;
};

void PrintTo(const PrefixRow& row, std::ostream* os) { *os << '\'' << row.path << '\''; }

class WithoutLongPathPrefixTest : public testing::TestWithParam<PrefixRow> {};

// The prefix goes only if what follows can stand alone: a drive path, or UNC, whose "\\?\UNC\"
// becomes the two backslashes of a share. "Volume{1b3b}\x.c" would turn into a relative name
// without its prefix, so that row keeps it.
TEST_P(WithoutLongPathPrefixTest, Drops) { EXPECT_EQ(WithoutLongPathPrefix(GetParam().path), GetParam().expected); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, WithoutLongPathPrefixTest, testing::Values(
    PrefixRow{"Drive", R"(\\?\C:\p\main.c)", R"(C:\p\main.c)"},
    PrefixRow{"DriveForwardSlashes", R"(\\?\C:/p/main.c)", "C:/p/main.c"},
    PrefixRow{"Unc", R"(\\?\UNC\srv\s\x)", R"(\\srv\s\x)"},
    PrefixRow{"UncLowerCase", R"(\\?\unc\srv\s\x)", R"(\\srv\s\x)"},
    PrefixRow{"PrefixAlone", R"(\\?\)", R"(\\?\)"},
    PrefixRow{"Volume", R"(\\?\Volume{1b3b}\x.c)", R"(\\?\Volume{1b3b}\x.c)"},
    PrefixRow{"DeviceNamespace", R"(\\.\C:\x.c)", R"(\\.\C:\x.c)"},
    PrefixRow{"Share", R"(\\srv\s\x.c)", R"(\\srv\s\x.c)"},
    PrefixRow{"PrefixLaterInName", R"(a\\?\C:\x.c)", R"(a\\?\C:\x.c)"},
    PrefixRow{"Relative", "main.c", "main.c"}),
    [](const testing::TestParamInfo<PrefixRow>& info) { return std::string(info.param.name); });
// clang-format on

TEST(IsRootRelative, OneLeadingSeparatorOnly) {
    EXPECT_TRUE(IsRootRelative(R"(\proj\six.c)"));
    EXPECT_TRUE(IsRootRelative("/proj/six.c"));
    // A separator with nothing after it is still the root.
    EXPECT_TRUE(IsRootRelative("/"));
    // Two separators begin a share, which IsAbsolutePath accepts instead, so a path is never both.
    EXPECT_FALSE(IsRootRelative(R"(\\srv\s)"));
    EXPECT_FALSE(IsRootRelative("//srv/s"));
    EXPECT_FALSE(IsRootRelative("C:/x"));
    EXPECT_FALSE(IsRootRelative("x.c"));
    // There is no first character to examine here, and the answer must be false.
    EXPECT_FALSE(IsRootRelative(""));
}

}  // namespace
}  // namespace zivrel
