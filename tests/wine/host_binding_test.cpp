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
constexpr unsigned kOtherItem = 10044;
constexpr unsigned kOtherCommand = 10038;
constexpr int kBuildTimeoutMs = 60000;

using ActionList = std::vector<std::pair<int, int>>;
const ActionList kBuildActions = {{hi::service::kActionBeforeBuildFirst, 0},
                                  {hi::service::kActionBeforeBuildSecond, 0}};

std::vector<std::string> HostArgs(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--menu-id", std::to_string(kMenuId)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::string Notify(unsigned message, unsigned long long wparam) {
    return std::to_string(message) + "," + std::to_string(wparam);
}

// A project whose build, should one start, only echoes a word.
json Project(const std::string& type, bool build) {
    return {{"type", type},
            {"toolPrefix", "cmd /k"},
            {"buildOptions", json::array({{{"command", "echo hello"}, {"output", ""}}})},
            {"selection", 0},
            {"build", build}};
}

HostRun RunBinding(const json& project, const std::vector<std::string>& extra = {}) {
    RunOptions options;
    options.timeoutMs = kBuildTimeoutMs;
    return RunHost(project, HostArgs(extra), options);
}

TEST(HostBinding, InstallQueriesTheHostInOrderAndAnswersTheMask) {
    const HostRun run = RunBinding(Project("Zivrel3", false));
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(Queries(run.report), (std::vector<unsigned>{hi::kQueryWindowSet, hi::kQueryServiceTable,
                                                          hi::kQueryStateBlock, hi::kQueryMenuId}));
    EXPECT_EQ(run.report["results"]["mask"], json::array({hi::kNotifyMaskWord, 0, 0, 0}));
    EXPECT_FALSE(run.report["consoleAtStart"].get<bool>())
        << "the host shares a console: the build could not get one of its own";
}

TEST(HostBinding, EveryMenusBuiltNotificationAppendsOnePlainMakeItem) {
    // The host sends one 1128 itself; a second comes from the command line.
    const HostRun run = RunBinding(Project("Zivrel3", false), {"--notify", "1128,menu"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);

    EXPECT_EQ(CallResults(run.report, hi::kNotifyMenusBuilt), (std::vector<int>{0, 0}));
    const std::vector<json> items = MenuItemsWithId(run.report, kMenuId);
    ASSERT_EQ(items.size(), 2u) << run.report["menu"].dump();
    for (const json& item : items) {
        EXPECT_EQ(item["caption"], "Make");
        EXPECT_TRUE(item["plain"].get<bool>()) << item.dump();
    }
    // Appended: the host's own item stays first.
    const json& menu = run.report["menu"];
    ASSERT_EQ(menu.size(), 3u) << menu.dump();
    EXPECT_NE(menu[0]["id"], kMenuId);
    EXPECT_EQ(menu[2]["id"], kMenuId);
}

struct ItemStateCase {
    const char* name;
    bool project_open;
};

void PrintTo(const ItemStateCase& c, std::ostream* out) { *out << c.name; }

class MenuItemState : public ::testing::TestWithParam<ItemStateCase> {};

TEST_P(MenuItemState, FollowsTheProjectOpenFlagOnTheParentItemOnly) {
    const ItemStateCase& param = GetParam();
    json project = Project("Zivrel3", false);
    project["projectOpen"] = param.project_open;
    // After the host's 1128 and 1141 for 10043: a second item, then 1141 for items that are not
    // the parent, which must leave the second item as it was appended (enabled).
    const std::vector<std::string> notifications = {
        "--notify", "1128,menu",
        "--notify", Notify(hi::kNotifyMenuItemState, kOtherItem),
        "--notify", Notify(hi::kNotifyMenuItemState, hi::kBuildCommand)};
    const HostRun run = RunBinding(project, notifications);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);

    EXPECT_EQ(CallResults(run.report, hi::kNotifyMenuItemState), (std::vector<int>{0, 0, 0}));
    const std::vector<json> items = MenuItemsWithId(run.report, kMenuId);
    ASSERT_EQ(items.size(), 2u) << run.report["menu"].dump();
    EXPECT_EQ(items[0]["enabled"].get<bool>(), param.project_open) << items[0].dump();
    EXPECT_TRUE(items[1]["enabled"].get<bool>()) << "1141 for another item changed the Make item";
}

INSTANTIATE_TEST_SUITE_P(HostBinding, MenuItemState,
                         ::testing::Values(ItemStateCase{"ProjectOpen", true}, ItemStateCase{"ProjectClosed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MenuCommandCase {
    const char* name;
    unsigned long long wparam;
    int result;
    bool builds;
};

void PrintTo(const MenuCommandCase& c, std::ostream* out) { *out << c.name; }

class MenuCommand : public ::testing::TestWithParam<MenuCommandCase> {};

TEST_P(MenuCommand, OnlyTheAddinsOwnItemIsHandled) {
    const MenuCommandCase& param = GetParam();
    const HostRun run =
        RunBinding(Project("Zivrel3", false), {"--notify", Notify(hi::kNotifyMenuCommand, param.wparam)});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);

    EXPECT_EQ(CallResults(run.report, hi::kNotifyMenuCommand, param.wparam), (std::vector<int>{param.result}));
    EXPECT_EQ(Actions(run.report), param.builds ? kBuildActions : ActionList{});
}

INSTANTIATE_TEST_SUITE_P(
    HostBinding, MenuCommand,
    ::testing::Values(MenuCommandCase{"OwnItem", kMenuId, 1, true},
                      MenuCommandCase{"OwnItemWithNotificationCode", 0x10000 | kMenuId, 0, false},
                      MenuCommandCase{"AnotherItem", kMenuId + 1, 0, false},
                      MenuCommandCase{"HostBuildCommand", hi::kBuildCommand, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProjectTypeCase {
    const char* name;
    const char* type;
    bool builds;
};

void PrintTo(const ProjectTypeCase& c, std::ostream* out) { *out << c.name; }

class BuildRequest : public ::testing::TestWithParam<ProjectTypeCase> {};

TEST_P(BuildRequest, IsTakenForZivrel3ProjectsOnly) {
    const ProjectTypeCase& param = GetParam();
    // A request for another host command comes first: it is never the add-in's, whatever the type.
    const HostRun run =
        RunBinding(Project(param.type, true), {"--notify", Notify(hi::kNotifyCommandRequest, kOtherCommand)});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);

    EXPECT_EQ(CallResults(run.report, hi::kNotifyCommandRequest, kOtherCommand), (std::vector<int>{0}));
    EXPECT_EQ(CallResults(run.report, hi::kNotifyCommandRequest, hi::kBuildCommand),
              (std::vector<int>{param.builds ? 1 : 0}));
    EXPECT_EQ(Actions(run.report), param.builds ? kBuildActions : ActionList{});
}

INSTANTIATE_TEST_SUITE_P(HostBinding, BuildRequest,
                         ::testing::Values(ProjectTypeCase{"Exact", "Zivrel3", true},
                                           ProjectTypeCase{"UpperCase", "ZIVREL3", true},
                                           ProjectTypeCase{"WithSuffix", "zivrel3-test", true},
                                           ProjectTypeCase{"OtherVersion", "Zivrel2", false},
                                           ProjectTypeCase{"Prefix", "Zivre", false},
                                           ProjectTypeCase{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostBinding, NotificationsItDoesNotHandleAreAnsweredWithZero) {
    // Messages it did not ask for, with the wParam values that mean something to the ones it did.
    const std::vector<std::pair<unsigned, unsigned long long>> others = {
        {1124, kMenuId}, {1126, kMenuId}, {1126, hi::kBuildCommand}, {1127, hi::kMakeParentItem},
        {1129, hi::kBuildCommand}, {1136, hi::kBuildCommand}, {1138, hi::kBuildCommand}, {1140, hi::kMakeParentItem}};
    std::vector<std::string> args;
    for (const auto& [message, wparam] : others) {
        args.push_back("--notify");
        args.push_back(Notify(message, wparam));
    }
    const HostRun run = RunBinding(Project("Zivrel3", false), args);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);

    for (const auto& [message, wparam] : others) {
        EXPECT_EQ(CallResults(run.report, message, wparam), (std::vector<int>{0})) << message << "," << wparam;
    }
    EXPECT_EQ(Actions(run.report), ActionList{});
    EXPECT_EQ(MenuItemsWithId(run.report, kMenuId).size(), 1u) << run.report["menu"].dump();
}

}  // namespace
