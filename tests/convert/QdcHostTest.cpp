// The library as an outside host sees it: loaded with dlopen, called through
// its three C exports.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "tests/convert/ScanXmlFixture.h"
#include "tests/convert/qdc_host.h"
#include "tests/support/LocaleGuard.h"

namespace {

// Makes a null pointer comparable and keeps it distinct from an empty string, a difference several
// tests here depend on.
std::string Str(const char* s) { return s ? s : "<null>"; }

// If the command cannot be started the result is empty, which fails the comparisons made with it.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class QdcHost : public ::testing::Test {
 protected:
  // host_open answers null on success, hence the odd looking expected text. The library is loaded
  // once and shared by the tests of this suite.
  static void SetUpTestSuite() { ASSERT_EQ(Str(host_open(QDC_LIBRARY_PATH)), "<null>"); }
  static void TearDownTestSuite() { host_close(); }
  // Since the library stays loaded between tests, each one starts by initialising again with the
  // callback on and dropping the calls recorded so far.
  void SetUp() override {
    ASSERT_EQ(host_init(1), 1);
    host_forget_calls();
  }
};

TEST_F(QdcHost, ExportsOnlyItsThreeFunctions) {
  // nm sorts by name, so the expected list is alphabetical. The part after @@ is the symbol
  // version, which is checked along with the name.
  const std::string symbols = Shell("nm -D --defined-only " QDC_LIBRARY_PATH " | awk '$2 == \"T\" {print $3}'");
  EXPECT_EQ(symbols, "QDC_Convert@@QDCONVERT_1\nQDC_GetLastError@@QDCONVERT_1\nQDC_Init@@QDCONVERT_1\n");
  const std::string dynamic = Shell("objdump -p " QDC_LIBRARY_PATH);
  EXPECT_NE(dynamic.find("SONAME               libqdconvert.so.1"), std::string::npos);
}

TEST_F(QdcHost, InitClearsTheResult) {
  EXPECT_EQ(host_last_error(), nullptr);
  host_convert(7, "x", "dev", "");
  EXPECT_NE(host_last_error(), nullptr);
  host_init(1);
  EXPECT_EQ(host_last_error(), nullptr);
}

TEST_F(QdcHost, UnknownTypeCallsBackOnceWithEmptyText) {
  host_convert(7, "<a/>", "Dev", "");
  ASSERT_EQ(host_call_count(), 1);
  EXPECT_EQ(host_call(0)->type, 7);
  EXPECT_EQ(Str(host_call(0)->text), "");
  EXPECT_EQ(Str(host_call(0)->device), "Dev");
  EXPECT_EQ(Str(host_last_error()), "no eligible convertion type");
  // The error has to be set by the time the callback runs, not just after the conversion returns.
  EXPECT_EQ(Str(host_call(0)->lastErrorInside), "no eligible convertion type");
}

// The first call reports the error itself, under type 2 and with the device in capitals; the
// second is the ordinary answer, with the requested type, empty text and the device as it was
// passed.
TEST_F(QdcHost, UnreadableXmlCallsBackTwice) {
  host_convert(0, "no element here", "sakurai", nullptr);
  ASSERT_EQ(host_call_count(), 2);
  EXPECT_EQ(host_call(0)->type, 2);
  EXPECT_EQ(Str(host_call(0)->text), "no eligible xml");
  EXPECT_EQ(Str(host_call(0)->device), "SAKURAI");
  EXPECT_EQ(host_call(1)->type, 0);
  EXPECT_EQ(Str(host_call(1)->text), "");
  EXPECT_EQ(Str(host_call(1)->device), "sakurai");
  EXPECT_EQ(Str(host_last_error()), "no eligible xml");
}

TEST_F(QdcHost, ConvertsBothWays) {
  const std::string xml = vel::qdc::test::MakeScanXml(2);
  host_convert(0, xml.c_str(), "sakurai", nullptr);  // any case selects the reduced sheet
  ASSERT_EQ(host_call_count(), 1);
  EXPECT_EQ(Str(host_call(0)->device), "sakurai");
  EXPECT_EQ(std::string(host_call(0)->text).find("Channel"), std::string::npos);
  EXPECT_EQ(host_call(0)->lastErrorInside, nullptr);

  host_forget_calls();
  host_convert(0, xml.c_str(), nullptr, nullptr);
  ASSERT_EQ(host_call_count(), 1);
  EXPECT_EQ(Str(host_call(0)->device), "");
  // Copied into a string because the recorded calls are dropped before the sheet is used as input
  // for the way back.
  const std::string sheet = host_call(0)->text;
  EXPECT_EQ(host_last_error(), nullptr);

  host_forget_calls();
  host_convert(1, sheet.c_str(), "", "1");
  ASSERT_EQ(host_call_count(), 1);
  EXPECT_EQ(host_call(0)->type, 1);
  // A key has 14 patches, so 26 is the twelfth patch of the second key: the field shows that later
  // keys get through as well.
  EXPECT_NE(std::string(host_call(0)->text).find("<DensityMeasuringField Patch=\"26\""), std::string::npos);
  EXPECT_EQ(host_last_error(), nullptr);
}

TEST_F(QdcHost, WarningsAndNullTexts) {
  host_convert(1, nullptr, nullptr, nullptr);
  ASSERT_EQ(host_call_count(), 1);
  EXPECT_EQ(Str(host_call(0)->text), "");
  EXPECT_EQ(Str(host_last_error()), "file L<10");
  // Fetched a second time to show that reading the error does not clear it.
  const char* first = host_last_error();
  EXPECT_STREQ(first, "file L<10");

  const std::string xml = vel::qdc::test::MakeScanXml(1);
  std::string noUser = xml;
  // 22 is the length of the attribute with its leading space, so the element stays well formed.
  noUser.erase(noUser.find(" LoggedUser=\"operator\""), 22);
  host_convert(0, noUser.c_str(), "X", "");
  // No init happens in between: the new conversion replaces the earlier error text.
  EXPECT_EQ(Str(host_last_error()), "LoggedUser;");
}

TEST_F(QdcHost, OversizedInputIsRefused) {
  const std::string huge(9 * 1024 * 1024, 'a');
  host_convert(1, huge.c_str(), "X", "");
  ASSERT_EQ(host_call_count(), 1);
  EXPECT_EQ(Str(host_call(0)->text), "");
  EXPECT_EQ(Str(host_last_error()), "input too large");
}

// Initialising with 0 leaves the callback out; the error text is then the only sign of the
// failure.
TEST_F(QdcHost, WithoutCallbackNothingIsCalled) {
  host_init(0);
  host_convert(7, "x", "X", "");
  EXPECT_EQ(host_call_count(), 0);
  EXPECT_EQ(Str(host_last_error()), "no eligible convertion type");
}

TEST_F(QdcHost, NumbersIgnoreTheHostLocale) {
  const std::string xml = vel::qdc::test::MakeScanXml(1);
  host_convert(0, xml.c_str(), "X", "");
  // The reference is taken before the locale changes. German writes a decimal comma, so number
  // formatting or parsing that followed the locale would show up below, the first in this
  // direction and the second on the way back.
  const std::string expected = host_call(0)->text;
  vel::test::LocaleGuard guard(LC_ALL, "de_DE.UTF-8");
  if (!guard.Available()) GTEST_FAIL() << "no de_DE locale (scripts/setup generates it)";
  host_forget_calls();
  host_convert(0, xml.c_str(), "X", "");
  EXPECT_EQ(std::string(host_call(0)->text), expected);
  host_forget_calls();
  host_convert(1, expected.c_str(), "X", "");
  EXPECT_NE(std::string(host_call(0)->text).find("TargetDensity=\"1.45\""), std::string::npos);
}

}  // namespace
