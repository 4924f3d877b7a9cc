// The scan and marking on the host's thread: the host's messages are served while a long marking
// runs, by the wait loop's rules; Escape stops it; the host may close windows and call back into the
// add-in meanwhile. The stand-in posts messages to itself while the add-in marks (--post-on-sent on
// the output's mark message, 2031), so that they arrive at a known point of the scan.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/wine/harness.h"

namespace {

using nlohmann::json;
using zivrel::test::CommandProject;
using zivrel::test::Describe;
using zivrel::test::OutputLineOf;
using zivrel::test::OutputLines;
using zivrel::test::RunHost;
using zivrel::test::ScratchDir;
using zivrel::test::Slashes;
using zivrel::test::SourceLines;
using zivrel::test::WriteTextFile;

constexpr int kSetMark = 2031;
constexpr int kHostSecondRequest = 0x8003;  // the stand-in's: a build request from its window procedure
constexpr int kHostCloseFirstTab = 0x8004;  // the stand-in's: closes the first tab's editor

// "--post-on-sent 2031,N,MSG,WPARAM": MSG reaches the host's queue as the N-th error is marked.
// window: "main" or "recorder" (another window of the host's thread).
std::vector<std::string> PostAtError(int n, int message, int wparam, const std::string& window = "main") {
    return {"--post-on-sent", std::to_string(kSetMark) + "," + std::to_string(n) + "," + std::to_string(message) + "," +
                                  std::to_string(wparam) + ",0," + window};
}

std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An output of `errors` errors in a.c, b.c and c.c in turn (a.c open before the build): every error
// brings another editor forward, so the marking takes seconds, long enough for several pumps.
class LongMarking : public testing::Test {
protected:
    void SetUp() override {
        root = ScratchDir("long-marking");
        WriteTextFile(root + "\\a.c", SourceLines(400));
        WriteTextFile(root + "\\b.c", SourceLines(400));
        WriteTextFile(root + "\\c.c", SourceLines(400));
    }

    static std::string File(int i) { return std::string(1, static_cast<char>('a' + i % 3)) + ".c"; }
    static int SourceLine(int i) { return i / 3; }
    static std::string Error(int i) {
        return File(i) + ":" + std::to_string(SourceLine(i) + 1) + ": error: number " + std::to_string(i);
    }

    zivrel::test::HostRun Run(int errors, const std::vector<std::string>& args, const std::string& before = "") {
        std::string text = before;
        for (int i = 0; i < errors; ++i) text += Error(i) + "\r\n";
        WriteTextFile(root + "\\injected.txt", text);
        json project = CommandProject({.args = "echo done", .dir = root});
        project["injectOutput"] = root + "\\injected.txt";
        project["openFiles"] = json::array({root + "\\a.c"});
        return RunHost(project, args);
    }

    // The indices of the errors that carry a link; each such link must be the one its source line
    // holds in an editor of its file (an editor closed during the scan included).
    std::vector<int> LinkedErrors(const json& report, int errors) const {
        std::vector<int> linked;
        for (int i = 0; i < errors; ++i) {
            const int at = OutputLineOf(report, Error(i));
            EXPECT_GE(at, 0) << Error(i);
            if (at < 0) continue;
            const int link = report["output"][at]["link"].get<int>();
            if (link == 0) continue;
            bool found = false;
            for (const json& editor : report["editors"]) {
                if (lstrcmpiA(editor["path"].get<std::string>().c_str(), (root + "\\" + File(i)).c_str()) != 0)
                    continue;
                for (const json& l : editor["links"])
                    found = found || (l["line"] == SourceLine(i) && l["link"] == link);
            }
            EXPECT_TRUE(found) << Error(i) << ": link " << link << " is on no source line";
            linked.push_back(i);
        }
        return linked;
    }

    std::string root;
};

TEST_F(LongMarking, TheHostIsServedAndInputIsDroppedEvenAfterTheLastPump) {
    constexpr int kErrors = 300;
    // Keys and clicks as the marking goes, the last ones queued as the last error is marked, after
    // every pump; a close request amid them, and one to another window as the last error is marked.
    // (The build's rows follow the errors in the window, so a pump may still come after the last
    // mark and hold that one too: a window's close requests held reach it once, so the two go to two
    // windows, and two must arrive however the pumps fell.)
    const auto run =
        Run(kErrors,
            Joined({PostAtError(30, WM_KEYDOWN, 'B'), PostAtError(31, WM_CHAR, 'b'), PostAtError(40, WM_LBUTTONDOWN, 0),
                    PostAtError(100, WM_CLOSE, 0), PostAtError(kErrors, WM_KEYDOWN, 'B'),
                    PostAtError(kErrors, WM_LBUTTONDOWN, 0), PostAtError(kErrors, WM_CLOSE, 0, "recorder")}));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const json& build = run.report["builds"][0];
    // Seconds of marking: the host's queue was served in between, not only once it was over.
    EXPECT_GE(build["scanPumps"].get<int>(), 2) << build.dump();
    EXPECT_GT(build["paintsDuringScan"].get<int>(), 0) << "the host did not repaint during the marking";
    EXPECT_EQ(run.report["keysAndClicks"], 0) << "input reached the host during or after the build";
    EXPECT_EQ(run.report["closeRequestsDuringRequest"], 0);
    EXPECT_EQ(run.report["closeRequests"], 2) << "a close request was lost";
    EXPECT_EQ(LinkedErrors(run.report, kErrors).size(), static_cast<std::size_t>(kErrors));
}

TEST(ScanOnHostThread, TheMainWindowsTimerTicksDuringTheScan) {
    // Every error in another of ten files: every one brings another editor forward, so paints are due
    // at every pump, and the system hands out a timer's message only when no paint is.
    constexpr int kErrors = 600;
    constexpr int kFiles = 10;
    const std::string root = ScratchDir("timer-scan");
    std::string text;
    for (int f = 0; f < kFiles; ++f) WriteTextFile(root + "\\f" + std::to_string(f) + ".c", SourceLines(100));
    for (int i = 0; i < kErrors; ++i) {
        text += "f" + std::to_string(i % kFiles) + ".c:" + std::to_string(i / kFiles + 1) + ": error: number " +
                std::to_string(i) + "\r\n";
    }
    WriteTextFile(root + "\\injected.txt", text);
    json project = CommandProject({.args = "echo done", .dir = root});
    project["injectOutput"] = root + "\\injected.txt";
    project["openFiles"] = json::array({root + "\\f0.c"});
    const auto run = RunHost(project, {"--window-timer", "10"});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const json& build = run.report["builds"][0];
    ASSERT_GE(build["scanPumps"].get<int>(), 2) << build.dump();
    EXPECT_GE(build["windowTimerTicksDuringScan"].get<int>(), 1) << "the main window's timer stopped during the scan";
    EXPECT_GT(build["paintsDuringScan"].get<int>(), 0) << "the host did not repaint during the scan";
    EXPECT_EQ(build["messages"]["output"]["setMark"].get<int>(), kErrors) << "not every error was marked";
}

TEST_F(LongMarking, EscapeStopsTheMarkingAndKeepsWhatWasLinked) {
    constexpr int kErrors = 600;
    const auto run = Run(kErrors, PostAtError(20, WM_KEYDOWN, VK_ESCAPE));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<int> linked = LinkedErrors(run.report, kErrors);
    ASSERT_GE(linked.size(), 20u);
    EXPECT_LT(linked.size(), static_cast<std::size_t>(kErrors)) << "the marking went on after Escape";
    // The first errors, one after the other, and nothing after the stop; no time-out text.
    for (std::size_t i = 0; i < linked.size(); ++i) ASSERT_EQ(linked[i], static_cast<int>(i));
    const json& build = run.report["builds"][0];
    EXPECT_EQ(build["messages"]["output"]["setMark"].get<std::size_t>(), linked.size());
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Unknown error: Time up."), lines.end());
    // The error list holds the linked errors' ids, in order (each on a source line of its own).
    std::vector<int> expected;
    for (std::size_t i = 0; i < linked.size() && expected.size() < 255; ++i) {
        expected.push_back(run.report["output"][OutputLineOf(run.report, Error(linked[i]))]["link"].get<int>());
    }
    EXPECT_EQ(run.report["markerList"].get<std::vector<int>>(), expected);
}

TEST_F(LongMarking, ABuildRequestFromTheHostDuringTheScanStartsNothing) {
    constexpr int kErrors = 300;
    const auto run = Run(kErrors, PostAtError(20, kHostSecondRequest, 0));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    ASSERT_TRUE(run.report.contains("secondRequest")) << Describe(run);
    const json& second = run.report["secondRequest"];
    EXPECT_TRUE(second["called"].get<bool>());
    EXPECT_EQ(second["result"], 1);
    EXPECT_TRUE(second["returnedWhileBuilding"].get<bool>()) << second.dump();
    EXPECT_EQ(run.report["actions"], json::parse("[[13,0],[4,0]]"));
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "It's Zivrel3"), 1);
    EXPECT_EQ(LinkedErrors(run.report, kErrors).size(), static_cast<std::size_t>(kErrors));
}

TEST_F(LongMarking, AnEditorTheHostClosesDuringTheScanIsOpenedAgainForItsNextErrors) {
    constexpr int kErrors = 300;
    // a.c's: the tabs after it move down by one.
    const auto run = Run(kErrors, PostAtError(21, kHostCloseFirstTab, 0));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    std::vector<std::string> closed;
    for (const json& editor : run.report["editors"]) {
        if (editor["closed"].get<bool>()) closed.push_back(editor["path"]);
    }
    ASSERT_EQ(closed.size(), 1u) << run.report["editors"].dump();
    // Closed during the scan, not after it: the host was asked to open it again.
    int editors_of_closed = 0;
    for (const json& editor : run.report["editors"]) {
        editors_of_closed += lstrcmpiA(editor["path"].get<std::string>().c_str(), closed[0].c_str()) == 0 ? 1 : 0;
    }
    EXPECT_EQ(editors_of_closed, 2) << run.report["editors"].dump();
    EXPECT_EQ(lstrcmpiA(closed[0].c_str(), (root + "\\a.c").c_str()), 0) << closed[0];
    // Every error marked and linked in an editor of its own file, those after the close in a.c's new
    // editor.
    EXPECT_EQ(LinkedErrors(run.report, kErrors).size(), static_cast<std::size_t>(kErrors));
    for (const json& editor : run.report["editors"]) {
        if (editor["closed"].get<bool>()) continue;
        EXPECT_FALSE(editor["links"].empty()) << editor["path"] << " took no link";
    }
}

TEST_F(LongMarking, TheDirectoryBoxComesOnceTheMarkingIsOver) {
    constexpr int kErrors = 100;
    const std::string missing = Slashes(root) + "/missing";
    const auto run = Run(kErrors, {},
                         "make[1]: Entering directory '" + missing + "'\r\nmake[1]: Leaving directory '" + missing +
                             "'\r\nmake[1]: Entering directory '" + missing + "/two'\r\nmake[1]: Leaving directory '" +
                             missing + "/two'\r\n");
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    ASSERT_EQ(run.report["messageBoxes"].size(), 1u) << run.report["messageBoxes"].dump();
    EXPECT_EQ(run.report["messageBoxes"][0]["caption"], "Error: File='MAKE_ZIVREL'; Line='588'");
    EXPECT_FALSE(run.report["messageBoxes"][0]["text"].get<std::string>().empty());
    EXPECT_EQ(run.report["messageBoxes"][0]["outputMarks"], kErrors) << "the box came before the marking was over";
}

}  // namespace
