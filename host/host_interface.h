// What the host lends the add-in: message numbers, block sizes and the byte offsets of the fields we use.
// Portable: the stand-in host and the native tests include it too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zivrel::host {

// Install queries, sent to the host's main window with wParam and lParam 0.
inline constexpr unsigned kQueryWindowSet = 1074;
inline constexpr unsigned kQueryServiceTable = 1075;
inline constexpr unsigned kQueryStateBlock = 1076;
inline constexpr unsigned kQueryMenuId = 1077;

// Notifications passed to AddinProc.
inline constexpr unsigned kNotifyMenuCommand = 1125;
inline constexpr unsigned kNotifyMenusBuilt = 1128;
inline constexpr unsigned kNotifyCommandRequest = 1137;
inline constexpr unsigned kNotifyMenuItemState = 1141;

// Host command and menu item ids.
inline constexpr unsigned kBuildCommand = 10037;
inline constexpr unsigned kMakeParentItem = 10043;

// The first word of the mask returned by InstallAddin: bit n asks for notification 1124 + n.
inline constexpr std::uint32_t kNotifyMaskWord = 0x22012;

inline constexpr std::size_t kWindowSetSize = 256;
inline constexpr std::size_t kServiceTableSize = 44;
inline constexpr std::size_t kStateBlockSize = 76612;

// HostWindowSet: 32-bit window and menu handles at these byte offsets.
namespace window_set {
inline constexpr std::size_t kMdiClient = 8;
inline constexpr std::size_t kActiveChild = 12;
inline constexpr std::size_t kActiveEdit = 16;
inline constexpr std::size_t kMainMenu = 20;
inline constexpr std::size_t kFileNoticeFirst = 60;   // told 1031 (0, path) of a newly activated file
inline constexpr std::size_t kFileNoticeSecond = 64;  // told 1033 (0, path) when a project is open
inline constexpr std::size_t kOutput = 84;
inline constexpr std::size_t kFileTabs = 96;
inline constexpr std::size_t kBuildType = 112;
}  // namespace window_set

// HostServiceTable: procedure addresses, by entry number.
namespace service {
inline constexpr int kOpenFile = 0;      // (path, 0)
inline constexpr int kOutputFirst = 1;   // (0)
inline constexpr int kOutputSecond = 2;  // (1)
inline constexpr int kOutputAppend = 3;  // (text)
inline constexpr int kAction = 10;       // (action, 0)
inline constexpr int kEntryCount = 11;
inline constexpr int kActionBeforeBuildFirst = 13;
inline constexpr int kActionBeforeBuildSecond = 4;
}  // namespace service

// HostStateBlock: fields at these byte offsets. Text fields are zero-terminated; the capacity of
// each is the distance to the next field we know of, which bounds every read.
namespace state_block {
inline constexpr std::size_t kArgsText = 280;
inline constexpr std::size_t kArgsTextCapacity = 2356 - 280;
inline constexpr std::size_t kProjectType = 2356;
inline constexpr std::size_t kProjectTypeCapacity = 2392 - 2356;
inline constexpr std::size_t kActiveFile = 2392;
inline constexpr std::size_t kActiveFileCapacity = 2912 - 2392;
inline constexpr std::size_t kProjectOpen = 2912;
inline constexpr std::size_t kActiveFileSet = 2920;
inline constexpr std::size_t kToolPrefix = 31252;
inline constexpr std::size_t kToolPrefixCapacity = 32692 - 31252;
inline constexpr std::size_t kBuildOptions = 32692;
inline constexpr std::size_t kBuildOptionSize = 768;
inline constexpr std::size_t kOptionCommand = 0;
inline constexpr std::size_t kOptionCommandCapacity = 128;
inline constexpr std::size_t kOptionOutput = 128;
inline constexpr std::size_t kOptionOutputCapacity = 768 - 128;
// Whole entries between the option table and the next field.
inline constexpr int kBuildOptionCount = (56980 - 32692) / 768;
inline constexpr std::size_t kRunGate = 56980;
inline constexpr std::size_t kMainFile = 57108;
inline constexpr std::size_t kMainFileCapacity = 75464 - 57108;
inline constexpr std::size_t kErrorCount = 75464;
inline constexpr std::size_t kMarkerList = 75468;
inline constexpr int kMarkerListMax = 255;  // ids, followed by a 0 entry
inline constexpr std::size_t kErrorPattern = 76496;
inline constexpr std::size_t kErrorPatternCapacity = 116;
}  // namespace state_block

// The record behind each tab of the host's file tabs (the tab item's parameter points at it).
namespace tab_record {
inline constexpr std::size_t kMdiChild = 0;
inline constexpr std::size_t kEdit = 4;
inline constexpr std::size_t kPath = 12;
inline constexpr std::size_t kPathCapacity = 260;
}  // namespace tab_record

// Messages the host's editor control understands, beyond the standard edit messages.
namespace editor {
inline constexpr unsigned kSetMark = 2031;        // (line, mark number)
inline constexpr unsigned kSetOutputLink = 2068;  // (line, link id)
inline constexpr unsigned kTakeLink = 2069;       // (line, 0) -> the line's link id, made fresh when it has none
inline constexpr unsigned kSetSourceLink = 2102;  // (line, link id)
inline constexpr unsigned kGetLink = 2103;        // (line, 0) -> link id, 0 when none
inline constexpr unsigned kSetFlag = 2106;        // (line, flag)
inline constexpr int kErrorMark = 6;
inline constexpr int kErrorFlag = 1;
inline constexpr int kCodeEditorId = 1;  // control id of editors that take marks
}  // namespace editor

// Messages to the two windows told of a newly activated file.
inline constexpr unsigned kFileActivatedNotice = 1031;
inline constexpr unsigned kProjectFileActivatedNotice = 1033;

}  // namespace zivrel::host
