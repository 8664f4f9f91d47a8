// The native table, the dispatch with its guard and argument kinds, the
// error channel and the start page, without a browser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "common/EmbeddedResources.h"
#include "shell/commands/Commands.h"
#include "shell/commands/ErrorChannel.h"
#include "shell/commands/NativeDispatch.h"
#include "shell/host/BridgeNavigation.h"
#include "shell/host/BridgeScript.h"
#include "shell/host/BridgeStartPage.h"
#include "shell/host/IHostServer.h"
#include "tasks/TaskSettings.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/BridgeTableCopy.h"
#include "tests/shell/FakeHostServer.h"

namespace vel::test {
namespace {

// Checks the native table, the dispatch of calls through it, the script built from it, the page
// address test, the error channel and the installed start page, all in process without a browser.
// The table and script are held against a separate copy of the expected rows. Dispatch runs mostly
// on small echo handlers, whose fixture collects both the answer and the error broadcasts, so a
// test can tell a plain undefined answer from a failure. The start page tests write to a temporary
// folder and go through states that build on one another, so their steps must keep their order.
std::string_view KindName(TResultKind kind) {
  switch (kind) {
    case TResultKind::None: return "None";
    case TResultKind::Text: return "Text";
    case TResultKind::JsonObjectText: return "JsonObjectText";
    case TResultKind::JsonArrayText: return "JsonArrayText";
    case TResultKind::Integer: return "Integer";
    case TResultKind::Real: return "Real";
    case TResultKind::Boolean: return "Boolean";
  }
  return "?";
}

TEST(NativeTableTest, EqualsTheCopyRowByRow) {
  const auto table = NativeTable();
  // Stops the test on a size mismatch, as the loop indexes the copy with the table's own index and
  // would run past its end.
  ASSERT_EQ(table.size(), kNativeCopy.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(kNativeCopy[i].signature);
    // Name and parameters are joined into the form the copy uses: name "F" with params "a,b" gives
    // "F(a,b)". Renaming a parameter therefore fails here too.
    EXPECT_EQ(std::string(table[i].name) + "(" + std::string(table[i].params) + ")", kNativeCopy[i].signature);
    EXPECT_EQ(table[i].args, kNativeCopy[i].args);
    EXPECT_EQ(KindName(table[i].result), kNativeCopy[i].result);
  }
}

TEST(NativeTableTest, OnlyTwoNamesHaveNoCommand) {
  std::vector<std::string_view> without;
  for (const auto& row : NativeTable())
    if (!row.handler) without.push_back(row.name);
  // ElementsAre also checks order, so these names must come in table order. A row without a
  // handler is still a known name; calling it answers undefined without an error.
  EXPECT_THAT(without, ::testing::ElementsAre("GetActivePress", "GetInkCalibrationCurve"));
  EXPECT_EQ(FindNativeRow(NativeTable(), "getappname"), nullptr);  // names match with case
  ASSERT_NE(FindNativeRow(NativeTable(), "GetAppName"), nullptr);
}

TEST(BridgeScriptTest, DeclaresEveryWrapperOnceWithItsParameters) {
  const std::string script = BridgeScript(NativeTable(), 4321, "tok\"en");
  // rfind with position 0 can only match at the very start, so this is a "starts with" check: the
  // declaration of host has to come before the wrappers that are assigned to it.
  EXPECT_EQ(script.rfind("var host; if (!host) host = {};", 0), 0u);
  for (const auto& row : kNativeCopy) {
    const std::string signature(row.signature);
    // Splits the signature at its parenthesis: "F(a,b)" gives the name "F", and the rest "(a,b)"
    // becomes the parameter list in "host.F = function(a,b) {".
    const std::string name = signature.substr(0, signature.find('('));
    const std::string declared = "host." + name + " = function" + signature.substr(name.size()) + " {";
    EXPECT_NE(script.find(declared), std::string::npos) << declared;
  }
  // The token enters the script only as a string literal.
  EXPECT_NE(script.find(R"("tok\"en")"), std::string::npos);
  EXPECT_NE(script.find("4321"), std::string::npos);
}

// A host server that records what the page asked of it.
TNativeResult EchoText(TNativeCall& c) { return c.Text(0); }
TNativeResult EchoInteger(TNativeCall& c) { return c.Integer(0); }
TNativeResult EchoReal(TNativeCall& c) { return c.Real(0); }
TNativeResult EchoBoolean(TNativeCall& c) { return c.Boolean(0); }
TNativeResult EchoObject(TNativeCall& c) { return c.Object(0); }
TNativeResult NoValue(TNativeCall&) { return std::nullopt; }
// Returns text from a row declared Integer, so the call fails when the result is written, after
// the handler has already run.
TNativeResult WrongKind(TNativeCall&) { return "not a number"; }
TNativeResult Throws(TNativeCall&) { throw std::runtime_error("secret detail"); }
// Throws an int, which a catch for std::exception would let through; the dispatch has to stop this
// one as well.
TNativeResult ThrowsOther(TNativeCall&) { throw 42; }
TNativeResult DropsItsAnswer(TNativeCall& c) {
  // The returned answer object is discarded at once, so it is destroyed unanswered. The text
  // returned below does not reach the page, since the call was already deferred.
  c.Defer();  // the handler forgets to answer
  return "ignored";
}

// The row's kinds, not the handler, decide how a value is read and written: Procedure shares
// EchoText with the first row, but its kind None drops the text and the page gets "{}".
const TNativeRow kRows[] = {
    {"EchoText", "v", "s", TResultKind::Text, EchoText},
    {"EchoInteger", "v", "i", TResultKind::Integer, EchoInteger},
    {"EchoReal", "v", "d", TResultKind::Real, EchoReal},
    {"EchoBoolean", "v", "b", TResultKind::Boolean, EchoBoolean},
    {"EchoObject", "v", "o", TResultKind::JsonObjectText, EchoObject},
    {"Procedure", "v", "s", TResultKind::None, EchoText},
    {"NoValue", "", "", TResultKind::Text, NoValue},
    {"WrongKind", "", "", TResultKind::Integer, WrongKind},
    {"Throws", "", "", TResultKind::Text, Throws},
    {"ThrowsOther", "", "", TResultKind::Text, ThrowsOther},
    {"DropsItsAnswer", "", "", TResultKind::Text, DropsItsAnswer},
    {"NoCommand", "", "", TResultKind::Text, nullptr},
};

// Holds the services a handler sees. The services point to the fixture's own error channel and
// host server, and the channel's callback writes to broadcasts, so broadcasts is declared before
// the channel and outlives it. Optional callbacks stay unset until a test assigns them.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    services.hostServer = &hostServer;
    services.errors = &errors;
  }
  // The answer the page would receive.
  std::string Call(std::span<const TNativeRow> table, const std::string& name, const std::string& argumentsJson) {
    // Collected in a list rather than a single string, so that a missing answer and a second one
    // both show up. The callback refers to this local list, so the helper only suits calls that
    // are answered before DispatchNative returns.
    std::vector<std::string> answers;
    DispatchNative(table, name, TJson::parse(argumentsJson), services,
                   [&](const std::string& answer) { answers.push_back(answer); });
    EXPECT_EQ(answers.size(), 1u) << name;
    return answers.empty() ? "" : answers.front();
  }
  std::string Call(const std::string& name, const std::string& argumentsJson = "[]") {
    return Call(kRows, name, argumentsJson);
  }

  std::vector<std::string> broadcasts;
  TErrorChannel errors{[this](const std::string& id) { broadcasts.push_back(id); }};
  FakeHostServer hostServer;
  TNativeServices services;
};

TEST_F(DispatchTest, ArgumentsAreReadByKindAndResultsWrittenByKind) {
  struct Case {
    std::string name, arguments, answer;
  };
  const std::vector<Case> cases = {
      {"EchoText", R"(["say \"hi\"\n\u2028 gr\u00fcn"])", R"({"r":"say \"hi\"\n\u2028 gr\u00fcn"})"},
      {"EchoText", "[]", R"({"r":""})"},
      {"EchoText", "[null]", R"({"r":""})"},
      {"EchoText", "[12]", R"({"r":"12"})"},
      {"EchoInteger", "[2147483648]", R"({"r":-2147483648})"},
      {"EchoInteger", "[-7]", R"({"r":-7})"},
      {"EchoInteger", "[]", R"({"r":0})"},
      {"EchoReal", "[0.25]", R"({"r":0.25})"},
      {"EchoReal", R"(["NaN"])", R"({"r":"NaN"})"},
      {"EchoReal", R"(["Infinity"])", R"({"r":"Infinity"})"},
      {"EchoReal", R"(["-Infinity"])", R"({"r":"-Infinity"})"},
      {"EchoReal", "[]", R"({"r":0.0})"},
      {"EchoBoolean", "[true]", R"({"r":true})"},
      {"EchoBoolean", "[]", R"({"r":false})"},
      {"EchoObject", R"(["{\"a\": [1, \"x\"]}"])", R"({"r":"{\"a\":[1,\"x\"]}"})"},
      {"Procedure", R"(["x"])", "{}"},
      {"NoValue", "[]", "{}"},
      {"NoCommand", "[]", "{}"},
      {"NotInTheTable", "[]", "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.name, c.arguments), c.answer) << c.name << " " << c.arguments;
  // Undefined answers alone are no errors: a missing value, a row without a handler and a name not
  // in the table leave the channel untouched.
  EXPECT_THAT(broadcasts, ::testing::IsEmpty());
  EXPECT_EQ(errors.GetLastError(), "{}");
}

TEST_F(DispatchTest, InvalidUtf8InATextResultBecomesReplacementCharacters) {
  EXPECT_EQ(Call("EchoText", "[\"a\"]"), R"({"r":"a"})");
  // The byte 0xFF can't occur in valid UTF-8. The literal is split because the hex escape would
  // otherwise take the following "b" as another digit.
  const TNativeRow row{"Bytes", "", "", TResultKind::Text,
                       [](TNativeCall&) -> TNativeResult { return std::string("a\xff" "b"); }};
  EXPECT_EQ(Call(std::span(&row, 1), "Bytes", "[]"), R"({"r":"a\ufffdb"})");
}

// The page is told which function failed and why, in the failure's own words.
TEST_F(DispatchTest, EveryFailureBecomesTheLastErrorWithItsReasonAndUndefined) {
  // Arguments are counted from 1 in the reason, though handlers read them from index 0. A number
  // in quotes is refused as a real, unlike the three strings for non-finite values.
  const struct {
    const char* name;
    const char* arguments;
    const char* reason;
  } cases[] = {
      {"EchoObject", R"(["{oops"])", "argument 1 is no JSON object"},
      {"EchoReal", R"(["1.5"])", R"(not a real: "1.5")"},
      {"WrongKind", "[]", "the result is no number"},
      {"Throws", "[]", "secret detail"},
      {"ThrowsOther", "[]", "an exception that is no std::exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, as the check below expects exactly one broadcast from this call.
    broadcasts.clear();
    EXPECT_EQ(Call(c.name, c.arguments), "{}");
    EXPECT_THAT(broadcasts, ::testing::ElementsAre("error"));
    // Compared as parsed JSON, so the order of the keys in the stored text doesn't matter.
    EXPECT_EQ(TJson::parse(errors.GetLastError()),
              TJson({{"title", "Error calling host function"}, {"content", c.name}, {"reason", c.reason}}));
  }
  // A later error without a reason does not keep the earlier one's.
  errors.RaiseError("Error loading jobs", "timeout");
  // The whole object is compared, so a "reason" key left over from the last case would fail here.
  EXPECT_EQ(TJson::parse(errors.GetLastError()), TJson({{"title", "Error loading jobs"}, {"content", "timeout"}}));
  // A JSON array is no JSON object either.
  EXPECT_EQ(Call("EchoObject", R"(["[1]"])"), "{}");
}

TEST_F(DispatchTest, AnAnswerThatIsNeverGivenIsUndefined) {
  EXPECT_EQ(Call("DropsItsAnswer"), "{}");
  EXPECT_THAT(broadcasts, ::testing::IsEmpty());
}

TEST_F(DispatchTest, ProgramCommands) {
  const auto table = NativeTable();
  // The remote host is static state shared by the whole test process. It is emptied first to get
  // the local address, and again after use so that later tests don't see the name set here.
  TTaskSettings::SetRemoteHost("");
  EXPECT_EQ(Call(table, "GetAppName", "[]"), R"({"r":"QDReport"})");
  EXPECT_EQ(Call(table, "GetHostIP", "[]"), R"({"r":"127.0.0.1"})");
  TTaskSettings::SetRemoteHost("press-room-2");
  EXPECT_EQ(Call(table, "GetHostIP", "[]"), R"({"r":"press-room-2"})");
  TTaskSettings::SetRemoteHost("");
  EXPECT_EQ(Call(table, "GetAppVersion", "[]"), R"({"r":"1.2.3"})");
  EXPECT_EQ(Call(table, "QuitApp", "[]"), "{}");
  EXPECT_EQ(hostServer.quits, 1);
  EXPECT_EQ(Call(table, "GetActivePress", "[]"), "{}");
  EXPECT_EQ(Call(table, "GetInkCalibrationCurve", R"(["a","b"])"), "{}");

  // With no callback assigned the command answers false instead of failing. The callback set next
  // reads the local variable by reference.
  EXPECT_EQ(Call(table, "IsWatchActive", "[]"), R"({"r":false})");
  bool watching = true;
  services.isWatchActive = [&] { return watching; };
  EXPECT_EQ(Call(table, "IsWatchActive", "[]"), R"({"r":true})");
  EXPECT_THAT(broadcasts, ::testing::IsEmpty());

  // The page's own errors go through the same channel.
  EXPECT_EQ(Call(table, "GetLastError", "[]"), R"({"r":"{}"})");
  // Raising an error is a command without a result, so it answers "{}" although it succeeded; its
  // effect shows in the next call and in the broadcast.
  EXPECT_EQ(Call(table, "RaiseError", R"(["Title", "Content \"x\""])"), "{}");
  // The error is JSON text inside a JSON string, so quotes in the content are escaped twice: "x"
  // is stored as \"x\" in the error object, and each of those becomes \\\" in the answer.
  EXPECT_EQ(Call(table, "GetLastError", "[]"), R"({"r":"{\"title\":\"Title\",\"content\":\"Content \\\"x\\\"\"}"})");
  EXPECT_THAT(broadcasts, ::testing::ElementsAre("error"));
}

TEST_F(DispatchTest, ExportTargetsetShowsTheWrittenFile) {
  // The bridge's own export handler; the program's table binds the command
  // service's export, which asks for the file first.
  const TNativeRow table[] = {{"ExportTargetset", "name", "s", TResultKind::None, cmd::ExportTargetset}};
  std::vector<std::string> exported, shown;
  services.revealFile = [&](const std::string& path) { shown.push_back(path); };
  services.exportTargetset = [&](const std::string& name) {
    exported.push_back(name);
    // An empty path stands for an export that wrote no file. The handler must not reveal it, so
    // two exports lead to just one shown file.
    return name == "none" ? std::string() : "/tmp/" + name + ".json";
  };
  EXPECT_EQ(Call(table, "ExportTargetset", R"(["FOGRA51"])"), "{}");
  EXPECT_EQ(Call(table, "ExportTargetset", R"(["none"])"), "{}");
  EXPECT_THAT(exported, ::testing::ElementsAre("FOGRA51", "none"));
  EXPECT_THAT(shown, ::testing::ElementsAre("/tmp/FOGRA51.json"));
  EXPECT_THAT(broadcasts, ::testing::IsEmpty());
}

TEST_F(DispatchTest, ACommandOfAPartNotInThisVersionRaises) {
  // The fixture provides no command service, so a row that has a handler still fails, and does so
  // through the error channel, unlike a row without a handler.
  EXPECT_EQ(Call(NativeTable(), "GetPress", R"(["Press 1"])"), "{}");
  EXPECT_EQ(TJson::parse(errors.GetLastError()),
            TJson({{"title", "Error calling host function"},
                   {"content", "GetPress"},
                   {"reason", "no command service"}}));
  EXPECT_THAT(broadcasts, ::testing::ElementsAre("error"));
}

TEST(BridgeNavigationTest, OnlyPagesBelowTheFolderAreOurs) {
  const std::string ui = "file:///home/u/data/ui/";
  struct Case {
    std::string url;
    bool ours;
  };
  // A matching prefix isn't enough: ".." in the path would lead out of the folder and is refused,
  // while the same dots after "#" are only a fragment and are allowed. The folder's closing slash
  // keeps "uiother" from matching "ui".
  const std::vector<Case> cases = {
      {"file:///home/u/data/ui/index.html#/report/home", true},
      {"file:///home/u/data/ui/sub/page.html?x=1", true},
      {"file:///home/u/data/ui/../secret.html", false},
      {"file:///home/u/data/uiother/index.html", false},
      {"file:///home/u/data/index.html", false},
      {"http://127.0.0.1:5984/_utils/", false},
      {"https://example.com/file:///home/u/data/ui/", false},
      {"file:///home/u/data/ui/a.html#../x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPageWithin(c.url, ui), c.ours) << c.url;
  // Every address starts with an empty prefix, so an empty folder has to be refused explicitly.
  EXPECT_FALSE(IsPageWithin("file:///x", ""));
}

TEST(ErrorChannelTest, ANewErrorOverwritesTheLastAndEachIsAnnounced) {
  std::vector<std::string> ids;
  TErrorChannel errors([&](const std::string& id) { ids.push_back(id); });
  EXPECT_EQ(errors.GetLastError(), "{}");
  errors.RaiseError("First", "one");
  errors.RaiseError("Second", "two\n");
  EXPECT_EQ(errors.GetLastError(), R"({"title":"Second","content":"two\n"})");
  // The broadcast carries only the fixed id; the page has to fetch the text itself, and by then
  // sees just the newest error.
  EXPECT_THAT(ids, ::testing::ElementsAre("error", "error"));
}

// Reads in binary mode so that line ends compare unchanged. A file that can't be opened gives an
// empty string, which then fails the comparison with the shipped text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BridgeStartPageTest, WrittenWhenMissingOrItsStampDiffersAndAForeignPageStays) {
  TempFolder folder;
  const std::string ui = folder / "ui";
  const std::string page(*FindEmbeddedResource("ui/index.html"));
  // Install tells its own pages from foreign ones by this stamp. If the embedded page had none,
  // the steps below would prove nothing.
  ASSERT_FALSE(TBridgeStartPage::StampOf(page).empty());

  // The folder doesn't exist yet, so Install has to create it. The result tells whether anything
  // was written.
  EXPECT_TRUE(TBridgeStartPage::Install(ui));
  EXPECT_EQ(ReadFile(ui + "/index.html"), page);
  EXPECT_FALSE(TBridgeStartPage::Install(ui));  // same stamp

  // This page carries the stamp's meta tag with another value, which marks it as an older page of
  // ours that may be replaced. The page written further down has no such tag and must be left
  // alone.
  folder.Write("ui/index.html", R"(<meta name="velmora-start-page" content="0"> old)");
  EXPECT_TRUE(TBridgeStartPage::Install(ui));
  EXPECT_EQ(ReadFile(ui + "/index.html"), page);

  const std::string foreign = "<html>an installed user interface</html>";
  folder.Write("ui/index.html", foreign);
  EXPECT_FALSE(TBridgeStartPage::Install(ui));
  EXPECT_EQ(ReadFile(ui + "/index.html"), foreign);
}

// The pages' scripts and style sheets come with the start page: all of them
// again when its stamp changed, only missing ones when it did not, none
// beside a foreign start page; no temporary file stays behind.
TEST(BridgeStartPageTest, EveryPageFileFollowsTheStartPagesStamp) {
  std::vector<std::string> files;
  for (const std::string_view name : EmbeddedResourceNames())
    if (name.starts_with("ui/") && name != "ui/index.html") files.emplace_back(name.substr(3));
  // Two files are needed because the first is deleted and the last is edited below; with a single
  // file both steps would hit the same one.
  ASSERT_GE(files.size(), 2u);
  const std::string script = files.front();
  const std::string shipped(*FindEmbeddedResource("ui/" + script));
  const auto allAsShipped = [&](const std::string& ui) {
    for (const auto& file : files) {
      SCOPED_TRACE(file);
      EXPECT_EQ(ReadFile(ui + "/" + file), std::string(*FindEmbeddedResource("ui/" + file)));
    }
  };

  TempFolder folder;
  const std::string ui = folder / "ui";
  ASSERT_TRUE(TBridgeStartPage::Install(ui));
  allAsShipped(ui);

  std::filesystem::remove(ui + "/" + script);
  folder.Write("ui/" + files.back(), "changed here");
  // Returns true although the start page itself was current: filling in one missing file counts as
  // writing. The edited file stays, since with an equal stamp only a file's absence is repaired.
  EXPECT_TRUE(TBridgeStartPage::Install(ui));  // the missing one
  EXPECT_EQ(ReadFile(ui + "/" + script), shipped);
  EXPECT_EQ(ReadFile(ui + "/" + files.back()), "changed here");

  folder.Write("ui/index.html", R"(<meta name="velmora-start-page" content="0"> old)");
  EXPECT_TRUE(TBridgeStartPage::Install(ui));
  // The changed stamp forces a full rewrite, so the file edited above is back to its shipped text
  // as well.
  allAsShipped(ui);

  folder.Write("ui/index.html", "<html>an installed user interface</html>");
  std::filesystem::remove(ui + "/" + script);
  EXPECT_FALSE(TBridgeStartPage::Install(ui));
  // The script is missing just as before, but beside a foreign page it isn't restored.
  EXPECT_FALSE(std::filesystem::exists(ui + "/" + script));

  // Runs after all the installs above, so a leftover from any of them, in subfolders too, would be
  // found.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ui))
    EXPECT_NE(entry.path().extension(), ".new") << entry.path();
}

}  // namespace
}  // namespace vel::test
