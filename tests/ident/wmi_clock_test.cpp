// The clock the host's WMI service reports, over answer trees built here.
#include "ident/wmi_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "infotree/info_item.h"
#include "module/exports.h"
#include "support/fake_wmi.h"
#include "support/log_capture.h"

namespace {

using qelv_test::AddInstance;
using qelv_test::AddProperty;
using qelv_test::ProcessorAnswer;
using qelv_test::ScopedLogCapture;
using qelv_test::ScopedWmiService;
using Lines = std::vector<std::string>;

// The expected logs in this file start with this line and end with kEnd, even when no clock is
// found, so a return path that skips the end line breaks the tests.
const char kStart[] = "QELVCPU.DLL GetCPUClockWMI - Start";
const char kEnd[] = "QELVCPU.DLL GetCPUClockWMI - End";

// Builds answers whose item names, kinds or nesting the test sets itself. The raw pointer is lent
// to fill for the call only; the caller receives ownership of the root.
std::unique_ptr<CInfoItem> Tree(const std::function<void(CInfoItem*)>& fill) {
  std::unique_ptr<CInfoItem> root(new CInfoItem());
  fill(root.get());
  return root;
}

// The answer is a function, not a finished tree: a unique_ptr stored in a const case could not be
// moved out into the fake service.
struct Case {
  const char* what;
  std::function<std::unique_ptr<CInfoItem>()> answer;
  int result;
  Lines log;
};

// A positive reading is rounded and adds the clock line to the log: 2394 gives 2400, while 1800
// stays as it is. Zero and negative readings are returned unrounded, with only the start and end
// lines logged.
TEST(WmiClock, AnswerTrees) {
  const Case cases[] = {
      {"one instance, rounded",
       [] { return ProcessorAnswer({"2394"}); },
       2400,
       {kStart, "Max Clock Speed From WMI : 2400MHz", kEnd}},
      {"quoted",
       [] { return ProcessorAnswer({"\"2394\""}); },
       2400,
       {kStart, "Max Clock Speed From WMI : 2400MHz", kEnd}},
      {"blanks inside the quotes",
       [] { return ProcessorAnswer({"\" 1800 \""}); },
       1800,
       {kStart, "Max Clock Speed From WMI : 1800MHz", kEnd}},
      {"digits up to the first other character",
       [] { return ProcessorAnswer({"1400 MHz"}); },
       1400,
       {kStart, "Max Clock Speed From WMI : 1400MHz", kEnd}},
      {"first instance 0, second 1800",
       [] {
         // 0 does not count as a clock, so the search goes on to the next instance.
         return ProcessorAnswer({"0", "1800"});
       },
       1800,
       {kStart, "Max Clock Speed From WMI : 1800MHz", kEnd}},
      {"first positive wins",
       [] {
         // The search ends at 2394, so the later 1800 has no effect.
         return ProcessorAnswer({"2394", "1800"});
       },
       2400,
       {kStart, "Max Clock Speed From WMI : 2400MHz", kEnd}},
      {"a negative number and nothing else", [] { return ProcessorAnswer({"-5"}); }, -5, {kStart, kEnd}},
      {"the last non-positive number",
       [] {
         // The middle instance has no such property. The 0 read first is replaced by -7, so a
         // later non-positive number overrides an earlier one.
         return ProcessorAnswer({"0", nullptr, "-7"});
       },
       -7,
       {kStart, kEnd}},
      {"no digits", [] { return ProcessorAnswer({"fast"}); }, 0, {kStart, kEnd}},
      {"property missing", [] { return ProcessorAnswer({nullptr}); }, 0, {kStart, kEnd}},
      {"no instance", [] { return ProcessorAnswer({}); }, 0, {kStart, kEnd}},
      {"name in another letter case",
       [] { return Tree([](CInfoItem* root) { AddProperty(AddInstance(root, "CPU0"), "maxclockspeed", "2394"); }); },
       0,
       {kStart, kEnd}},
      {"property of the wrong kind",
       [] {
         return Tree([](CInfoItem* root) {
           // The name matches, but the item is marked as an instance, so its 2394 is not read.
           AddProperty(AddInstance(root, "CPU0"), "MaxClockSpeed", "2394", INFO_KIND_INSTANCE);
         });
       },
       0,
       {kStart, kEnd}},
      {"the first property of that name counts",
       [] {
         return Tree([](CInfoItem* root) {
           // The 0 hides the 2394 behind it. A non-positive reading moves the search to the next
           // instance, not to a second property of the same name.
           CInfoItem* cpu = AddInstance(root, "CPU0");
           AddProperty(cpu, "MaxClockSpeed", "0");
           AddProperty(cpu, "MaxClockSpeed", "2394");
         });
       },
       0,
       {kStart, kEnd}},
      {"children that are not instances are skipped",
       [] {
         return Tree([](CInfoItem* root) {
           AddProperty(root, "MaxClockSpeed", "3000");  // a value item directly below the root
           AddProperty(AddInstance(root, "CPU0"), "MaxClockSpeed", "1000");
         });
       },
       1000,
       {kStart, "Max Clock Speed From WMI : 1000MHz", kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedWmiService wmi(c.answer());
    // Counted before the call, as the check at the end of the loop needs the number from the
    // untouched tree.
    const int children = static_cast<int>(wmi.answer()->GetChildCount());
    ScopedLogCapture log;
    EXPECT_EQ(GetCPUClockWMI(), c.result);
    EXPECT_EQ(log.lines(), c.log);
    // One query serves the whole call, however many instances the answer holds, including none.
    EXPECT_EQ(wmi.calls(), 1);
    EXPECT_EQ(wmi.first(), "");
    EXPECT_EQ(wmi.class_name(), "Win32_Processor");
    EXPECT_EQ(wmi.value(), 0);
    // The host's tree is read, never changed.
    EXPECT_EQ(wmi.answer()->GetChildCount(), children);
  }
}

// A null answer gives the same result and log as a tree without instances, and the service has
// still been asked once.
TEST(WmiClock, NullAnswer) {
  ScopedWmiService wmi(nullptr);
  ScopedLogCapture log;
  EXPECT_EQ(GetCPUClockWMI(), 0);
  EXPECT_EQ(wmi.calls(), 1);
  EXPECT_EQ(log.lines(), (Lines{kStart, kEnd}));
}

TEST(WmiClock, NoWmiServiceAtAll) {
  // With all entry points null there is no fake service to count calls on, so just the return
  // value and the log are checked.
  SetCTEntryPoint(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ScopedLogCapture log;
  EXPECT_EQ(GetCPUClockWMI(), 0);
  EXPECT_EQ(log.lines(), (Lines{kStart, kEnd}));
}

}  // namespace
