// The marking across a scan and across builds: the error list the host walks, and how often a file is
// brought forward.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/wine/harness.h"

namespace {

using nlohmann::json;
using zivrel::test::Describe;
using zivrel::test::LinkInEditor;
using zivrel::test::LogProject;
using zivrel::test::MessagesSent;
using zivrel::test::OutputLineOf;
using zivrel::test::RunHost;
using zivrel::test::ScratchDir;
using zivrel::test::SourceLines;
using zivrel::test::WriteTextFile;

// Errors as a compiler prints them: a run in a.c (two on one line), one in b.c, which is not open
// before the build, and one back in a.c.
// clang-format off
const std::vector<std::string> kErrors = {
    "a.c:2: error: first",  "a.c:2: error: same line", "a.c:5: error: third",
    "b.c:3: error: fourth", "a.c:7: error: back in a",
};
// clang-format on

class MarkingRun : public testing::Test {
protected:
    void SetUp() override {
        root = ScratchDir("marking-run");
        WriteTextFile(root + "\\a.c", SourceLines(10));
        WriteTextFile(root + "\\b.c", SourceLines(10));
        std::string log;
        for (const std::string& line : kErrors) log += line + "\n";
        project = LogProject(root, log);
        project["openFiles"] = json::array({root + "\\a.c"});
    }

    // Every error's output line carries the error mark and flag and the link of its source line.
    void ExpectEveryErrorLinked(const json& report) const {
        const std::vector<std::pair<std::string, int>> sources = {
            {"a.c", 1}, {"a.c", 1}, {"a.c", 4}, {"b.c", 2}, {"a.c", 6}};
        for (std::size_t i = 0; i < kErrors.size(); ++i) {
            const int line = OutputLineOf(report, kErrors[i]);
            ASSERT_GE(line, 0) << kErrors[i];
            const json& out = report["output"][line];
            const int source_link = LinkInEditor(report, root + "\\" + sources[i].first, sources[i].second);
            EXPECT_EQ(out["mark"], 6) << kErrors[i];
            EXPECT_EQ(out["flag"], 1) << kErrors[i];
            EXPECT_NE(source_link, 0) << kErrors[i];
            EXPECT_EQ(out["link"], source_link) << kErrors[i];
        }
    }

    std::string root;
    json project;
};

TEST_F(MarkingRun, ARebuildListsTheSameIdsAndTwoErrorsOnOneLineListOne) {
    const auto run = RunHost(project, {"--repeat", "2"});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const json& builds = run.report["builds"];
    ASSERT_EQ(builds.size(), 2u);
    ExpectEveryErrorLinked(run.report);

    // In the order of the output, each source line's id once: a.c 2, a.c 5, b.c 3, a.c 7.
    std::vector<int> expected;
    for (const auto& [file, line] :
         std::vector<std::pair<std::string, int>>{{"a.c", 1}, {"a.c", 4}, {"b.c", 2}, {"a.c", 6}}) {
        expected.push_back(LinkInEditor(run.report, root + "\\" + file, line));
    }
    EXPECT_EQ(builds[0]["markerList"].get<std::vector<int>>(), expected);
    // The source lines kept their ids from the first build; the second lists them all the same.
    EXPECT_EQ(builds[1]["markerList"].get<std::vector<int>>(), expected);
    EXPECT_EQ(builds[1]["errorCount"], 0);
    EXPECT_EQ(run.report["markerList"].get<std::vector<int>>(), expected);
}

TEST_F(MarkingRun, AFileIsBroughtForwardOnlyWhenTheErrorsMoveToIt) {
    const auto run = RunHost(project, {"--repeat", "2"});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    ExpectEveryErrorLinked(run.report);

    // Per build: a.c for the first run of errors, b.c, a.c again; to both notice windows, since a
    // project is open, each with the file's path as its tab record holds it.
    const std::vector<std::string> per_build = {root + "\\a.c", root + "\\b.c", root + "\\a.c"};
    for (const int window : {60, 64}) {
        std::vector<std::string> paths;
        for (const json& notice : run.report["fileNotices"]) {
            if (notice["window"] == window) paths.push_back(notice["path"].get<std::string>());
        }
        std::vector<std::string> expected = per_build;
        expected.insert(expected.end(), per_build.begin(), per_build.end());
        ASSERT_EQ(paths.size(), expected.size()) << "window " << window << ": " << run.report["fileNotices"].dump();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(lstrcmpiA(paths[i].c_str(), expected[i].c_str()), 0) << i << ": " << paths[i];
        }
    }
    // What the host's windows were asked, per build: three file changes; the tabs read once per scan
    // and again after the host opened b.c (first build only: in the second it is open); each editor's
    // line count asked once; a mark, a flag and a link for every error.
    const json& builds = run.report["builds"];
    ASSERT_EQ(builds.size(), 2u);
    for (std::size_t b = 0; b < builds.size(); ++b) {
        const auto count = [&](const std::string& window, const std::string& message) {
            return MessagesSent(builds[b], window, message);
        };
        SCOPED_TRACE("build " + std::to_string(b) + ": " + builds[b]["messages"].dump());
        EXPECT_EQ(count("mdiClient", "WM_MDIACTIVATE"), 3);
        EXPECT_EQ(count("tabs", "TCM_SETCURSEL"), 3);
        EXPECT_EQ(count("tabs", "TCM_GETITEMCOUNT"), b == 0 ? 2 : 1);
        EXPECT_EQ(count("editor " + root + "\\a.c", "EM_GETLINECOUNT"), 1);
        EXPECT_EQ(count("editor " + root + "\\b.c", "EM_GETLINECOUNT"), 1);
        EXPECT_EQ(count("editor " + root + "\\a.c", "getLink"), 4);
        EXPECT_EQ(count("editor " + root + "\\b.c", "getLink"), 1);
        EXPECT_EQ(count("output", "setMark"), 5);
        EXPECT_EQ(count("output", "setFlag"), 5);
        EXPECT_EQ(count("output", "takeLink"), 5);
    }
}

}  // namespace
