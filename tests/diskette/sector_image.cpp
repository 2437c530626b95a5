// The raw image that an ImageDisk, Teledisk or CopyQM file lays out, on
// standard output, for the tests that compare it with the image the file
// was made from (test_sector_images.py). Status 1 and the problem's text
// when the file cannot be read.
//
//     sector_image FILE > RAW
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "diskette/sectors.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  namespace sectors = pc::sectors;
  if (sectors::FormatOf(file) == sectors::Format::kNone) {
    std::fputs("not an archival image\n", stderr);
    return 1;
  }
  sectors::Geometry geometry{};
  sectors::Problem problem = sectors::Measure(file, sectors::kMostBytes, geometry);
  std::vector<std::uint8_t> raw;
  if (problem == sectors::Problem::kNone) {
    raw.resize(geometry.Bytes());
    problem = sectors::Expand(file, geometry, raw);
  }
  if (problem != sectors::Problem::kNone) {
    std::fprintf(stderr, "%s\n", sectors::ProblemText(problem));
    return 1;
  }
  std::fprintf(stderr, "%u %u %u %u %u\n", geometry.cylinders, geometry.heads, geometry.sectors,
               geometry.first_sector, geometry.sector_bytes);
  return std::fwrite(raw.data(), 1, raw.size(), stdout) == raw.size() ? 0 : 1;
}
