// What a data set holds besides the values the engines take: labels,
// descriptors, the coding of categorical variables and filled-in means,
// each checked against values worked out by hand.
#include "cli/data/data_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cli/input/input_error.h"
#include "tests/cli/zolv_process.h"

namespace {

std::vector<double> Row(const CDataSet& data, int32_t i) {
  return std::vector<double>(data.Values(i), data.Values(i) + data.NumVariables());
}

CDataSet Load(const std::string& text, const std::function<void(CDataSetOptions&)>& set = {}) {
  CScratchDir dir;
  CDataSetOptions options;
  if (set) set(options);
  return CDataSet::Load(dir.Write("d.csv", text), options);
}

TEST(DataSet, LabelsAreTheIdColumnsTextAndTheEnginesNumberTheCases) {
  // R's write.csv: an empty first header cell over the row names.
  const CDataSet r = Load("\"\",\"Murder\",\"Assault\"\n\"Alabama\",13.2,236\n\"New York\",11.1,254\n");
  EXPECT_EQ(r.IdLabel(), "");
  EXPECT_EQ(r.IdName(), "case");
  EXPECT_EQ(r.CaseLabels(), (std::vector<std::string>{"Alabama", "New York"}));
  EXPECT_EQ(r.CaseNumbers(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(r.Labels(), (std::vector<std::string>{"Murder", "Assault"}));
  // Numbers beyond 64 bits stay as written; blanks around a label go.
  const CDataSet big = Load("customer,x\n123456789012345678901234,1\n  7 ,2\n");
  EXPECT_EQ(big.IdName(), "customer");
  EXPECT_EQ(big.CaseLabels(), (std::vector<std::string>{"123456789012345678901234", "7"}));
  // With --no-id, R's unnamed row-name column is still no variable.
  const CDataSet noId = Load(",x\na,1\nb,2\n", [](CDataSetOptions& o) { o.noId = true; });
  EXPECT_EQ(noId.Labels(), (std::vector<std::string>{"x"}));
  EXPECT_EQ(noId.CaseLabels(), (std::vector<std::string>{"1", "2"}));
  ASSERT_EQ(noId.Descriptors().size(), 1u);
  EXPECT_EQ(noId.Descriptors()[0].texts, (std::vector<std::string>{"a", "b"}));
}

TEST(DataSet, ColumnsNotAnalysedAreKeptAsDescriptors) {
  const CDataSet data = Load("case,x,colour,y,z\n1,1,red,2,7\n2,2,blue,3,\n3,4,,5,8\n",
                             [](CDataSetOptions& o) { o.exclude = {"z"}; });
  EXPECT_EQ(data.Labels(), (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(data.Descriptors().size(), 2u);
  const CDescriptor& colour = data.Descriptors()[0];
  EXPECT_EQ(colour.name, "colour");
  EXPECT_FALSE(colour.numeric);
  EXPECT_EQ(colour.texts, (std::vector<std::string>{"red", "blue", ""}));
  const CDescriptor& z = data.Descriptors()[1];
  EXPECT_TRUE(z.numeric);
  ASSERT_EQ(z.numbers.size(), 3u);
  EXPECT_EQ(z.numbers[0], 7.0);
  EXPECT_TRUE(std::isnan(z.numbers[1]));
  EXPECT_EQ(z.numbers[2], 8.0);
  // The text column picked by default is named in a note.
  ASSERT_EQ(data.Notes().size(), 1u);
  EXPECT_NE(data.Notes()[0].find("\"colour\" (\"red\" on line 2) holds text"), std::string::npos);
}

TEST(DataSet, CategoricalVariablesBecomeIndicatorsInSortedOrderWhereTheyStood) {
  // Text levels in byte order; numbers by value, one level for 2 and 2.0.
  const CDataSet data = Load("case,x,colour,g\n1,1,red,10\n2,2,blue,2\n3,3,red,2.0\n4,4,green,7\n",
                             [](CDataSetOptions& o) { o.categorical = {"g", "colour"}; });
  EXPECT_EQ(data.Labels(), (std::vector<std::string>{"x", "colour=blue", "colour=green", "colour=red",
                                                     "g=2", "g=7", "g=10"}));
  EXPECT_EQ(Row(data, 0), (std::vector<double>{1, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(Row(data, 2), (std::vector<double>{3, 0, 0, 1, 1, 0, 0}));
  ASSERT_EQ(data.Categoricals().size(), 2u);
  EXPECT_EQ(data.Categoricals()[0].variable, "colour");
  EXPECT_EQ(data.Categoricals()[0].first, 1u);
  EXPECT_EQ(data.Categoricals()[1].levels, (std::vector<std::string>{"2", "7", "10"}));
  EXPECT_EQ(data.Categoricals()[1].first, 4u);
  // A model's coding: the same indicators for the levels it knows, a level it
  // does not know refused with its name.
  const auto fixed = [](CDataSetOptions& o) {
    o.categorical = {"colour"};
    o.levels["colour"] = {"blue", "green", "red"};
  };
  const CDataSet again = Load("case,x,colour\n9,1,red\n", fixed);
  EXPECT_EQ(Row(again, 0), (std::vector<double>{1, 0, 0, 1}));
  try {
    Load("case,x,colour\n9,1,red\n10,2,pink\n", fixed);
    FAIL() << "an unseen level was taken";
  } catch (const CInputError& e) {
    EXPECT_NE(std::string(e.what()).find("line 3, column 3: level \"pink\" of \"colour\" is not one of the model's levels"),
              std::string::npos) << e.what();
  }
}

TEST(DataSet, MissingMeanFillsInEachVariablesMeanOverTheCasesThatHaveIt) {
  const CDataSet data = Load("case,x,c\n1,1,b\n2,,a\n3,3,\n4,8,b\n",
                             [](CDataSetOptions& o) { o.categorical = {"c"}, o.missing = EMissing::kMean; });
  // x: (1 + 3 + 8) / 3 = 4; c=a: 1/3 and c=b: 2/3 over the three cases with a level.
  EXPECT_EQ(Row(data, 1), (std::vector<double>{4, 1, 0}));
  EXPECT_EQ(Row(data, 2), (std::vector<double>{3, 1.0 / 3.0, 2.0 / 3.0}));
  EXPECT_EQ(data.ImputedMeans(), (std::vector<double>{4, 1.0 / 3.0, 2.0 / 3.0}));
  EXPECT_EQ(data.ImputedCounts(), (std::vector<int64_t>{1, 1, 1}));
  EXPECT_TRUE(data.DroppedCaseLabels().empty());
  // The model's means stand in for the file's own.
  const CDataSet assigned = Load("case,x\n1,\n2,5\n", [](CDataSetOptions& o) {
    o.missing = EMissing::kMean;
    o.means["x"] = 4.5;
  });
  EXPECT_EQ(Row(assigned, 0), (std::vector<double>{4.5}));
  // A variable that no case has cannot be filled in.
  EXPECT_THROW(Load("case,x,y\n1,,1\n2,,2\n", [](CDataSetOptions& o) { o.missing = EMissing::kMean; }),
               CInputError);
}

}  // namespace
