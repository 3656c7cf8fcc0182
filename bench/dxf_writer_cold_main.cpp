// One DXF export in a fresh process, as the program runs it: 400k LINE entities and
// 2,000 polylines of 500 vertices through the writer, then CloseFile; beside it, a copy
// of the same bytes into another file of the same folder (64 KB fread / fwrite). No
// allocator tuning. Prints "write_s commit_s copy_s bytes"; run by dxf_read_bench.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "drawing/exchange/dxf.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = argv[1];
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  {
    mdv::drawing::DXF dxf;
    dxf.OpenForOutput(path);
    dxf.WriteHeader(0, 0, 0, 10000, 10000, 0);
    for (int i = 0; i < 400000; ++i) {
      const double x = (i % 997) * 10.03125, y = (i / 997) * 10.0625;
      dxf.WriteLine(x, y, 0, x + 7.25 + std::sin(i) * 0.01, y + 3.5, 0, std::nullopt, i % 255 + 1);
    }
    for (int p = 0; p < 2000; ++p) {
      dxf.WritePolyLine_BEGIN(500, false, std::nullopt, 5);
      for (int v = 0; v < 500; ++v) dxf.WritePolyLine_VERTEX(v * 2.5 + p * 0.001, p * 5 + std::cos(v) * 2, 0);
      dxf.WritePolyLine_END();
    }
    dxf.WriteEOF();
    const auto t1 = Clock::now();
    dxf.CloseFile();
    const auto t2 = Clock::now();
    const std::string copy = path + ".copy";
    const auto t3 = Clock::now();
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::FILE* out = std::fopen(copy.c_str(), "wb");
    std::vector<char> buf(1 << 16);
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) std::fwrite(buf.data(), 1, n, out);
    std::fclose(in);
    std::fclose(out);
    const auto t4 = Clock::now();
    std::filesystem::remove(copy);
    const auto s = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    std::printf("%.6f %.6f %.6f %llu\n", s(t0, t1), s(t1, t2), s(t3, t4),
                static_cast<unsigned long long>(std::filesystem::file_size(path)));
  }
  std::filesystem::remove(path);
  return 0;
}
