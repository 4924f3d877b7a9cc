// Integration tests of the add-in's binding to the host, through the stand-in host and the real DLL:
// the install queries and mask, the "Make" menu item, and the answer to each notification.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host_interface.h"
#include "tests/wine/harness.h"

namespace {

using nlohmann::json;
using zivrel::test::Actions;
using zivrel::test::CallResults;
using zivrel::test::CommandProject;
using zivrel::test::Describe;
using zivrel::test::HostRun;
using zivrel::test::MenuItemsWithId;
using zivrel::test::Queries;
using zivrel::test::RunHost;
using zivrel::test::RunOptions;
namespace hi = zivrel::host;

// The id the stand-in hands out for the add-in's menu item; passed explicitly so that these tests
// and the host agree on it.
constexpr unsigned kMenuId = 40100;
// Ids that are neither the parent item nor the build command. The tests send them to show that the
// add-in leaves such notifications alone.
constexpr unsigned kOtherItem = 10044;
constexpr unsigned kOtherCommand = 10038;
// Passed to the host as its own limit; with the harness's slack of 30000 ms a hanging run is ended
// after 90000 ms.
constexpr int kBuildTimeoutMs = 60000;

using ActionList = std::vector<std::pair<int, int>>;
// What a started build must leave in the report: both actions, in this order, each with argument
// 0. Tests compare the whole list, so an additional or swapped action fails them.
const ActionList kBuildActions = {{hi::service::kActionBeforeBuildFirst, 0},
                                  {hi::service::kActionBeforeBuildSecond, 0}};

// Puts the menu id in front of each test's own arguments, so that kMenuId is the id to look for in
// every report.
std::vector<std::string> HostArgs(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--menu-id", std::to_string(kMenuId)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The value of one --notify argument, "message,wParam" in decimal: Notify(1124, kMenuId) gives
// "1124,40100".
std::string Notify(unsigned message, unsigned long long wparam) {
    return std::to_string(message) + "," + std::to_string(wparam);
}

// A project whose build, should one start, only echoes a word.
json Project(const std::string& type, bool build) {
    json project = CommandProject({.command = "echo hello"});
    // Replaces the "Zivrel3" that CommandProject filled in, which lets BuildRequest try other
    // types.
    project["type"] = type;
    project["selection"] = 0;
    // Decides whether the host itself asks for a build. Only BuildRequest sets it, and then
    // expects an answer for kBuildCommand.
    project["build"] = build;
    return project;
}

// The common way into the host for all tests here: the menu id, then the test's own arguments,
// under the shorter time limit.
HostRun RunBinding(const json& project, const std::vector<std::string>& extra = {}) {
    RunOptions options;
    options.timeout_ms = kBuildTimeoutMs;
    return RunHost(project, HostArgs(extra), options);
}

TEST(HostBinding, InstallQueriesTheHostInOrderAndAnswersTheMask) {
    const HostRun run = RunBinding(Project("Zivrel3", false));
    // An ASSERT, because the report may be null after a failed run and the checks below read from
    // it directly; Describe adds the host's log to the failure.
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    // Compares the complete list, so a missing, repeated or reordered query fails as well.
    EXPECT_EQ(Queries(run.report), (std::vector<unsigned>{hi::kQueryWindowSet, hi::kQueryServiceTable,
                                                          hi::kQueryStateBlock, hi::kQueryMenuId}));
    // The mask has four words; only the first may have bits set, so the add-in must not ask for
    // notifications through the other three.
    EXPECT_EQ(run.report["results"]["mask"], json::array({hi::kNotifyMaskWord, 0, 0, 0}));
    EXPECT_FALSE(run.report["consoleAtStart"].get<bool>())
        << "the host shares a console: the build could not get one of its own";
}

// One way of repeating the menu notification. The test's expectation is the same for each of them,
// so the case holds no expected value.
struct MenusBuiltCase {
    const char* name;
    std::vector<std::string> notifications;  // after the host's own 1128 and 1141
};

// GoogleTest finds this overload through the argument's type and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const MenusBuiltCase& c, std::ostream* out) { *out << c.name; }

class MenusBuilt : public ::testing::TestWithParam<MenusBuiltCase> {};

// The host already sends 1128 once by itself, so "Once" adds nothing and "ThriceForTheSameMenu"
// adds two. The add-in has to notice an item that is already there, yet add it again to a rebuilt
// menu.
TEST_P(MenusBuilt, LeaveExactlyOnePlainMakeItemAtTheEnd) {
    const HostRun run = RunBinding(Project("Zivrel3", false), GetParam().notifications);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);

    for (int result : CallResults(run.report, hi::kNotifyMenusBuilt)) EXPECT_EQ(result, 0);
    const std::vector<json> items = MenuItemsWithId(run.report, kMenuId);
    // Has to stop the test when it fails, since items[0] is read next.
    ASSERT_EQ(items.size(), 1u) << run.report["menu"].dump();
    EXPECT_EQ(items[0]["caption"], "Make");
    EXPECT_TRUE(items[0]["plain"].get<bool>()) << items[0].dump();
    // Appended: the host's own item stays first.
    const json& menu = run.report["menu"];
    // Two items in total, the host's and the add-in's: this also catches an extra item under some
    // other id, which the search by kMenuId would miss.
    ASSERT_EQ(menu.size(), 2u) << menu.dump();
    EXPECT_NE(menu[0]["id"], kMenuId);
    EXPECT_EQ(menu[1]["id"], kMenuId);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    HostBinding, MenusBuilt,
    ::testing::Values(MenusBuiltCase{"Once", {}},
                      MenusBuiltCase{"TwiceForTheSameMenu", {"--notify", "1128,menu"}},
                      MenusBuiltCase{"ThriceForTheSameMenu", {"--notify", "1128,menu", "--notify", "1128,menu"}},
                      // A menu built anew, without the item, gets it again.
                      MenusBuiltCase{"AgainForARebuiltMenu", {"--notify", "1128,menu", "--notify", "1128,rebuilt"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct ItemStateCase {
    const char* name;
    // Written to the project as "projectOpen"; the add-in is expected to follow it when asked
    // about the parent item.
    bool project_open;
    std::vector<std::string> notifications;  // after the host's own 1128 and 1141 for 10043
    // The item's state in the report, after all notifications have been handled.
    bool enabled;
};

void PrintTo(const ItemStateCase& c, std::ostream* out) { *out << c.name; }

class MenuItemState : public ::testing::TestWithParam<ItemStateCase> {};

// The state is read at the end of the run, so each case shows the combined effect of the host's
// own notifications and the ones added to them.
TEST_P(MenuItemState, FollowsTheProjectOpenFlagOnTheParentItemOnly) {
    const ItemStateCase& param = GetParam();
    json project = Project("Zivrel3", false);
    project["projectOpen"] = param.project_open;
    const HostRun run = RunBinding(project, param.notifications);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);

    // The answer is 0 even when the add-in changes its item; the effect shows only in the menu.
    for (int result : CallResults(run.report, hi::kNotifyMenuItemState)) EXPECT_EQ(result, 0);
    const std::vector<json> items = MenuItemsWithId(run.report, kMenuId);
    ASSERT_EQ(items.size(), 1u) << run.report["menu"].dump();
    EXPECT_EQ(items[0]["enabled"].get<bool>(), param.enabled) << items[0].dump();
}

// A menu rebuilt after the host's 1141 holds a fresh item, enabled as appended: only a 1141 for the
// parent item may gray it.
const std::vector<std::string> kRebuiltThenOthers = {"--notify", "1128,rebuilt",
                                                     "--notify", Notify(hi::kNotifyMenuItemState, kOtherItem),
                                                     "--notify", Notify(hi::kNotifyMenuItemState, hi::kBuildCommand)};
// The counterpart of the list above: the project is closed and the menu rebuilt in both cases, and
// only the id in the last notifications differs. A grayed item here can therefore come only from
// the 1141 for the parent item.
const std::vector<std::string> kRebuiltThenParent = {"--notify", "1128,rebuilt", "--notify",
                                                     Notify(hi::kNotifyMenuItemState, hi::kMakeParentItem)};

// clang-format off
INSTANTIATE_TEST_SUITE_P(HostBinding, MenuItemState,
                         ::testing::Values(ItemStateCase{"ProjectOpen", true, {}, true},
                                           ItemStateCase{"ProjectClosed", false, {}, false},
                                           ItemStateCase{"OtherItemsLeaveIt", false, kRebuiltThenOthers, true},
                                           ItemStateCase{"ParentItemGraysIt", false, kRebuiltThenParent, false}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct MenuCommandCase {
    const char* name;
    // Sent as it is, including bits above the low 16. OwnItemWithNotificationCode uses 0x10000 |
    // 40100, which is 105636, and expects a refusal: the whole value must match, not just its low
    // word.
    unsigned long long wparam;
    int result;
    // Whether the two before-build actions are expected in the report.
    bool builds;
};

void PrintTo(const MenuCommandCase& c, std::ostream* out) { *out << c.name; }

class MenuCommand : public ::testing::TestWithParam<MenuCommandCase> {};

// The project is built with "build" false, so any action in the report comes from the menu command
// alone.
TEST_P(MenuCommand, OnlyTheAddinsOwnItemIsHandled) {
    const MenuCommandCase& param = GetParam();
    const HostRun run =
        RunBinding(Project("Zivrel3", false), {"--notify", Notify(hi::kNotifyMenuCommand, param.wparam)});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);

    // The one-element vector also checks that the command was delivered exactly once.
    EXPECT_EQ(CallResults(run.report, hi::kNotifyMenuCommand, param.wparam), (std::vector<int>{param.result}));
    EXPECT_EQ(Actions(run.report), param.builds ? kBuildActions : ActionList{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    HostBinding, MenuCommand,
    ::testing::Values(MenuCommandCase{"OwnItem", kMenuId, 1, true},
                      MenuCommandCase{"OwnItemWithNotificationCode", 0x10000 | kMenuId, 0, false},
                      MenuCommandCase{"AnotherItem", kMenuId + 1, 0, false},
                      MenuCommandCase{"HostBuildCommand", hi::kBuildCommand, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct ProjectTypeCase {
    const char* name;
    // Compared without regard to case and by its beginning: "ZIVREL3" and "zivrel3-test" are
    // taken, while "Zivre" is too short and "Zivrel2" differs in the last character.
    const char* type;
    bool builds;
};

void PrintTo(const ProjectTypeCase& c, std::ostream* out) { *out << c.name; }

class BuildRequest : public ::testing::TestWithParam<ProjectTypeCase> {};

// Each run makes two requests with the same message. The one for kOtherCommand must get 0 even for
// a matching type, and the one for kBuildCommand gets 1 only when the type fits.
TEST_P(BuildRequest, IsTakenForZivrel3ProjectsOnly) {
    const ProjectTypeCase& param = GetParam();
    // A request for another host command comes first: it is never the add-in's, whatever the type.
    const HostRun run =
        RunBinding(Project(param.type, true), {"--notify", Notify(hi::kNotifyCommandRequest, kOtherCommand)});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);

    EXPECT_EQ(CallResults(run.report, hi::kNotifyCommandRequest, kOtherCommand), (std::vector<int>{0}));
    EXPECT_EQ(CallResults(run.report, hi::kNotifyCommandRequest, hi::kBuildCommand),
              (std::vector<int>{param.builds ? 1 : 0}));
    // Also shows that the refused request started nothing: with a matching type there is one pair
    // of actions, not two.
    EXPECT_EQ(Actions(run.report), param.builds ? kBuildActions : ActionList{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(HostBinding, BuildRequest,
                         ::testing::Values(ProjectTypeCase{"Exact", "Zivrel3", true},
                                           ProjectTypeCase{"UpperCase", "ZIVREL3", true},
                                           ProjectTypeCase{"WithSuffix", "zivrel3-test", true},
                                           ProjectTypeCase{"OtherVersion", "Zivrel2", false},
                                           ProjectTypeCase{"Prefix", "Zivre", false},
                                           ProjectTypeCase{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(HostBinding, NotificationsItDoesNotHandleAreAnsweredWithZero) {
    // Messages it did not ask for, with the wParam values that mean something to the ones it did.
    // clang-format off
    const std::vector<std::pair<unsigned, unsigned long long>> others = {
        {1124, kMenuId}, {1126, kMenuId}, {1126, hi::kBuildCommand}, {1127, hi::kMakeParentItem},
        {1129, hi::kBuildCommand}, {1136, hi::kBuildCommand}, {1138, hi::kBuildCommand}, {1140, hi::kMakeParentItem}};
    // clang-format on
    std::vector<std::string> args;
    // All pairs go into a single run, so they also follow one another in the same add-in instance,
    // in the order of the list.
    for (const auto& [message, wparam] : others) {
        args.push_back("--notify");
        args.push_back(Notify(message, wparam));
    }
    const HostRun run = RunBinding(Project("Zivrel3", false), args);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);

    // Results are looked up by message and wParam together, because 1126 is sent twice with
    // different values; each pair must have exactly one answer.
    for (const auto& [message, wparam] : others) {
        EXPECT_EQ(CallResults(run.report, message, wparam), (std::vector<int>{0})) << message << "," << wparam;
    }
    // An answer of 0 is not enough: the unhandled messages must not start a build, even when they
    // carry the build command or the add-in's own id.
    EXPECT_EQ(Actions(run.report), ActionList{});
    // The item added for the host's own 1128 must still be there, and still only once.
    EXPECT_EQ(MenuItemsWithId(run.report, kMenuId).size(), 1u) << run.report["menu"].dump();
}

}  // namespace
