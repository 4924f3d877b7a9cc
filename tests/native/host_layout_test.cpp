// The host's side of the interface, pinned. The add-in and the stand-in host read the same header, so an
// offset mistyped there would pass every test that runs them together; this table writes the numbers
// the host is known to use out by hand, and the header must agree with each of them.
#include "host/host_interface.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace zivrel {
namespace {

namespace ws = host::window_set;
namespace sb = host::state_block;
namespace svc = host::service;
namespace tab = host::tab_record;
namespace ed = host::editor;

struct Pinned {
    const char* name;
    unsigned long long header;  // the header's value
    unsigned long long host;    // the host's number, written out
};

std::ostream& operator<<(std::ostream& os, const Pinned& p) { return os << p.name; }

class HostLayout : public testing::TestWithParam<Pinned> {};

TEST_P(HostLayout, HeaderAgreesWithTheHost) { EXPECT_EQ(GetParam().header, GetParam().host) << GetParam().name; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Numbers, HostLayout,
    testing::Values(
        // Install queries and notifications.
        Pinned{"QueryWindowSet", host::kQueryWindowSet, 1074}, Pinned{"QueryServiceTable", host::kQueryServiceTable, 1075},
        Pinned{"QueryStateBlock", host::kQueryStateBlock, 1076}, Pinned{"QueryMenuId", host::kQueryMenuId, 1077},
        Pinned{"NotifyMenuCommand", host::kNotifyMenuCommand, 1125}, Pinned{"NotifyMenusBuilt", host::kNotifyMenusBuilt, 1128},
        Pinned{"NotifyCommandRequest", host::kNotifyCommandRequest, 1137},
        Pinned{"NotifyMenuItemState", host::kNotifyMenuItemState, 1141},
        Pinned{"NotifyMaskWord", host::kNotifyMaskWord, 139282},
        Pinned{"BuildCommand", host::kBuildCommand, 10037}, Pinned{"MakeParentItem", host::kMakeParentItem, 10043},
        // Block sizes.
        Pinned{"WindowSetSize", host::kWindowSetSize, 256}, Pinned{"ServiceTableSize", host::kServiceTableSize, 44},
        Pinned{"StateBlockSize", host::kStateBlockSize, 76612},
        // The window set.
        Pinned{"MdiClient", ws::kMdiClient, 8}, Pinned{"ActiveChild", ws::kActiveChild, 12},
        Pinned{"ActiveEdit", ws::kActiveEdit, 16}, Pinned{"MainMenu", ws::kMainMenu, 20},
        Pinned{"FileNoticeFirst", ws::kFileNoticeFirst, 60}, Pinned{"FileNoticeSecond", ws::kFileNoticeSecond, 64},
        Pinned{"Output", ws::kOutput, 84}, Pinned{"FileTabs", ws::kFileTabs, 96}, Pinned{"BuildType", ws::kBuildType, 112},
        // The service table: entries by number, eleven 32-bit addresses.
        Pinned{"OpenFile", svc::kOpenFile, 0}, Pinned{"OutputFirst", svc::kOutputFirst, 1},
        Pinned{"OutputSecond", svc::kOutputSecond, 2}, Pinned{"OutputAppend", svc::kOutputAppend, 3},
        Pinned{"Action", svc::kAction, 10}, Pinned{"EntryCount", svc::kEntryCount, 11},
        Pinned{"EntryCountTimesFour", svc::kEntryCount * 4ull, 44},
        Pinned{"ActionBeforeBuildFirst", svc::kActionBeforeBuildFirst, 13},
        Pinned{"ActionBeforeBuildSecond", svc::kActionBeforeBuildSecond, 4},
        // The state block.
        Pinned{"ArgsText", sb::kArgsText, 280}, Pinned{"ProjectType", sb::kProjectType, 2356},
        Pinned{"ActiveFile", sb::kActiveFile, 2392}, Pinned{"ProjectOpen", sb::kProjectOpen, 2912},
        Pinned{"ActiveFileSet", sb::kActiveFileSet, 2920}, Pinned{"ToolPrefix", sb::kToolPrefix, 31252},
        Pinned{"BuildOptions", sb::kBuildOptions, 32692}, Pinned{"BuildOptionSize", sb::kBuildOptionSize, 768},
        Pinned{"OptionCommand", sb::kOptionCommand, 0}, Pinned{"OptionOutput", sb::kOptionOutput, 128},
        Pinned{"RunGate", sb::kRunGate, 56980}, Pinned{"MainFile", sb::kMainFile, 57108},
        Pinned{"ErrorCount", sb::kErrorCount, 75464}, Pinned{"MarkerList", sb::kMarkerList, 75468},
        Pinned{"MarkerListMax", sb::kMarkerListMax, 255}, Pinned{"ErrorPattern", sb::kErrorPattern, 76496},
        Pinned{"ErrorPatternCapacity", sb::kErrorPatternCapacity, 116},
        // The record behind each file tab.
        Pinned{"TabMdiChild", tab::kMdiChild, 0}, Pinned{"TabEdit", tab::kEdit, 4}, Pinned{"TabPath", tab::kPath, 12},
        // The editor control's line-link messages and the values sent with them.
        Pinned{"SetMark", ed::kSetMark, 2031}, Pinned{"SetOutputLink", ed::kSetOutputLink, 2068},
        Pinned{"TakeLink", ed::kTakeLink, 2069}, Pinned{"SetSourceLink", ed::kSetSourceLink, 2102},
        Pinned{"GetLink", ed::kGetLink, 2103}, Pinned{"SetFlag", ed::kSetFlag, 2106},
        Pinned{"ErrorMark", ed::kErrorMark, 6}, Pinned{"ErrorFlag", ed::kErrorFlag, 1},
        Pinned{"FileActivatedNotice", host::kFileActivatedNotice, 1031},
        Pinned{"ProjectFileActivatedNotice", host::kProjectFileActivatedNotice, 1033}),
    [](const testing::TestParamInfo<Pinned>& info) { return std::string(info.param.name); });
// clang-format on

// The fields the add-in reads lie inside the block, in the host's order, none overlapping the next.
TEST(HostLayout, StateBlockFieldsFitTheirBlockInOrder) {
    const std::size_t fields[] = {sb::kArgsText,   sb::kProjectType,  sb::kActiveFile,  sb::kProjectOpen,
                                  sb::kToolPrefix, sb::kBuildOptions, sb::kRunGate,     sb::kMainFile,
                                  sb::kErrorCount, sb::kMarkerList,   sb::kErrorPattern};
    for (std::size_t i = 1; i < std::size(fields); ++i) EXPECT_LT(fields[i - 1], fields[i]) << "field " << i;
    EXPECT_LE(sb::kMarkerList + 4 * (sb::kMarkerListMax + 1), sb::kErrorPattern);
    EXPECT_LE(sb::kErrorPattern + sb::kErrorPatternCapacity, host::kStateBlockSize);
    EXPECT_LE(sb::kBuildOptions + sb::kBuildOptionSize * static_cast<std::size_t>(sb::kBuildOptionCount), sb::kRunGate);
    EXPECT_LE(ws::kBuildType + 4, host::kWindowSetSize);
}

// Bit n of the mask's first word asks for notification 1124 + n: exactly the four the add-in handles.
TEST(HostLayout, TheMaskAsksForTheFourNotifications) {
    std::vector<unsigned> asked;
    for (unsigned n = 0; n < 32; ++n) {
        if ((host::kNotifyMaskWord >> n) & 1u) asked.push_back(1124 + n);
    }
    EXPECT_EQ(asked, (std::vector<unsigned>{1125, 1128, 1137, 1141}));
}

}  // namespace
}  // namespace zivrel
