// Replays every seed and every committed regression input through the fuzz
// targets, built here with the ordinary compiler. A target aborts on a broken
// promise, so an input that once crashed fails this test until it is fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The targets' LLVMFuzzerTestOneInput, each compiled under its own name.
extern "C" int FuzzParseTarget(const uint8_t* data, size_t size);
extern "C" int FuzzEscapingTarget(const uint8_t* data, size_t size);
extern "C" int FuzzInsertionTarget(const uint8_t* data, size_t size);
extern "C" int FuzzRecordTarget(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

struct STarget {
  const char* name; // the folder name under corpus/ and regressions/
  int (*run)(const uint8_t* data, size_t size);
};

// Names the parameter in test names by its folder, not by its bytes.
void PrintTo(const STarget& target, std::ostream* stream) { *stream << target.name; }

const STarget TARGETS[] = {
    {"parse", FuzzParseTarget},
    {"escaping", FuzzEscapingTarget},
    {"insertion", FuzzInsertionTarget},
    {"record", FuzzRecordTarget},
};

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> ReadAll(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void Replay(const STarget& target, const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    // Named before the run: a broken promise aborts the process.
    std::fprintf(stderr, "replaying %s\n", file.string().c_str());
    const std::vector<uint8_t> input = ReadAll(file);
    // A copy of exactly the input's size, as libFuzzer passes it.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[input.empty() ? 1 : input.size()]);
    std::copy(input.begin(), input.end(), exact.get());
    EXPECT_EQ(target.run(exact.get(), input.size()), 0) << file;
  }
}

class FuzzReplay : public testing::TestWithParam<STarget> {};

TEST_P(FuzzReplay, SeedCorpusKeepsEveryPromise) {
  const std::vector<fs::path> seeds = FilesIn(fs::path(QUARVELIN_FUZZ_DIR) / "corpus" / GetParam().name);
  ASSERT_FALSE(seeds.empty()) << "no seed corpus for " << GetParam().name;
  Replay(GetParam(), seeds);
}

// The folder of each target is committed, so a missing one is a fault of the
// tree; an empty one means nothing was found yet, and says so.
TEST_P(FuzzReplay, RegressionInputsKeepEveryPromise) {
  const fs::path folder = fs::path(QUARVELIN_FUZZ_DIR) / "regressions" / GetParam().name;
  ASSERT_TRUE(fs::is_directory(folder)) << folder << " is missing";
  const std::vector<fs::path> inputs = FilesIn(folder);
  if (inputs.empty()) GTEST_SKIP() << "no regression input for " << GetParam().name << " yet in " << folder;
  Replay(GetParam(), inputs);
}

// The empty input and a lone odd byte reach every target's edge handling.
TEST_P(FuzzReplay, DegenerateInputsKeepEveryPromise) {
  const uint8_t oneByte[] = {0x3C};
  EXPECT_EQ(GetParam().run(oneByte, 0), 0);
  EXPECT_EQ(GetParam().run(oneByte, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(TARGETS),
                         [](const testing::TestParamInfo<STarget>& target) { return std::string(target.param.name); });

} // namespace
