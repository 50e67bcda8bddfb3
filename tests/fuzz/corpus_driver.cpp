// Runs a fuzz target once on each file of its corpus (the seeds and every crash input kept
// there), so that the corpus is a regular test in every build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> corpus;
  for (int i = 1; i < argc; ++i)
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) corpus.push_back(entry.path());
  LLVMFuzzerInitialize(&argc, &argv);  // may change the working directory
  int files = 0;
  {
    for (const auto& entry : corpus) {
      std::ifstream in(entry, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++files;
    }
  }
  std::printf("%d corpus files passed\n", files);
  return files > 0 ? 0 : 1;
}
