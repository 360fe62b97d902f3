// The machine model from c:\hldut on a drive C made here.
#include "sysutil/machine_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_fixture.h"

namespace {

struct Model {
  int result = -1;
  std::string code, product, numbers, extra;
};

class ModelFiles : public testing::Test {
 protected:
  Model Read() {
    char code[kMachineModelChars], product[kMachineModelChars], numbers[kMachineModelChars], extra[kMachineModelChars];
    Model m;
    m.result = GetMachineModel(code, product, numbers, extra);
    m.code = code;
    m.product = product;
    m.numbers = numbers;
    m.extra = extra;
    return m;
  }
  void ModelFile(const std::string& text) { drive_.Write("hldut/model.hmd", text); }
  void DataFile(const std::string& text) { drive_.Write("hldut/HDID.DAT", text); }

  qelv_test::TempFolder drive_;
  qelv_test::ScopedDriveC mapped_{drive_.path()};
};

TEST_F(ModelFiles, NoModelFileGivesNothing) {
  DataFile("QX100\tQelvane Desk\tQX-100/QX-101\n");
  const Model m = Read();
  EXPECT_EQ(m.result, 0);
  EXPECT_EQ(m.code + m.product + m.numbers + m.extra, "");
}

TEST_F(ModelFiles, EmptyModelFileHasNoLine) {
  ModelFile("");
  EXPECT_EQ(Read().result, 0);
}

// Without a data file only the built-in table is asked, and it holds only
// its terminator: nothing matches, not even "EOF".
TEST_F(ModelFiles, WithoutDataFileNothingIsIdentified) {
  for (const char* key : {"QX100\r\n", "EOF\n", "EOF"}) {
    ModelFile(key);
    const Model m = Read();
    EXPECT_EQ(m.result, 0) << key;
    EXPECT_EQ(m.code, std::string(key).substr(0, std::string(key).find_first_of("\r\n")));
    EXPECT_EQ(m.product + m.numbers + m.extra, "");
  }
}

TEST_F(ModelFiles, DataFileLines) {
  const struct {
    const char* model;
    const char* data;
    Model want;
  } cases[] = {
      // The key is trimmed, the model-code output is not.
      {"QX100  \r\nsecond line\r\n",
       "QX100\tQelvane Desk \tQX-100/QX-101 \r\n",
       {1, "QX100  ", "Qelvane Desk", "QX-100/QX-101", ""}},
      // A line of two fields is skipped; a later one of three is taken.
      {"QX100\n", "QX100\tonly two\nQX100\tQelvane\tQX-1\n", {1, "QX100", "Qelvane", "QX-1", ""}},
      // The fourth field keeps its inner tabs, trimmed around.
      {"K9\n", "K9\t Name\t\t 9A/9B\t extra\ttext \n", {1, "K9", "Name", "9A/9B", "extra\ttext"}},
      // The field before the first tab is compared exactly.
      {"qx100\n", "QX100\tQelvane\tQX-1\n qx100\tQelvane\tQX-1\n", {0, "qx100", "", "", ""}},
      // A data file without the key: 0, the built-in table not asked.
      {"EOF\n", "OTHER\ta\tb\n", {0, "EOF", "", "", ""}},
  };
  for (const auto& c : cases) {
    ModelFile(c.model);
    DataFile(c.data);
    const Model m = Read();
    EXPECT_EQ(m.result, c.want.result) << c.model;
    EXPECT_EQ(m.code, c.want.code);
    EXPECT_EQ(m.product, c.want.product);
    EXPECT_EQ(m.numbers, c.want.numbers);
    EXPECT_EQ(m.extra, c.want.extra);
  }
}

// Lines past 1023 characters come in pieces, each read as a line of its
// own; outputs are cut to 127 characters.
TEST_F(ModelFiles, LongLinesComeInPieces) {
  ModelFile("K1\n");
  DataFile("K1\t" + std::string(1020, 'A') + "K1\t" + std::string(300, 'P') + "\tN\n");
  Model m = Read();
  EXPECT_EQ(m.result, 1);
  EXPECT_EQ(m.product, std::string(127, 'P'));
  EXPECT_EQ(m.numbers, "N");
  ModelFile(std::string(1100, 'K') + "\n");
  m = Read();
  EXPECT_EQ(m.result, 0);
  EXPECT_EQ(m.code, std::string(127, 'K'));
}

}  // namespace
