// DLog filtering and formatting, and the daily log files of LogToFile.

#include <thread>

#include <corvantis/core/DLog.h>
#include <corvantis/core/LogToFile.h>
#include <engine/errors.h>
#include <engine/files.h>
#include <engine/paths.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "test_support.h"

namespace {

// ToString adds one through a pointer, so the count lives outside the object and a test can tell
// whether a log call ever turned its argument into text.
struct Counted {
    int* evaluated;
    std::string ToString() const {
        ++*evaluated;
        return "counted";
    }
};

class DLogTest : public ::testing::Test {
protected:
    TestSupport::FreshStatics statics;  // the minimum level at its start-up value, before and after
    TestSupport::LogCapture log;
};

// TrueLog gets past the Error minimum although its entry carries the plain Log category, so it is
// exempt from the filter rather than ranked above it.
TEST_F(DLogTest, MinimumLevelFiltersAndSkipsFormatting) {
    DLog::SetMinLogType(DLogType::Error);
    int evaluated = 0;
    DLog::Log("hidden");
    DLog::LogWarning("hidden");
    // The level is checked before the arguments are formatted; evaluated staying at 0 below proves
    // it.
    DLog::LogFormat("{0}", Counted{&evaluated});
    DLog::LogError("shown");
    DLog::TrueLog("always");
    DLog::LogAssertion("assert");
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"shown", "always", "assert"}));
    EXPECT_EQ(log.Entries()[1].category, Engine::LogCategory::Log);
    EXPECT_EQ(log.Entries()[2].category, Engine::LogCategory::Assert);
}

TEST_F(DLogTest, TextForms) {
    const char* missing = nullptr;
    DLog::Log(missing);
    // The null text is replaced first and coloured afterwards, so the tag wraps the word Null.
    DLog::LOGColor(DLogType::Log, missing, LogColor::RED);
    // A colour value that yields no tag leaves the text bare.
    DLog::LOGColor(DLogType::Warning, "w", static_cast<LogColor>(42));
    // With two arguments, {5} matches nothing and stays as written, doubled braces shrink to
    // single ones, and a bool prints as True.
    DLog::LogFormat("{0} and {1} {{literal}} {5}", 12.5, true);
    DLog::LogErrorFormat("{0}/{1}", 0.1f, -3);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Null", "<color=red>Null</color>", "w",
                                                     "12.5 and True {literal} {5}", "0.1/-3"}));
}

class LogToFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = Engine::Paths::PersistentDataPath();
        Engine::Paths::SetPersistentDataPath(dir.Path());
    }
    // Runs before the members are destroyed, so the data path no longer points into dir when dir
    // goes.
    void TearDown() override { Engine::Paths::SetPersistentDataPath(saved); }
    std::string Contents() { return Engine::Files::ReadAllText(LogToFile::GetNowLogName()); }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        // The search resumes one character after each hit, so overlapping matches count too: "aa"
        // is found twice in "aaa".
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }

    TestSupport::FreshStatics statics;  // the file log not installed, before and after
    std::string saved;
    TestSupport::TempDir dir;
    TestSupport::LogCapture quiet;
};

TEST_F(LogToFileTest, ErrorsGoToTheDayFileWithTheirStackAndOthersDoNot) {
    LogToFile::InitLogCallback();
    LogToFile::InitLogCallback();  // once per process
    EXPECT_EQ(LogToFile::FilePath(), dir.Path() + "/LogFile/");
    // FilePath already ends in a slash and the file name is joined with another, hence the double
    // slash.
    EXPECT_NE(LogToFile::GetNowLogName().find("/LogFile//log_"), std::string::npos);
    DLog::LogWarning("just a warning");
    DLog::Log("just a log");
    DLog::LogError("real trouble");
    std::string text = Contents();
    // A single title block shows that the repeated InitLogCallback wrote nothing.
    EXPECT_EQ(Count(text, "Application Start Message"), 1);
    EXPECT_EQ(text.find("just a"), std::string::npos);
    std::size_t at = text.find("[Error] [");
    ASSERT_NE(at, std::string::npos);
    // Searching from the header onwards ties the message to that entry; the stack is then looked
    // for after the message in the same way.
    std::size_t message = text.find("] real trouble\n", at);
    ASSERT_NE(message, std::string::npos);
    EXPECT_NE(text.find("ErrorsGoToTheDayFile", message), std::string::npos) << "stack missing:\n" << text;

    // A second run on the same day appends its own title block.
    TestSupport::FreshStatics secondRun;
    // Set again after the fresh statics, so that the second run writes into the same folder as the
    // first.
    Engine::Paths::SetPersistentDataPath(dir.Path());
    LogToFile::InitLogCallback();
    EXPECT_EQ(Count(Contents(), "Application Start Message"), 2);
}

TEST_F(LogToFileTest, LogNamesAndTitleBlockGeometry) {
    LogToFile::InitLogCallback();
    // Month and day are not padded with zeros.
    EXPECT_EQ(LogToFile::GetLogName(2024, 3, 7), dir.Path() + "/LogFile//log_2024_3_7.log");
    EXPECT_EQ(LogToFile::GetTagStr(3, "ab"), "ababab");
    EXPECT_EQ(LogToFile::GetTagStr(-1, "*"), "");

    std::string item40(40, 'x');
    // The frame is 43 wide, the longest item (40) plus 3. The start title takes 27 of that,
    // leaving 8 stars a side; the end title takes 13, leaving 15 a side.
    std::string block = LogToFile::GetTitleStr({item40, "* short "});
    std::vector<std::string> lines;
    // Only text closed by a newline becomes a line; the block opens with a newline, which gives
    // the empty first one.
    for (std::size_t start = 0, end; (end = block.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(block.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], std::string(8, '*') + " Application Start Message " + std::string(8, '*'));
    EXPECT_EQ(lines[2], item40 + "*");                             // the longest item gets no filling spaces
    EXPECT_EQ(lines[3], "* short " + std::string(32, ' ') + "*");  // 43 - 8 - 3 spaces
    EXPECT_EQ(lines[4], std::string(15, '*') + " Message End " + std::string(15, '*') + " ");
}

TEST_F(LogToFileTest, ExceptionFramesKeepTheAssetsPartOfTheirFile) {
    std::vector<Engine::StackFrame> frames(3);
    frames[0].function = "Game::Enemy::Hit(int, float)";
    // Everything before /Assets is cut and backslashes become slashes. Of the function name only
    // the last two parts are kept, with a dot between them.
    frames[0].file = "C:\\Proj\\Assets\\Scripts\\Enemy";
    frames[0].line = 12;
    frames[1].function = "Game::Enemy::Kill()";
    // This file name suppresses the whole "(at ...)" part, but the space before it remains.
    frames[1].file = "UnKnown";
    frames[2].function = "Run()";
    // The lower-case folder does not match, so the path is kept whole. A function without a class
    // leaves the part before the dot empty.
    frames[2].file = "assets/run.cpp";
    frames[2].line = 3;
    EXPECT_EQ(LogToFile::FormatExceptionFrames(frames),
              "Enemy.Hit (int, float) (at /Assets/Scripts/Enemy:12)\n"
              "Enemy.Kill () \n"
              ".Run () (at assets/run.cpp:3)\n");
}

TEST_F(LogToFileTest, UncaughtExceptionOfAWorkerIsWrittenToTheDayFile) {
    LogToFile::InitLogCallback();
    // RunGuarded has to catch the exception inside the thread, since one that escapes a
    // std::thread function ends the process.
    std::thread worker([] { Engine::PlatformLog::RunGuarded([] { throw std::out_of_range("index 9 of 3"); }); });
    worker.join();
    std::string text = Contents();
    EXPECT_NE(text.find("[Exception] ["), std::string::npos) << text;
    EXPECT_NE(text.find("std::out_of_range\nindex 9 of 3\n***-LogToFile-\n"), std::string::npos) << text;

    std::string report = LogToFile::GetHandleExceptionString(std::make_exception_ptr(Engine::OverflowError("big")), "");
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(report.rfind("Engine::OverflowError\nbig\n", 0), 0u);
    EXPECT_NE(report.find("(at "), std::string::npos) << "frames of the raise site expected:\n" << report;
    EXPECT_EQ(LogToFile::GetHandleExceptionString(nullptr, "x"), "");
}

TEST_F(LogToFileTest, LogFolderThatCannotBeMadeTurnsFileLoggingOff) {
    // A plain file already holding the name makes creating the folder fail.
    Engine::Files::WriteAllText(dir.File("LogFile"), "a file where the folder should be");
    EXPECT_NO_THROW(LogToFile::InitLogCallback());
    EXPECT_EQ(LogToFile::FilePath(), "");
    EXPECT_NO_THROW(DLog::LogError("still fine"));
    // Guards the front() call below, which is undefined on an empty vector.
    ASSERT_FALSE(quiet.Entries().empty());
    EXPECT_NE(quiet.Texts().front().find("File logging is off"), std::string::npos);
}

TEST_F(LogToFileTest, StackTraceLeavesLoggingFramesOut) {
    std::string stack = LogToFile::GetStackTrace();
    EXPECT_EQ(stack.find("LogToFile:"), std::string::npos) << stack;
    EXPECT_EQ(stack.rfind("         *", 0), 0u) << stack;
    EXPECT_NE(stack.find("StackTraceLeavesLoggingFramesOut"), std::string::npos) << stack;
    EXPECT_NE(stack.find("(line:"), std::string::npos);
}

}  // namespace
